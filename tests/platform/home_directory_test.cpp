/*
 * Tests how the program's home directory is chosen from the environment and then prepared.
 * homeDirectory only works out the path; prepareHome creates the folders, writes default files
 * that are missing, makes the home the current directory and reports whether this was a first
 * start. Every test steers both through environment variables that point below the fixture's
 * scratch folder, or at paths that are only computed and never created. Preparing is expected to
 * be repeatable: what the user already has, in whatever letter case, wins over the defaults.
 */
#include "platform/dos/home.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/headless.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Saves the three variables that decide the home, so that neither the user's settings reach a test
// nor a test's settings reach the next one.
class HomeTest : public HeadlessTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the HOME value below is built from its scratch folder.
    HeadlessTest::SetUp();
    for (Saved& s : saved_) {
      const char* v = std::getenv(s.name);
      // Unset and empty are recorded separately, so that restoring does not turn an unset variable
      // into an empty one.
      s.set = v != nullptr;
      s.value = v ? v : "";
    }
    unsetenv("TELVOR_HOME");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", (home + "/user").c_str(), 1);
  }
  void TearDown() override {
    for (const Saved& s : saved_) {
      if (s.set) setenv(s.name, s.value.c_str(), 1);
      else unsetenv(s.name);
    }
    HeadlessTest::TearDown();
  }

  static constexpr char kHelp[] = "help screen";
  static constexpr char kDir[] = "directory";
  // The sizes leave out the terminating zero of each array, so the files on disk hold only the
  // text. Names use DOS separators and are mapped to real paths when written.
  const DefaultFile files_[2] = {{"TELVOR.HLP", kHelp, sizeof kHelp - 1}, {"PHONE\\TELVOR.DIR", kDir, sizeof kDir - 1}};

 private:
  struct Saved {
    const char* name;
    bool set = false;
    std::string value;
  };
  Saved saved_[3] = {{"TELVOR_HOME", false, {}}, {"XDG_DATA_HOME", false, {}}, {"HOME", false, {}}};
};

// TELVOR_HOME is used as it stands, while the other two get a subfolder added. Each step sets a
// variable of higher rank and leaves the lower ones in place, so the order itself is tested.
TEST_F(HomeTest, ChosenFromTelvorHomeThenXdgThenHome) {
  EXPECT_EQ(homeDirectory(), home + "/user/.local/share/telvor");
  setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored, as XDG says
  EXPECT_EQ(homeDirectory(), home + "/user/.local/share/telvor");
  setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(homeDirectory(), "/data/telvor");
  setenv("TELVOR_HOME", "/srv/bbs", 1);
  EXPECT_EQ(homeDirectory(), "/srv/bbs");
  setenv("TELVOR_HOME", "mine", 1);  // relative to where the program started
  EXPECT_EQ(homeDirectory(), fs::current_path().string() + "/mine");
}

TEST_F(HomeTest, FirstStartCreatesFoldersAndDefaultFilesAndEntersIt) {
  std::string error;
  bool firstStart = false;
  ASSERT_TRUE(prepareHome(files_, 2, &error, &firstStart)) << error;
  EXPECT_TRUE(firstStart);
  const std::string made = home + "/user/.local/share/telvor";
  // Preparing changes the process's current directory, so later relative DOS names resolve inside
  // the home.
  EXPECT_EQ(fs::current_path().string(), made);
  for (const char* folder : {"SCRIPT", "CAPTURE", "PHONE", "BINARY", "DOWNLOAD", "UPLOAD"})
    EXPECT_TRUE(fs::is_directory(made + "/" + folder)) << folder;
  EXPECT_EQ(readFile("user/.local/share/telvor/TELVOR.HLP"), "help screen");
  EXPECT_EQ(readFile("user/.local/share/telvor/PHONE/TELVOR.DIR"), "directory");
  struct stat st {};
  ASSERT_EQ(stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // No temporary files are left behind.
  int entries = 0;
  // An ordinary entry adds 1 and a temporary one 100, so a leftover cannot be mistaken for a
  // missing entry. The 7 are the six folders and TELVOR.HLP; TELVOR.DIR lies inside PHONE and is
  // not counted.
  for (const auto& e : fs::directory_iterator(made)) entries += e.path().filename().string().find(".new-") == std::string::npos ? 1 : 100;
  EXPECT_EQ(entries, 7);
}

TEST_F(HomeTest, ExistingFilesAndFoldersAreKeptInAnyLetterCase) {
  setenv("TELVOR_HOME", (home + "/h").c_str(), 1);
  writeFile("h/telvor.hlp", "my own help");
  writeFile("h/phone/TELVOR.DIR", "my calls");
  writeFile("h/script/LOGON.SCR", "x");
  std::string error;
  ASSERT_TRUE(prepareHome(files_, 2, &error)) << error;
  EXPECT_EQ(readFile("h/telvor.hlp"), "my own help");
  // On a file system that ignores letter case both spellings exist but are the same file, which is
  // allowed. Only two separate files would mean a default was written beside the user's own.
  EXPECT_FALSE(fs::exists(home + "/h/TELVOR.HLP") && fs::exists(home + "/h/telvor.hlp") &&
               !fs::equivalent(home + "/h/TELVOR.HLP", home + "/h/telvor.hlp"));
  EXPECT_EQ(readFile("h/phone/TELVOR.DIR"), "my calls");
  EXPECT_FALSE(fs::exists(home + "/h/SCRIPT"));
  EXPECT_FALSE(fs::exists(home + "/h/PHONE"));
  EXPECT_TRUE(fs::is_directory(home + "/h/BINARY"));
  // A second start changes nothing, and is no first start.
  bool firstStart = true;
  ASSERT_TRUE(prepareHome(files_, 2, &error, &firstStart)) << error;
  EXPECT_EQ(readFile("h/telvor.hlp"), "my own help");
  EXPECT_FALSE(firstStart);
}

// A sample goes only into a folder this start makes: a home that has the
// folder already (an older home, or one whose user removed the sample)
// does not get it, and it is no reason for a first start.
TEST_F(HomeTest, SamplesGoOnlyIntoAFolderMadeNow) {
  static constexpr char kSample[] = "sample";
  // The last member set to true marks the sample; the first two entries leave it out and are
  // written whenever they are missing.
  const DefaultFile files[3] = {files_[0], files_[1], {"SCRIPT\\SAMPLE.SCR", kSample, sizeof kSample - 1, true}};
  setenv("TELVOR_HOME", (home + "/new").c_str(), 1);
  std::string error;
  bool firstStart = false;
  ASSERT_TRUE(prepareHome(files, 3, &error, &firstStart)) << error;
  EXPECT_TRUE(firstStart);
  EXPECT_EQ(readFile("new/SCRIPT/SAMPLE.SCR"), "sample");

  fs::remove(home + "/new/SCRIPT/SAMPLE.SCR");
  ASSERT_TRUE(prepareHome(files, 3, &error, &firstStart)) << error;
  EXPECT_FALSE(fs::exists(home + "/new/SCRIPT/SAMPLE.SCR")) << "a removed sample stays removed";
  EXPECT_FALSE(firstStart);

  setenv("TELVOR_HOME", (home + "/old").c_str(), 1);
  // The folder exists in small letters and has no sample. It must be recognised as SCRIPT, or a
  // second folder would be made and the sample put into it.
  fs::create_directories(home + "/old/script");
  ASSERT_TRUE(prepareHome(files, 3, &error, &firstStart)) << error;
  EXPECT_TRUE(firstStart) << "the help screen was missing";
  EXPECT_FALSE(fs::exists(home + "/old/script/SAMPLE.SCR"));
  EXPECT_FALSE(fs::exists(home + "/old/SCRIPT"));
}

TEST_F(HomeTest, FailuresNameThePathAndTheReason) {
  writeFile("file", "not a directory");
  setenv("TELVOR_HOME", (home + "/file").c_str(), 1);
  std::string error;
  EXPECT_FALSE(prepareHome(files_, 2, &error));
  EXPECT_NE(error.find(home + "/file"), std::string::npos) << error;
  EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;

  setenv("TELVOR_HOME", (home + "/file/below").c_str(), 1);
  EXPECT_FALSE(prepareHome(files_, 2, &error));
  // The home lies below a plain file, so the message is only required to contain the path as far
  // as that file.
  EXPECT_NE(error.find(home + "/file"), std::string::npos) << error;

  // A folder name taken by a file.
  setenv("TELVOR_HOME", (home + "/h2").c_str(), 1);
  writeFile("h2/BINARY", "oops");
  EXPECT_FALSE(prepareHome(files_, 2, &error));
  EXPECT_NE(error.find("BINARY"), std::string::npos) << error;

  if (geteuid() != 0) {  // root writes anywhere
    fs::create_directories(home + "/ro");
    // Mode 0500 lets the owner list and enter the folder but not create anything in it, so the
    // home itself is found and the failure comes from filling it.
    chmod((home + "/ro").c_str(), 0500);
    setenv("TELVOR_HOME", (home + "/ro").c_str(), 1);
    EXPECT_FALSE(prepareHome(files_, 2, &error));
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    chmod((home + "/ro").c_str(), 0700);
  }
}

}  // namespace
