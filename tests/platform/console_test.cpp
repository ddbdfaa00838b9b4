#include "platform/dos/console.h"

#include "platform/pc/text_page.h"
#include "platform/terminal/host_bell.h"
#include "tests/support/headless.h"

using ConsoleTest = HeadlessTest;

TEST_F(ConsoleTest, WritesWrapAtTheWindowEdgeAndScrollOnTheLastRow) {
  platform::consoleSetWindow(1, 1, 80, 24);
  platform::consoleSetAttr(0x1E);
  platform::consoleGotoXY(80, 24);
  platform::consoleWrite('A');  // the last cell: wraps to a new row, scrolling
  EXPECT_EQ(charAt(23, 80), 'A');
  EXPECT_EQ(attrAt(23, 80), 0x1E);
  EXPECT_EQ(platform::consoleWhereX(), 1);
  EXPECT_EQ(platform::consoleWhereY(), 24);
  EXPECT_EQ(rowText(24), std::string(80, ' '));
  EXPECT_EQ(attrAt(24, 1), 0x1E);  // the new row is blank in the current attribute
  EXPECT_EQ(rowText(25), std::string(80, ' '));  // outside the window: untouched
  EXPECT_EQ(attrAt(25, 1), 0x07);
}

TEST_F(ConsoleTest, ControlBytesMoveTheCursorAsATeletype) {
  platform::consoleWrite("abc");
  platform::consoleWrite(8);
  EXPECT_EQ(platform::consoleWhereX(), 3);
  platform::consoleWrite(13);
  EXPECT_EQ(platform::consoleWhereX(), 1);
  platform::consoleWrite(8);  // not past column 1
  EXPECT_EQ(platform::consoleWhereX(), 1);
  platform::consoleWrite(10);
  EXPECT_EQ(platform::consoleWhereY(), 2);
  EXPECT_EQ(platform::consoleWhereX(), 1);
  platform::takePendingBells();
  platform::consoleWrite(7);
  EXPECT_EQ(platform::takePendingBells(), 1);
  EXPECT_EQ(rowText(1).substr(0, 4), "abc ");
}

TEST_F(ConsoleTest, MovesOutsideTheWindowAreIgnored) {
  platform::consoleSetWindow(10, 5, 20, 8);
  platform::consoleGotoXY(3, 2);
  EXPECT_EQ(platform::cursorRow(), 5);
  EXPECT_EQ(platform::cursorColumn(), 11);
  for (auto [x, y] : {std::pair{12, 1}, {1, 5}, {0, 1}, {1, 0}}) {
    platform::consoleGotoXY(x, y);
    EXPECT_EQ(platform::consoleWhereX(), 3);
    EXPECT_EQ(platform::consoleWhereY(), 2);
  }
}

TEST_F(ConsoleTest, ClearingFillsOnlyTheWindow) {
  platform::consoleSetWindow(1, 1, 80, 24);
  platform::consoleWrite("hello");
  platform::consoleSetAttr(0x47);
  platform::consoleClearWindow();
  EXPECT_EQ(platform::consoleWhereX(), 1);
  EXPECT_EQ(platform::consoleWhereY(), 1);
  EXPECT_EQ(rowText(1), std::string(80, ' '));
  EXPECT_EQ(attrAt(24, 80), 0x47);
  EXPECT_EQ(attrAt(25, 1), 0x07);
  platform::consoleGotoXY(5, 3);
  platform::consoleSetAttr(0x12);
  platform::consoleClearToEndOfLine();
  EXPECT_EQ(attrAt(3, 4), 0x47);
  EXPECT_EQ(attrAt(3, 5), 0x12);
  EXPECT_EQ(attrAt(3, 80), 0x12);
  EXPECT_EQ(platform::consoleWhereX(), 5);
}
