/*
 * Compares row 25 after drawStatusLine with rows put together by hand for the online, the
 * manual-connection and the idle layout. The layout follows from the online flag and the carrier
 * argument; the texts and colours come from session state that the fixture sets and the tests then
 * vary. The drawing also sets the console window, cursor and colours again, even with the line
 * switched off, and two tests look at just that. Strings count from 0 and screen columns from 1,
 * so index n is column n + 1.
 */
#include <string>

#include "ground/session.h"
#include "platform/dos/console.h"
#include "tests/ui/ui_fixture.h"
#include "ui/screen.h"
#include "ui/status_line.h"

class StatusLineTest : public UiTest {
 protected:
  void SetUp() override {
    // The base puts the settings at their defaults, so it has to run before the values below are
    // set.
    UiTest::SetUp();
    statusLineShown = true;
    terminalRows = 24;
    setupRecord.statusFrameFore = 11;
    setupRecord.statusBack = 1;
    setupRecord.statusTextFore = 15;
    setupRecord.statusSettingsFore = 14;
    setupRecord.statusModeFore = 0;
    setupRecord.statusModeBack = 7;
    terminalOptions.lineBaud = 2400;
    terminalOptions.lineParity = 'N';
    terminalOptions.lineDataBits = 8;
    terminalOptions.lineStopBits = 1;
    antiOffActive = audibleBell = terminalOptions.localEcho = markerWatchEnabled = false;
    online = false;
  }
  // What the colours above amount to, as background * 16 + foreground: 11 on 1 is 0x1B, 15 on 1 is
  // 0x1F, 14 on 1 is 0x1E and 0 on 7 is 0x70.
  static constexpr std::uint8_t kFrame = 0x1B, kText = 0x1F, kSettings = 0x1E, kMode = 0x70;
};

TEST_F(StatusLineTest, OnlineLayout) {
  online = true;
  currentDirEntry.common.boardName = "The Board";
  drawStatusLine(false);
  std::string expected(80, ' ');
  expected.replace(1, 1, "\xB3");
  // These are screen columns, hence the - 1; the other positions are string indexes already.
  for (int at : {26, 33, 45, 55}) expected.replace(static_cast<std::size_t>(at - 1), 3, "\xC6\xCD\xB5");
  expected.replace(66, 1, "\xFE");
  expected.replace(78, 1, "\xB3");
  // The name is centred: nine letters leave 25 - 9 = 16, half of that is 8, and 2 + 8 makes column
  // 10 the first.
  expected.replace(static_cast<std::size_t>(2 + (25 - 9) / 2 - 1), 9, "The Board");
  // Speed, parity, data bits and stop bits without separators.
  expected.replace(47, 7, "2400N81");
  expected.replace(36, 7, "On-Line");
  EXPECT_EQ(rowText(25), expected);
  EXPECT_EQ(attrAt(25, 1), kFrame);
  EXPECT_EQ(attrAt(25, 10), kText);
  EXPECT_EQ(attrAt(25, 48), kSettings);
  EXPECT_EQ(attrAt(25, 37), kMode);
  EXPECT_EQ(attrAt(25, 43), kMode);
  // The mode colour covers the seven columns of the word, 37 to 43, and ends there.
  EXPECT_EQ(attrAt(25, 44), kFrame);
  for (int c = 68; c <= 78; ++c) EXPECT_EQ(attrAt(25, c), kText) << c;  // the timer field
  EXPECT_EQ(attrAt(25, 79), kFrame);
  EXPECT_EQ(attrAt(25, 80), kFrame);
}

TEST_F(StatusLineTest, BoardNamesAreCentredInTheirColumn) {
  online = true;
  currentDirEntry.common.boardName = std::string(23, 'N');
  drawStatusLine(false);
  // 23 letters fill columns 3 to 25 exactly and touch neither the frame before them nor the joint
  // after them.
  EXPECT_EQ(cellsText(25, 2, 26), "\xB3" + std::string(23, 'N') + "\xC6");
  // An empty name has to blank out the long one drawn before it.
  currentDirEntry.common.boardName = "";
  drawStatusLine(false);
  EXPECT_EQ(cellsText(25, 3, 25), std::string(23, ' '));
}

TEST_F(StatusLineTest, TheFirstSetFlagChoosesTheModeWord) {
  online = true;
  // Most cases set flags of lower rank too: a script wins over capture, logon over capture,
  // printer and anti-off, capture over the printer, and the printer over anti-off. With no flag
  // set the word is On-Line.
  struct Case {
    bool script, logon, capture, printer, antiOff;
    const char* word;
  } cases[] = {
      {true, false, true, false, false, "Scripts"}, {false, true, true, true, true, "Auto-On"},
      {false, false, true, true, false, "Capture"}, {false, false, false, true, true, "Printer"},
      {false, false, false, false, true, "AntiOff"}, {false, false, false, false, false, "On-Line"},
  };
  for (const Case& c : cases) {
    // All five flags are assigned in each case, so nothing carries over from the one before.
    scriptRunning = c.script;
    autoLogonArmed = c.logon;
    captureOpen = c.capture;
    printerEcho = c.printer;
    antiOffActive = c.antiOff;
    drawStatusLine(false);
    EXPECT_EQ(cellsText(25, 37, 43), c.word);
  }
}

TEST_F(StatusLineTest, IndicatorLettersInEachLayout) {
  antiOffActive = audibleBell = terminalOptions.localEcho = markerWatchEnabled = true;
  // The same four letters stand at column 29 online, 3 in a manual connection and 62 when idle.
  struct Case {
    bool online, carrier;
    int column;
  } cases[] = {{true, false, 29}, {false, true, 3}, {false, false, 62}};
  for (const Case& c : cases) {
    online = c.online;
    drawStatusLine(c.carrier);
    EXPECT_EQ(cellsText(25, c.column, c.column + 3), "ABED") << c.column;
    EXPECT_EQ(attrAt(25, c.column), kSettings);
  }
  online = true;
  // A letter that is off leaves a blank in its place, and the others do not move up.
  antiOffActive = terminalOptions.localEcho = false;
  drawStatusLine(false);
  EXPECT_EQ(cellsText(25, 29, 32), " B D");
}

TEST_F(StatusLineTest, ManualConnectionLayout) {
  terminalOptions.lineBaud = 57600;
  terminalOptions.lineParity = 'E';
  terminalOptions.lineDataBits = 7;
  drawStatusLine(true);
  std::string expected(80, ' ');
  expected.replace(1, 1, "\xB3");
  expected.replace(6, 6, "\xC6\xCD\xCD\xCD\xCD\xB5");
  expected.replace(62, 5, "\xC6\xCD\xCD\xCD\xB5");
  expected.replace(78, 1, "\xB3");
  // 57600 is shortened to 57.6, followed by parity E, 7 data bits and 1 stop bit.
  const std::string text = "Manual Connection with Telvor Term v" + std::string(kVersionText) + " @57.6E71";
  expected.replace(13, text.size(), text);
  EXPECT_EQ(rowText(25), expected);
  EXPECT_EQ(attrAt(25, 14), kText);
  EXPECT_EQ(attrAt(25, 80), 0x07);  // the manual template is 79 long
  EXPECT_EQ(attrAt(25, 70), kText);
}

TEST_F(StatusLineTest, IdleLayout) {
  drawStatusLine(false);
  const std::string row = rowText(25);
  EXPECT_EQ(row.substr(1, 1), "\xB3");
  EXPECT_EQ(row.substr(22, 2), "\xC6\xB5");
  EXPECT_EQ(row.substr(59, 2), "\xC6\xB5");
  EXPECT_EQ(row.substr(65, 2), "\xC6\xB5");
  EXPECT_EQ(row.substr(78, 1), "\xB3");
  // Columns 4 to 21 need only hold something other than blanks; the wording is not fixed here.
  EXPECT_EQ(row.substr(3, 18).find_first_not_of(' ') != std::string::npos, true);  // idle text 1
  EXPECT_NE(row.substr(27, 29).find(std::string(kVersionText)), std::string::npos);
  EXPECT_EQ(row.substr(56, 3), "   ");
  EXPECT_EQ(attrAt(25, 4), kText);
  EXPECT_EQ(attrAt(25, 28), kText);
  EXPECT_EQ(attrAt(25, 2), kFrame);
}

TEST_F(StatusLineTest, OffItLeavesRow25ButStillRestoresWindowCursorAndColours) {
  statusLineShown = false;
  writeAt("keep", 25, 1, 0x4E);
  // The window starts one row too tall and the attribute at 0, so the values read below must have
  // been set by the call.
  platform::consoleSetWindow(1, 1, 80, 25);
  platform::consoleGotoXY(12, 7);
  platform::consoleSetAttr(0x00);
  termForeground = 10;
  termBackground = 0;
  drawStatusLine(false);
  EXPECT_EQ(cellsText(25, 1, 5), "keep ");
  EXPECT_EQ(attrAt(25, 1), 0x4E);
  const platform::ConsoleWindow w = platform::consoleWindow();
  EXPECT_EQ(w.top, 1);
  // The bottom row follows terminalRows, which leaves row 25 outside the scrolling window.
  EXPECT_EQ(w.bottom, 24);
  EXPECT_EQ(w.left, 1);
  EXPECT_EQ(w.right, 80);
  EXPECT_EQ(platform::consoleWhereX(), 12);
  EXPECT_EQ(platform::consoleWhereY(), 7);
  EXPECT_EQ(platform::consoleAttr(), 0x0A);
  EXPECT_EQ(savedCursorColumn, 12);
  EXPECT_EQ(savedCursorRow, 7);
}

TEST_F(StatusLineTest, ACursorOnRow25GoesBackToRow24) {
  platform::consoleSetWindow(1, 1, 80, 25);
  // Row 25 is valid in this window but not in the one of 24 rows set by the drawing, so the row is
  // pulled up to 24 while the column stays.
  platform::consoleGotoXY(33, 25);
  drawStatusLine(false);
  EXPECT_EQ(platform::consoleWhereX(), 33);
  EXPECT_EQ(platform::consoleWhereY(), 24);
}

TEST_F(StatusLineTest, BaudTexts) {
  // From 14400 up the speed is shortened to four characters. 300 is padded to four with a blank,
  // but 110 and 0 are not.
  struct Case {
    std::uint32_t speed;
    const char* text;
  } cases[] = {{115200, "115K"}, {57600, "57.6"}, {38400, "38.4"}, {28800, "28.8"}, {19200, "19.2"},
               {14400, "14.4"},  {9600, "9600"},  {2400, "2400"},  {300, "300 "},   {1200, "1200"},
               {110, "110"},     {0, "0"}};
  for (const Case& c : cases) EXPECT_EQ(baudText(c.speed).view(), c.text) << c.speed;
}

TEST_F(StatusLineTest, UnscrambleIsItsOwnInverse) {
  // n = 3: k runs FDh, FCh, FBh.
  const std::string scrambled{char('a' ^ 0xFD), char('b' ^ 0xFC), char('c' ^ 0xFB)};
  EXPECT_EQ(unscramble("abc").view(), scrambled);
  const std::string plains[] = {"Telvor", "", std::string(80, 'x'), std::string("\x00\xFF", 2)};
  // The key byte depends on the length and the position alone, and the length does not change, so
  // a second XOR brings the text back. The samples include an empty text and one with a zero byte.
  for (const std::string& plain : plains) EXPECT_EQ(unscramble(unscramble(plain)).view(), plain);
}
