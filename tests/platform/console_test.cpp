/*
 * Drives the text console through its window, cursor and attribute calls, then inspects the 80 by
 * 25 page cell by cell. Console coordinates count from 1 inside the current window, while the
 * checks on rows and attributes use page positions counted from 1. Most expectations come in
 * pairs: what changed inside the window, and what stayed as it was outside it.
 */
#include "platform/dos/console.h"

#include <string>
#include <vector>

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
  // Taking the pending bells resets the count, so the check below sees just the one rung by byte
  // 7.
  platform::takePendingBells();
  platform::consoleWrite(7);
  EXPECT_EQ(platform::takePendingBells(), 1);
  // Backspace only moves the cursor: the c it stepped back onto is still on the page.
  EXPECT_EQ(rowText(1).substr(0, 4), "abc ");
}

TEST_F(ConsoleTest, MovesOutsideTheWindowAreIgnored) {
  platform::consoleSetWindow(10, 5, 20, 8);
  platform::consoleGotoXY(3, 2);
  // Window position (3, 2) is page column 10 + 3 - 1 = 12 and row 5 + 2 - 1 = 6; these two calls
  // count from 0, hence 11 and 5.
  EXPECT_EQ(platform::cursorRow(), 5);
  EXPECT_EQ(platform::cursorColumn(), 11);
  // The window is 11 columns by 4 rows, so 12 and 5 are each one past the edge, and 0 is one
  // before it. A refused move leaves both coordinates alone, even when one of them was valid.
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
  // Clears from the cursor's own column to the window edge in the current attribute, without
  // moving the cursor.
  platform::consoleClearToEndOfLine();
  EXPECT_EQ(attrAt(3, 4), 0x47);
  EXPECT_EQ(attrAt(3, 5), 0x12);
  EXPECT_EQ(attrAt(3, 80), 0x12);
  EXPECT_EQ(platform::consoleWhereX(), 5);
}

// Whole-width windows scroll as one block, narrower ones row by row: either
// way only the window's own cells move.
TEST_F(ConsoleTest, ScrollingMovesOnlyTheWindowsCells) {
  const struct {
    int left, top, right, bottom;
  } windows[] = {{1, 1, 80, 24}, {1, 3, 80, 7}, {10, 5, 20, 8}, {1, 2, 79, 25}, {5, 9, 5, 9}};
  for (const auto& w : windows) {
    // A different character in every cell of the page, attribute 07h.
    for (int i = 0; i < 2000; ++i) platform::textPage[2 * i] = static_cast<std::uint8_t>('!' + i % 90);
    // The fill repeats every 90 characters over rows of 80, so neighbouring rows differ in every
    // column and a wrong shift shows up.
    std::vector<std::string> before;
    for (int row = 1; row <= 25; ++row) before.push_back(rowText(row));
    platform::consoleSetWindow(w.left, w.top, w.right, w.bottom);
    platform::consoleSetAttr(0x5A);
    platform::consoleGotoXY(1, w.bottom - w.top + 1);
    platform::consoleWrite(10);
    for (int row = 1; row <= 25; ++row) {
      // The vector counts from 0, so before[row] is the row below. For window 10,5-20,8 the width
      // is 11: rows 5 to 7 take columns 10 to 20 from rows 6 to 8, and row 8 gets 11 blanks. The
      // one-cell window 5,9-5,9 has no row to move and is just blanked.
      std::string want = before[static_cast<std::size_t>(row - 1)];
      const std::size_t width = static_cast<std::size_t>(w.right - w.left + 1);
      if (row >= w.top && row < w.bottom)
        want.replace(static_cast<std::size_t>(w.left - 1), width, before[static_cast<std::size_t>(row)], w.left - 1, width);
      else if (row == w.bottom)
        want.replace(static_cast<std::size_t>(w.left - 1), width, width, ' ');
      EXPECT_EQ(rowText(row), want) << "window " << w.left << "," << w.top << "-" << w.right << "," << w.bottom
                                    << " row " << row;
      for (int column = 1; column <= 80; ++column) {
        const bool blanked = row == w.bottom && column >= w.left && column <= w.right;
        ASSERT_EQ(attrAt(row, column), blanked ? 0x5A : 0x07) << row << "," << column;
      }
    }
    EXPECT_EQ(platform::consoleWhereY(), w.bottom - w.top + 1);
    // The fill writes character bytes only, so the 5Ah attributes left by this window must be
    // reset before the next pass expects 07h.
    platform::resetTextPage();
  }
}
