// The setup menu: each value stepped through its choices with the arrow
// keys, and the line re-opened only when its own settings changed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "overlay/config/config.h"
#include "overlay/entries.h"
#include "platform/dos/keyboard.h"
#include "platform/line/line_backend.h"
#include "platform/line/line_port.h"
#include "serial/driver.h"
#include "tests/core/support/spine_fixture.h"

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

}  // namespace
