// The setup menu: each value stepped through its choices with the arrow
// keys, and the line re-opened only when its own settings changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "overlay/config/config.h"
#include "overlay/entries.h"
#include "platform/dos/keyboard.h"
#include "platform/line/line_backend.h"
#include "platform/line/line_port.h"
#include "serial/driver.h"
#include "tests/core/support/spine_fixture.h"
#include "tests/overlay/user_config.h"

namespace {

// The menu's rows, top to bottom.
enum Row {
  rowPort, rowConnection, rowSpeed, rowParity, rowDataBits, rowStopBits, rowTerminal, rowAddLineFeed,
  rowLocalEcho, rowStripHighBit, rowStatusLine, rowStatusFrameColour
};

class SetupTest : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    useOverlayTable(&telvorOverlayTable);
    resetConfiguration();
  }
  // TELVOR.CFG written and read as at start-up: the user's file has three
  // bad lines.
  void startWith(const std::string& file, int problems) {
    writeFile("TELVOR.CFG", file);
    ASSERT_EQ(callOverlay(ovl::startupStep46), problems);
  }
  // Setup run with one arrow (or Space) on one row, then Esc.
  void stepOnce(int row, std::uint8_t scanOrZeroForSpace) {
    for (int i = 0; i < row; ++i) platform::keyboardPushExtended(platform::scan::down);
    if (scanOrZeroForSpace) platform::keyboardPushExtended(scanOrZeroForSpace);
    else platform::keyboardPushText(" ");
    platform::keyboardPushText("\x1b");
    ASSERT_EQ(callOverlay(ovl::setup), 1);
  }
};

TEST_F(SetupTest, ArrowsStepEachValueThroughItsChoicesAndWrapAround) {
  struct Case {
    const char* what;
    int row;
    std::uint8_t key;  // scan code, 0 for Space
    std::function<void()> before;
    std::function<bool()> after;
  };
  const std::uint8_t right = platform::scan::right, left = platform::scan::left;
  const Case cases[] = {
      {"COM4 -> COM1", rowPort, right, [] { comPortNumber = 4; }, [] { return comPortNumber == 1; }},
      {"COM1 <- COM4", rowPort, left, [] { comPortNumber = 1; }, [] { return comPortNumber == 4; }},
      {"38400 -> 57600", rowSpeed, right, [] { terminalOptions.lineBaud = 38400; },
       [] { return terminalOptions.lineBaud == 57600; }},
      {"57600 -> 300", rowSpeed, right, [] { terminalOptions.lineBaud = 57600; },
       [] { return terminalOptions.lineBaud == 300; }},
      {"an odd speed steps from the one below it", rowSpeed, right, [] { terminalOptions.lineBaud = 14400; },
       [] { return terminalOptions.lineBaud == 19200; }},
      {"parity M -> N", rowParity, right, [] { terminalOptions.lineParity = 'M'; },
       [] { return terminalOptions.lineParity == 'N'; }},
      {"parity N <- O", rowParity, left, [] { terminalOptions.lineParity = 'O'; },
       [] { return terminalOptions.lineParity == 'N'; }},
      {"data bits 8 -> 5", rowDataBits, right, [] { terminalOptions.lineDataBits = 8; },
       [] { return terminalOptions.lineDataBits == 5; }},
      {"stop bits 1 <- 2 wraps", rowStopBits, left, [] { terminalOptions.lineStopBits = 1; },
       [] { return terminalOptions.lineStopBits == 2; }},
      {"raw text -> ANSI", rowTerminal, right, [] { terminalOptions.terminalKind = terminalRaw; },
       [] { return terminalOptions.terminalKind == terminalAnsi; }},
      {"Space toggles add line feed", rowAddLineFeed, 0, [] { terminalOptions.addLineFeed = false; },
       [] { return terminalOptions.addLineFeed; }},
      {"local echo off", rowLocalEcho, left, [] { terminalOptions.localEcho = true; },
       [] { return !terminalOptions.localEcho; }},
      {"strip high bit on", rowStripHighBit, right, [] { terminalOptions.stripHighBit = false; },
       [] { return terminalOptions.stripHighBit; }},
      {"status line off gives 25 rows", rowStatusLine, right, [] { statusLineShown = true; },
       [] { return !statusLineShown && terminalRows == 25; }},
      {"colour 15 -> 0", rowStatusFrameColour, right, [] { setupRecord.statusFrameFore = 15; },
       [] { return setupRecord.statusFrameFore == 0; }},
  };
  for (const Case& c : cases) {
    resetConfiguration();
    c.before();
    stepOnce(c.row, c.key);
    EXPECT_TRUE(c.after()) << c.what;
  }
}

TEST_F(SetupTest, TheStatusLineTellsTheLineItsNewRows) {
  statusLineShown = true;
  setTerminalRows(24);
  ASSERT_EQ(platform::lineTerminalRows(), 24);
  stepOnce(rowStatusLine, platform::scan::right);
  EXPECT_EQ(terminalRows, 25);
  EXPECT_EQ(platform::lineTerminalRows(), 25) << "NAWS and a pty announce what the screen shows";
  stepOnce(rowStatusLine, platform::scan::right);
  EXPECT_EQ(platform::lineTerminalRows(), 24);
}

TEST_F(SetupTest, TheLineIsReopenedOnlyWhenItsSettingsChanged) {
  openRecordingLine();
  stepOnce(rowLocalEcho, platform::scan::right);
  sendByte('a');
  EXPECT_EQ(takeSent(), "a") << "a change of local echo keeps the call on the line";

  terminalOptions.lineBaud = 38400;
  stepOnce(rowSpeed, platform::scan::right);
  EXPECT_EQ(platform::lineBitRate(*platform::lineForCom(1)), 57600u) << "the UART runs at the new speed";
  sendByte('b');
  EXPECT_EQ(takeSent(), "") << "the line was opened again from the configuration";
}

// Leaving the setup saves TELVOR.CFG into the user's own file.
TEST_F(SetupTest, LeavingWithNothingChangedLeavesTheFileAsItWas) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> scans;  // arrows before the Esc
  };
  const std::uint8_t down = platform::scan::down, right = platform::scan::right, left = platform::scan::left;
  const Case cases[] = {
      {"Esc at once", {}},
      {"down through every row", std::vector<std::uint8_t>(18, down)},
      {"a speed and a colour stepped away and back", {down, down, right, left, down, down, down, down, down, down,
                                                      down, down, down, left, right}},
  };
  const std::string original = userConfigFile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startWith(original, 3);
    const auto written = agedFile(home + "/TELVOR.CFG");
    for (std::uint8_t scan : c.scans) platform::keyboardPushExtended(scan);
    platform::keyboardPushText("\x1b");
    ASSERT_EQ(callOverlay(ovl::setup), 1);
    EXPECT_EQ(readFile("TELVOR.CFG"), original);
    EXPECT_EQ(std::filesystem::last_write_time(home + "/TELVOR.CFG"), written) << "not written at all";
  }
}

TEST_F(SetupTest, AChangeRewritesOnlyTheLinesOfWhatChanged) {
  struct Case {
    const char* what;
    int row;
    std::vector<std::pair<const char*, const char*>> lines;  // of the user's file, and what each becomes
  };
  const Case cases[] = {
      {"the speed, in the user's spacing", rowSpeed, {{"  Baud\t=  38400  ", "  Baud\t=  57600  "}}},
      {"the parity, on the last of its lines (a bad value)", rowParity, {{"parity = X", "parity = O"}}},
      {"the stop bits: the bad line is the one set", rowStopBits, {{"stopbits = three", "stopbits = 2"}}},
      {"the status line, and the rows it gives the terminal", rowStatusLine,
       {{"statusline = yes\r", "statusline = off\r"}, {"terminal_rows = 24", "terminal_rows = 25"}}},
  };
  const std::string original = userConfigFile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startWith(original, 3);
    stepOnce(c.row, platform::scan::right);
    std::string expected = original;
    for (const auto& [from, to] : c.lines) expected = withLine(expected, from, to);
    EXPECT_EQ(readFile("TELVOR.CFG"), expected);
    const std::string settings = configurationText();
    const int problemsLeft = c.row == rowParity || c.row == rowStopBits ? 2 : 3;
    ASSERT_EQ(callOverlay(ovl::startupStep46), problemsLeft) << "the other bad lines stay, still reported";
    EXPECT_EQ(configurationText(), settings);
  }
}

TEST_F(SetupTest, AChangedKeyTheFileLacksIsAdded) {
  const std::string original = "# mine\r\nbaud = 2400\r\n";
  startWith(original, 0);
  stepOnce(rowLocalEcho, platform::scan::right);
  const std::string saved = readFile("TELVOR.CFG");
  EXPECT_TRUE(saved.starts_with(original));
  EXPECT_NE(saved.find("\r\nlocal_echo = on\r\n"), std::string::npos);
  ASSERT_EQ(callOverlay(ovl::startupStep46), 0);
  EXPECT_TRUE(terminalOptions.localEcho);
  EXPECT_EQ(terminalOptions.lineBaud, 2400);
}

}  // namespace
