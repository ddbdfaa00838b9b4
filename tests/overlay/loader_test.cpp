/*
 * Runs the overlay loader on fixture overlays, a plain text file, a directory and a missing path,
 * and checks the status each gives. The good fixture is then called through its table. The loaded
 * overlay is state the tests share, so the test class unloads it after each of its tests.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ground/overlay_loader.h"
#include "tests/support/headless.h"

namespace {

std::string fixture(const char* name) { return std::string(OVERLAY_FIXTURE_DIR) + "/" + name + ".OVR"; }

class LoaderTest : public HeadlessTest {
 protected:
  void TearDown() override {
    unloadOverlay();
    HeadlessTest::TearDown();
  }
};

TEST_F(LoaderTest, StatusesTellWhatIsWrongWithTheFile) {
  writeFile("text.OVR", "this is not a shared library");
  const struct {
    std::string path;
    int status;
  } cases[] = {
      {home + "/nothing-here.OVR", overlayStatus::fileMissing},
      {home, overlayStatus::fileMissing},  // a directory is no file
      {home + "/text.OVR", overlayStatus::notAnOverlay},
      {fixture("fixture_no_table"), overlayStatus::notAnOverlay},
      {fixture("fixture_missing_symbol"), overlayStatus::notAnOverlay},
      {fixture("fixture_old"), overlayStatus::wrongVersion},
      {fixture("fixture_good"), overlayStatus::ok},
  };
  // No unload stands between the cases. The good fixture comes last, so every failing case starts
  // with nothing loaded.
  for (const auto& c : cases) {
    EXPECT_EQ(loadOverlay(c.path), c.status) << c.path;
    EXPECT_EQ(overlayLoadStatus(), c.status);
    EXPECT_EQ(overlayLoaded(), c.status == overlayStatus::ok) << c.path;
  }
}

TEST_F(LoaderTest, EntriesAreCalledThroughTheTable) {
  ASSERT_EQ(loadOverlay(fixture("fixture_good")), overlayStatus::ok);
  OverlayArgs args;
  args.value = 41;
  // An entry answers in two ways: 41 in args.value comes back as the return value 42, and the text
  // comes back in args.result.
  EXPECT_EQ(callOverlay(1, args), 42);
  EXPECT_EQ(args.result.view(), "from the fixture");
  // Entries the table leaves empty, and numbers outside 1..52, do nothing.
  EXPECT_EQ(callOverlay(2), 0);
  EXPECT_EQ(callOverlay(0), 0);
  EXPECT_EQ(callOverlay(53), 0);
}

TEST_F(LoaderTest, AFailedLoadLeavesNoOverlayBehind) {
  // Loading the good fixture first gives the failed load something to drop; otherwise
  // overlayLoaded() would be false anyway.
  ASSERT_EQ(loadOverlay(fixture("fixture_good")), overlayStatus::ok);
  EXPECT_EQ(loadOverlay(fixture("fixture_old")), overlayStatus::wrongVersion);
  EXPECT_FALSE(overlayLoaded());
  EXPECT_EQ(callOverlay(1, 5), 0);
}

TEST(OverlayPath, IsBesideTheRunningProgram) {
  const std::string path = overlayPathBesideProgram();
  // 11 is the length of "/Telvor.OVR".
  EXPECT_EQ(path.substr(path.size() - 11), "/Telvor.OVR");
  EXPECT_NE(path.find("/tests/"), std::string::npos) << path;
}

}  // namespace
