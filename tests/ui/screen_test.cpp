/*
 * Writes to the text page through the drawing helpers and reads the cells back, checking
 * characters and attributes separately. Positions given to the page helpers are row and column
 * counted from 1, and a cell is a character byte followed by its attribute byte. The colour tests
 * read the console attribute instead of the page. Some tests switch colourDisplay halfway, so the
 * order of their expectations matters.
 */
#include "ui/screen.h"

#include <cstring>
#include <string>

#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/pc/text_page.h"
#include "tests/ui/ui_fixture.h"

using ScreenTest = UiTest;

// In colour an attribute is background * 16 + foreground: 14 on 1 gives 16 + 14 = 0x1E.
TEST_F(ScreenTest, AttributesFollowTheDisplayKind) {
  EXPECT_EQ(makeAttr(14, 1), 0x1E);
  EXPECT_EQ(makeBarAttr(0, 7), 0x70);
  // Background 15 keeps its top bit, which lands in bit 7 of the attribute.
  EXPECT_EQ(makeAttr(15, 15), 0xFF);
  // From here the colours passed in no longer count: text is 0x07 and bars are 0x70.
  colourDisplay = false;
  EXPECT_EQ(makeAttr(14, 1), 0x07);
  EXPECT_EQ(makeBarAttr(0, 7), 0x70);
  EXPECT_EQ(makeBarAttr(14, 1), 0x70);
}

TEST_F(ScreenTest, WriteAtCutsTo80AndRunsOnIntoTheNextRow) {
  const std::string ninety = std::string(80, 'a') + std::string(10, 'b');
  writeAt(ninety, 1, 1, 0x1E);
  EXPECT_EQ(rowText(1), std::string(80, 'a'));
  EXPECT_EQ(rowText(2), std::string(80, ' '));  // the last ten were cut off

  // writeStringAt has no limit of 80, so the same ninety characters fill row 3 and put ten on row
  // 4. The eleventh cell there keeps its blank and its 0x07.
  writeStringAt(ninety, 3, 1, 0x1E);
  EXPECT_EQ(rowText(3), std::string(80, 'a'));
  EXPECT_EQ(cellsText(4, 1, 11), "bbbbbbbbbb ");
  EXPECT_EQ(attrAt(4, 10), 0x1E);
  EXPECT_EQ(attrAt(4, 11), 0x07);

  // The limit applies to the length of the text, not to the right edge: six characters fit in
  // columns 75 to 80 and the other four go on in row 11.
  writeAt("0123456789", 10, 75, 0x4F);
  EXPECT_EQ(cellsText(10, 75, 80), "012345");
  EXPECT_EQ(cellsText(11, 1, 5), "6789 ");
  EXPECT_EQ(attrAt(11, 4), 0x4F);
}

TEST_F(ScreenTest, EmptyTextsChangeNothing) {
  // 80 columns by 25 rows at two bytes a cell.
  std::uint8_t before[4000];
  std::memcpy(before, platform::textPage, 4000);
  writeAt("", 5, 5, 0x1E);
  writeStringAt("", 5, 5, 0x1E);
  writeCharsAt("", 5, 5);
  fillAttr(0, 5, 5, 0x1E);
  EXPECT_EQ(std::memcmp(before, platform::textPage, 4000), 0);
}

TEST_F(ScreenTest, OutputPastTheLastCellIsDropped) {
  // Six cells remain from column 75 of the last row, so 194 of the 200 characters are dropped.
  writeStringAt(std::string(200, 'x'), 25, 75, 0x1E);
  EXPECT_EQ(cellsText(25, 75, 80), "xxxxxx");
  EXPECT_EQ(rowText(1), std::string(80, ' '));  // nothing wrapped round to the top
  fillAttr(500, 25, 80, 0x4E);
  EXPECT_EQ(attrAt(25, 80), 0x4E);
  EXPECT_EQ(attrAt(1, 1), 0x07);
  // Before the page as well: column 0 of row 1 is outside it.
  writeAt("yz", 1, 0, 0x1E);
  // 'y' falls on column 0 and is lost, while 'z' still lands in column 1: cells are dropped one by
  // one, not the whole text.
  EXPECT_EQ(charAt(1, 1), 'z');
}

TEST_F(ScreenTest, CharsAndAttributesCanBeWrittenSeparately) {
  paint(5, 10, "abc", 0x1E);
  writeCharsAt("XY", 5, 10);
  EXPECT_EQ(cellsText(5, 10, 12), "XYc");
  EXPECT_EQ(attrAt(5, 10), 0x1E);
  // The count is in cells, so 2 covers columns 11 and 12 and leaves 10 and 13 alone.
  fillAttr(2, 5, 11, 0x4F);
  EXPECT_EQ(cellsText(5, 10, 12), "XYc");
  EXPECT_EQ(attrAt(5, 10), 0x1E);
  EXPECT_EQ(attrAt(5, 11), 0x4F);
  EXPECT_EQ(attrAt(5, 12), 0x4F);
  EXPECT_EQ(attrAt(5, 13), 0x07);
}

TEST_F(ScreenTest, CellsAndWholeScreensCopyBothWays) {
  paint(2, 79, "abcd", 0x1E);  // runs over into row 3
  std::uint8_t cells[8];
  // The offset is in bytes but the count is in cells: four cells fill all eight bytes, and the
  // fourth character is at index 6.
  readScreenCells(cellOffset(2, 79), cells, 4);
  EXPECT_EQ(cells[0], 'a');
  EXPECT_EQ(cells[1], 0x1E);
  EXPECT_EQ(cells[6], 'd');
  writeScreenCells(cells, cellOffset(20, 1), 4);
  EXPECT_EQ(cellsText(20, 1, 4), "abcd");

  ScreenImage image;
  // True saves the page into the image and false puts it back, so the reset in between proves the
  // restore.
  saveOrRestoreScreen(image, true);
  platform::resetTextPage();
  saveOrRestoreScreen(image, false);
  EXPECT_EQ(cellsText(20, 1, 4), "abcd");
  EXPECT_EQ(attrAt(3, 2), 0x1E);
}

TEST_F(ScreenTest, CursorVisibilityKeepsTheShape) {
  platform::setCursorShape(0x4607);  // bit 6 set: cleared when hiding
  showCursor(false);
  // Hiding turns the high byte 46h into 26h: bit 5 is set and bit 6 cleared. Showing then clears
  // bit 5, and bit 6 does not come back.
  EXPECT_EQ(platform::cursorShape(), 0x2607);
  showCursor(true);
  EXPECT_EQ(platform::cursorShape(), 0x0607);
  platform::setCursorShape(0x000D);
  showCursor(true);
  EXPECT_EQ(platform::cursorShape(), 0x000D);
}

TEST_F(ScreenTest, TextColoursCarryBrightBackgroundsInTheBlinkBit) {
  // A background of 8 to 15 loses 8 and sets bit 7, as does a foreground of 16 or more: 16 + 4 on
  // 2 gives 24h + 80h = A4h. Background 17 becomes 1 before that test, so bit 7 stays clear.
  struct Case {
    std::uint8_t fore, back, attr;
  } cases[] = {
      {7, 9, 0x97},    // light grey on "light blue": blue with bit 7
      {15, 0, 0x0F},
      {14, 1, 0x1E},
      {16 + 4, 2, 0xA4},  // a blinking foreground
      {7, 17, 0x17},   // background taken mod 16 first
  };
  for (const Case& c : cases) {
    setTextColours(c.fore, c.back);
    EXPECT_EQ(platform::consoleAttr(), c.attr) << int(c.fore) << " on " << int(c.back);
  }
  setReverseColours(14, 1);
  EXPECT_EQ(platform::consoleAttr(), 0x1E);
  colourDisplay = false;
  setTextColours(14, 1);
  EXPECT_EQ(platform::consoleAttr(), 0x07);
  setReverseColours(14, 1);
  EXPECT_EQ(platform::consoleAttr(), 0x70);
}

TEST_F(ScreenTest, TerminalColoursComeFromTheEmulation) {
  termForeground = 11;
  termBackground = 4;
  restoreTerminalColours();
  EXPECT_EQ(platform::consoleAttr(), 0x4B);
}

TEST_F(ScreenTest, WriteColouredInterpretsColourCodes) {
  platform::consoleSetAttr(0x07);
  // Here the column comes before the row. 06h and 02h take the next letter as foreground or
  // background, counted from A = 0; the last 06h has no letter after it and is written as a
  // character. The literal is split because \x02 would otherwise swallow the hex digits "ec".
  writeColoured(3, 2, "a\x06" "Ob\x02" "ec\x06");
  EXPECT_EQ(cellsText(2, 3, 6), "abc\x06");
  EXPECT_EQ(attrAt(2, 3), 0x07);
  EXPECT_EQ(attrAt(2, 4), 0x0E);  // 'O' is colour 14
  EXPECT_EQ(attrAt(2, 5), 0x4E);  // 'e' (either case) is background 4
  EXPECT_EQ(platform::consoleWhereX(), 7);
}

TEST_F(ScreenTest, TextHelpers) {
  EXPECT_EQ(intToText(0).view(), "0");
  // Written as a subtraction because 2147483648 does not fit an int literal.
  EXPECT_EQ(intToText(-2147483647 - 1).view(), "-2147483648");
  EXPECT_EQ(intToText(65535).view(), "65535");
  EXPECT_EQ(repeatChar('x', 0).view(), "");
  EXPECT_EQ(repeatChar('x', 3).view(), "xxx");
  EXPECT_EQ(repeatChar('x', 300).size(), 255u);
  EXPECT_EQ(spaces(-3).view(), "");
  EXPECT_EQ(spaces(2).view(), "  ");
  // '{' follows 'z' directly in ASCII, so it checks the upper end of the range; bytes above 7Fh
  // are left as they are.
  EXPECT_EQ(upperText("abz AZ 09 {\x81}").view(), "ABZ AZ 09 {\x81}");
}

TEST_F(ScreenTest, FileExistsTurnsEveryFailureIntoFalse) {
  writeFile("HERE.TXT", "x");
  writeFile("SUB/INNER.TXT", "x");
  EXPECT_TRUE(fileExists("HERE.TXT"));
  // Names match in either case, and a backslash separates directories.
  EXPECT_TRUE(fileExists("here.txt"));
  EXPECT_TRUE(fileExists("SUB\\INNER.TXT"));
  EXPECT_FALSE(fileExists(""));
  EXPECT_FALSE(fileExists("MISSING.TXT"));
  EXPECT_FALSE(fileExists("NODIR\\X.TXT"));
  EXPECT_FALSE(fileExists("SUB"));  // a directory is not a file
}
