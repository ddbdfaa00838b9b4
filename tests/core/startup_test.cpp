/*
 * Runs the program's start, its main loop and its end against recorded overlay calls. The order of
 * those calls is the main thing checked, together with the command line's effect on the command
 * slot, the exit flag and the exit code. Session state is global, so tests set stale values first
 * to show that a start or a reset replaces them. Ownership of the scroll line buffer is followed
 * too: startSession makes it and shutDownSession releases it.
 */
#include "core/startup.h"

#include <filesystem>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "emul/state.h"
#include "ground/overlay_loader.h"
#include "ground/scroll_lines.h"
#include "ground/session.h"
#include "script/script.h"
#include "serial/driver_config.h"
#include "tests/core/support/spine_fixture.h"
#include "ui/line_wait.h"
#include "ui/version.h"

namespace {

class StartupTest : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    // Starts without a buffer, so one found after startSession was made by it.
    releaseScrollLineBuffer();
    // The recording table, but with a real option search over the
    // command line.
    static OverlayTable table;
    // Filled afresh for each test; static because the table must outlive SetUp.
    table = recordingOverlayTable();
    // Records the call like the other entries, then returns findOption's answer, so tests can
    // steer the start through commandLineParams.
    table.entries[ovl::optionSearch - 1] = [](OverlayArgs& args) -> std::int16_t {
      calls().push_back({ovl::optionSearch, args.value, args.text.str()});
      return static_cast<std::int16_t>(findOption(args.text.str()));
    };
    useOverlayTable(&table);
  }
  // Reduces the recorded calls to their entry numbers, in call order, for comparing sequences.
  std::vector<int> entries() const {
    std::vector<int> out;
    for (const auto& c : calls()) out.push_back(c.entry);
    return out;
  }
};

TEST_F(StartupTest, EntriesRunInTheirOrderAndTheBannerIsNoted) {
  setupRecord.tabInterval = 8;
  startSession();
  // A first start makes TELVOR.SCL and has the size it made saved.
  const std::vector<int> expected = {ovl::startupStep46,   ovl::startupStep20,      ovl::startupStep51,
                                     ovl::optionSearch,    ovl::optionSearch,       ovl::terminalReentry,
                                     ovl::saveConfiguration, ovl::sessionNotice};
  EXPECT_EQ(entries(), expected);
  ASSERT_FALSE(calls().empty());
  const std::string banner = calls().back().text;
  EXPECT_EQ(banner, "\xDA" + std::string(17, '\xC4') + " Telvor v" + versionText() + " Loaded " +
                        std::string(17, '\xC4') + "\xBF");
  EXPECT_EQ(versionText().size(), 3u);
  EXPECT_EQ(std::string(kProgramVersion.substr(0, 3)), versionText()) << "the start of the version --version shows";
  EXPECT_NE(scrollLineBuffer, nullptr);
  EXPECT_TRUE(std::filesystem::exists(home + "/TELVOR.SCL"));
  // Columns count from 1, so an interval of 8 puts stops at 9, 17 and so on up to 73, with none at
  // 1 or 8.
  EXPECT_TRUE(tabStops[9] && tabStops[17] && tabStops[73] && !tabStops[1] && !tabStops[8]);
}

// The "#" and 49 ones fill the 50 characters, so the "99" is lost. The second start shows that
// "/f" is accepted in lower case and its text raised to upper case.
TEST_F(StartupTest, FunctionOptionRunsUpperCasedAndCutTo50) {
  commandLineParams = {"/F", "#" + std::string(49, '1') + "99"};
  startSession();
  EXPECT_TRUE(exitRequested);
  EXPECT_EQ(commandSlot().size(), 50u);
  commandLineParams = {"/f", "$abc^m"};
  // The first start left the flag set and its calls recorded; both are cleared before the next
  // one.
  exitRequested = false;
  calls().clear();
  startSession();
  EXPECT_EQ(commandSlot().view(), "$ABC^M");
}

// With neither option given a start searches twice, as the first test shows. Here finding /L ends
// the search after one.
TEST_F(StartupTest, FunctionOptionIsIgnoredWhenAScriptIsGiven) {
  commandLineParams = {"/L", "logon.scr", "/F", "#3"};
  scriptCount = 9;
  startSession();
  EXPECT_FALSE(exitRequested);
  EXPECT_EQ(scriptCount, 0) << "the load's result is kept for the script engine";
  int searches = 0;
  for (const auto& c : calls()) searches += c.entry == ovl::optionSearch;
  EXPECT_EQ(searches, 1) << "/F is not even looked for";
}

// The text "#3" asks for an exit with code 3. The host's bytes are queued before the session runs,
// so the loop has input to handle before its first idle pass.
TEST_F(StartupTest, AnExitAskedForAtStartUpEndsTheLoopInItsFirstIdlePass) {
  openRecordingLine();
  hostSends("hello");
  commandLineParams = {"/F", "#3"};
  runSession();
  EXPECT_EQ(exitCode, 3);
  EXPECT_EQ(columns(1, 1, 5), "hello") << "what the host sent was handled before the loop ended";
  EXPECT_EQ(scrollLineBuffer, nullptr) << "and the program shut down";
}

TEST_F(StartupTest, ResetSessionClearsTheSessionStart) {
  exitCode = 9;
  connectPending = doorwayActive = true;
  sequenceCollecting = true;
  scrollTop = 5;
  scrollLineCount = 30;
  lineMatchPos = 12;
  lineMatchWrapped = true;
  resetSession();
  EXPECT_EQ(exitCode, 0);
  EXPECT_FALSE(connectPending || doorwayActive || sequenceCollecting || lineMatchWrapped);
  EXPECT_EQ(scrollTop, 1);
  EXPECT_EQ(scrollBottom, 24);
  EXPECT_EQ(scrollLineCount, 0);
  EXPECT_EQ(lineMatchPos, 0);
}

TEST_F(StartupTest, ShutDownSavesTheBlockAndRunsItsEntries) {
  startSession();
  // Drops the calls of the start, leaving just those of the shutdown to compare.
  calls().clear();
  scrollLineCount = 3;  // held lines are not written at the end
  shutDownSession();
  const std::vector<int> expected = {ovl::shutdownStep47, ovl::shutdownStep30, ovl::shutdownStep23};
  EXPECT_EQ(entries(), expected);
  EXPECT_EQ(scrollLineBuffer, nullptr);
  EXPECT_EQ(std::filesystem::file_size(home + "/TELVOR.LST"), 1069u);
}

// The failure is told on the screen's first row, not by the returned code, which stays 0.
TEST_F(StartupTest, AMissingOverlayEndsWithStatusAndExitCodeZero) {
  const int code = runTerminal(home + "/no-such.OVR");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(rowText(1).substr(0, 17), "Overlay Error: -1");
  EXPECT_EQ(transmitWaiter, &waitForTheLine) << "a full transmit ring is waited for where the user sees it";
}

}  // namespace
