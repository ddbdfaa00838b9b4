#include "overlay/entries.h"

#include <string>

#include "core/command_line.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "ground/session_block.h"
#include "overlay/config/config.h"
#include "overlay/config/config_values.h"

#include <cstdlib>
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "tests/core/support/spine_fixture.h"
#include "ui/screen_tools.h"

namespace {

class EntriesTest : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    useOverlayTable(&telvorOverlayTable);
    sessionNotices.clear();
    configProblems.clear();
  }
  std::int16_t call(int n, std::string_view text = {}, std::int16_t value = 0) {
    return callOverlayText(n, text, value);
  }
};

TEST_F(EntriesTest, TheTableIsCompleteAndOfThisVersion) {
  EXPECT_EQ(telvorOverlayTable.version, kOverlayAbiVersion);
  EXPECT_EQ(telvorOverlayTable.entryCount, static_cast<std::uint32_t>(kOverlayEntryCount));
  for (int n = 1; n <= kOverlayEntryCount; ++n) EXPECT_NE(telvorOverlayTable.entries[n - 1], nullptr) << n;
}

TEST_F(EntriesTest, OptionSearchFindsTheParameterNumber) {
  commandLineParams = {"/F", "#3", "/l", "start.scr"};
  EXPECT_EQ(call(ovl::optionSearch, "/F"), 1);
  EXPECT_EQ(call(ovl::optionSearch, "/L"), 3) << "either letter case";
  EXPECT_EQ(call(ovl::optionSearch, "/X"), 0);
  EXPECT_EQ(commandLineParam(2), "#3");
  EXPECT_EQ(commandLineParam(5), "");
}

TEST_F(EntriesTest, SessionNoticesAreLoggedWithDateAndTimeAndKept) {
  call(ovl::sessionNotice, "first");
  platform::advanceVirtualClock(61000);
  call(ovl::sessionNotice, "second");
  EXPECT_EQ(readFile("TELVOR.LOG"), "1994-07-03 09:07:03  first\r\n1994-07-03 09:08:04  second\r\n");
  ASSERT_EQ(sessionNotices.size(), 2u);
  EXPECT_EQ(sessionNotices[1], "second");
}

// What row 4 showed while the program waited for a key.
std::string rowWhileWaiting;

TEST_F(EntriesTest, HistoryShowsTheNoticesAndRestoresTheScreen) {
  call(ovl::sessionNotice, "Carrier detected");
  call(ovl::sessionNotice, "Carrier dropped");
  const std::string before = rowText(4);
  rowWhileWaiting.clear();
  platform::WaitSource watcher;
  watcher.collect = [](void*, pollfd*, int, std::uint64_t*) { return 0; };
  watcher.dispatch = [](void*, const pollfd*, int) { rowWhileWaiting = rowText(4); };
  const int id = platform::addWaitSource(watcher);
  platform::keyboardPushAt(platform::monotonicMs() + 10, 27);
  call(ovl::history);
  platform::removeWaitSource(id);
  EXPECT_NE(rowWhileWaiting.find("Carrier detected"), std::string::npos) << rowWhileWaiting;
  EXPECT_EQ(rowText(4), before);
}

TEST_F(EntriesTest, AntiOffTogglesAndRestartsTheCount) {
  antiOffCounter = 9;
  EXPECT_EQ(call(ovl::antiOffSwitch), 1);
  EXPECT_TRUE(antiOffActive);
  EXPECT_EQ(antiOffCounter, 0);
  EXPECT_EQ(call(ovl::antiOffSwitch), 0);
  EXPECT_FALSE(antiOffActive);
}

TEST_F(EntriesTest, KeyboardLockSwallowsKeysUntilItsOwnKey) {
  KeyMacroTable[0x25] = "@KEYLOCK";
  call(ovl::keyboardLock);
  EXPECT_TRUE(keyboardLocked);
  platform::keyboardPushText("a");
  call(ovl::keyboardLock);
  EXPECT_TRUE(keyboardLocked);
  EXPECT_EQ(platform::keyboardPending(), 0);
  platform::keyboardPushExtended(0x3B);
  call(ovl::keyboardLock);
  EXPECT_TRUE(keyboardLocked);
  platform::keyboardPushExtended(0x25);
  call(ovl::keyboardLock);
  EXPECT_FALSE(keyboardLocked);
}

TEST_F(EntriesTest, SaveConfigurationWritesTheFile) {
  resetConfiguration();
  terminalOptions.lineBaud = 4800;
  EXPECT_EQ(call(ovl::saveConfiguration, {}, 0), 1);
  EXPECT_NE(readFile("TELVOR.CFG").find("\nbaud = 4800\n"), std::string::npos);
}

TEST_F(EntriesTest, ConfigurationProblemsAreToldOnceAfterTheScreenIsUp) {
  writeFile("TELVOR.CFG", "baud = 9600\nnonsense = 1\nparity = Q\n");
  EXPECT_EQ(call(ovl::startupStep46), 2);
  EXPECT_EQ(terminalOptions.lineBaud, 9600);
  EXPECT_TRUE(sessionNotices.empty()) << "nothing is told before the screen is up";
  call(ovl::terminalReentry);
  ASSERT_EQ(sessionNotices.size(), 2u);
  EXPECT_EQ(sessionNotices[0], "TELVOR.CFG line 2: unknown key \"nonsense\"");
  EXPECT_EQ(sessionNotices[1], "TELVOR.CFG line 3: invalid value \"Q\" for parity");
  call(ovl::terminalReentry);
  EXPECT_EQ(sessionNotices.size(), 2u);
}

TEST_F(EntriesTest, RestoreReadsOnlyAWholeSessionBlock) {
  SessionBlock saved{};
  saved.grabSlot = 3;
  saved.grabRing[3] = "grabbed text";
  saved.scrollWritePos = 77;
  saved.onlineStartSeconds = 3600;
  writeFile("TELVOR.LST", std::string(reinterpret_cast<const char*>(&saved), sizeof saved));
  EXPECT_EQ(call(ovl::startupStep51), 1);
  EXPECT_EQ(grabSlot, 3);
  EXPECT_EQ(grabRing[3].view(), "grabbed text");
  EXPECT_EQ(static_cast<int>(sessionBlock.scrollWritePos), 77);
  EXPECT_EQ(onlineStartSeconds, 3600u);

  for (std::size_t size : {std::size_t{0}, sizeof saved - 1, sizeof saved + 1}) {
    sessionBlock = SessionBlock{};
    writeFile("TELVOR.LST", std::string(size, '\x05'));
    EXPECT_EQ(call(ovl::startupStep51), 0) << size;
    EXPECT_EQ(static_cast<int>(sessionBlock.scrollWritePos), 0) << size;
  }
}

TEST_F(EntriesTest, NotBuiltEntriesSayItAndChangeNothing) {
  for (int n : {ovl::worldTime, ovl::dialingMenu, ovl::macroMenu, ovl::notepad}) {
    EXPECT_EQ(call(n), 0) << n;
    EXPECT_FALSE(connectPending);
    EXPECT_FALSE(exitRequested);
  }
  // Requests from the host are noted, not put on the screen.
  call(ovl::remoteSystemRequest);
  ASSERT_EQ(sessionNotices.size(), 1u);
  EXPECT_NE(sessionNotices[0].find("not available yet"), std::string::npos);
}

// Every row of the screen while the program waited.
std::string screenWhileWaiting;

TEST_F(EntriesTest, ANotBuiltEntryNamesItsRoleInTheBox) {
  struct Case {
    int entry;
    const char* shown;
  };
  for (const Case& c : {Case{ovl::calculator, "Calculator:"}, Case{ovl::dialingMenu, "Dialing menu:"},
                        Case{ovl::zmodemReceive, "ZMODEM receive:"}, Case{ovl::messageEncryption, "Message encryption:"}}) {
    screenWhileWaiting.clear();
    platform::WaitSource watcher;
    watcher.collect = [](void*, pollfd*, int, std::uint64_t*) { return 0; };
    watcher.dispatch = [](void*, const pollfd*, int) {
      if (!screenWhileWaiting.empty()) return;
      for (int row = 1; row <= 25; ++row) screenWhileWaiting += rowText(row);
    };
    const int id = platform::addWaitSource(watcher);
    call(c.entry);
    platform::removeWaitSource(id);
    EXPECT_NE(screenWhileWaiting.find(c.shown), std::string::npos) << c.entry;
    EXPECT_NE(screenWhileWaiting.find("not available yet in this version"), std::string::npos) << c.entry;
  }
}

TEST_F(EntriesTest, ShutDownLeavesABlankDosScreen) {
  rowText(1);
  call(ovl::shutdownStep30);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(row), std::string(80, ' ')) << row;
}

}  // namespace

namespace {

class ServiceEntriesTest : public EntriesTest {};

TEST_F(ServiceEntriesTest, RunCommandHandsTheTextToTheShell) {
  ::unsetenv("COMSPEC");
  ::setenv("SHELL", "/bin/sh", 1);
  EXPECT_EQ(call(ovl::runCommand, "echo ran > ran.txt; exit 4"), 4);
  EXPECT_EQ(readFile("ran.txt"), "ran\n");
  EXPECT_EQ(call(ovl::runCommand, ""), 0) << "an empty command runs nothing";
}

TEST_F(ServiceEntriesTest, HangUpDropsDtrAndTellsAModemThatStaysOnLine) {
  openRecordingLine(true);  // the recording host keeps its carrier whatever DTR does
  call(ovl::hangUp);
  EXPECT_EQ(takeSent(), "+++ATH\r");
}

TEST_F(ServiceEntriesTest, LineParametersArePickedFromLists) {
  resetConfiguration();
  terminalOptions.lineBaud = 38400;
  // Speed list: one down from 38400 is 57600; framing list: two down is 7O1.
  platform::keyboardPushExtended(platform::scan::down);
  platform::keyboardPushText("\r");
  platform::keyboardPushExtended(platform::scan::down);
  platform::keyboardPushExtended(platform::scan::down);
  platform::keyboardPushText("\r");
  EXPECT_EQ(call(ovl::lineParameters), 1);
  EXPECT_EQ(static_cast<int>(terminalOptions.lineBaud), 57600);
  EXPECT_EQ(terminalOptions.lineParity, 'O');
  EXPECT_EQ(terminalOptions.lineDataBits, 7);
  EXPECT_EQ(terminalOptions.lineStopBits, 1);

  platform::keyboardPushText("\x1b");
  EXPECT_EQ(call(ovl::lineParameters), 0);
  EXPECT_EQ(static_cast<int>(terminalOptions.lineBaud), 57600) << "Esc changes nothing";
}

TEST_F(ServiceEntriesTest, SetupChangesAreSavedWhenItIsLeft) {
  resetConfiguration();
  const std::string screenBefore = rowText(10);
  // COM port: Right makes it COM2. Down to "Connected to", Enter edits it.
  platform::keyboardPushExtended(platform::scan::right);
  platform::keyboardPushExtended(platform::scan::down);
  platform::keyboardPushText("\r");
  platform::keyboardPushExtended(platform::scan::end);
  for (int i = 0; i < 5; ++i) platform::keyboardPush(platform::biosKey(0x0E, 8));
  platform::keyboardPushText("tcp:127.0.0.1:2323\r");
  // Down to Terminal (5 rows further) and one step: ANSI -> VT100.
  for (int i = 0; i < 5; ++i) platform::keyboardPushExtended(platform::scan::down);
  platform::keyboardPushExtended(platform::scan::right);
  platform::keyboardPushText("\x1b");
  EXPECT_EQ(call(ovl::setup), 1);
  EXPECT_EQ(comPortNumber, 2);
  EXPECT_EQ(comConnection[1].view(), "tcp:127.0.0.1:2323");
  EXPECT_EQ(terminalOptions.terminalKind, terminalVt100);
  const std::string saved = readFile("TELVOR.CFG");
  EXPECT_NE(saved.find("\nport = 2\n"), std::string::npos);
  EXPECT_NE(saved.find("\ncom2 = tcp:127.0.0.1:2323\n"), std::string::npos);
  EXPECT_NE(saved.find("\nterminal = vt100\n"), std::string::npos);
  EXPECT_EQ(rowText(10), screenBefore) << "the screen is put back";
}

}  // namespace
