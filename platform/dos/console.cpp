/*
 * Turns a stream of bytes into character and attribute pairs in the text page, kept inside a
 * window. consoleWrite() sorts control bytes from drawable ones; drawCharacter() stores a cell,
 * moves the cursor and calls lineFeed() on a wrap, which scrolls on the last row. The window,
 * attribute and bell handler are shared by these functions, while the position lives only in the
 * page's hardware cursor. That cursor is absolute and 0-based, the window absolute and 1-based, so
 * conversions add or subtract 1.
 */
#include "platform/dos/console.h"

#include "platform/pc/text_page.h"
#include "platform/terminal/host_bell.h"

namespace platform {

namespace {
ConsoleWindow window;
std::uint8_t attribute = 0x07;
BellHandler bellHandler = ringHostBell;

// Each cell takes two bytes, character then attribute: on an 80-column page row 2, column 1 is at
// (80 + 0) * 2 = 160.
std::size_t cellOffset(int row, int column) {  // absolute, 1-based
  return static_cast<std::size_t>((row - 1) * kPageColumns + (column - 1)) * 2;
}

void blankCells(int row, int fromColumn, int toColumn) {
  if (fromColumn <= toColumn)
    fillPageCells(cellOffset(row, fromColumn), static_cast<std::size_t>(toColumn - fromColumn + 1), ' ', attribute);
}

void scrollWindowUp() {
  const std::size_t width = static_cast<std::size_t>(window.right - window.left + 1) * 2;
  if (width == kPageColumns * 2u) {
    // A window as wide as the page is one run of rows: one move.
    copyPageBytes(cellOffset(window.top, 1), cellOffset(window.top + 1, 1), (window.bottom - window.top) * width);
  } else {
    // Rows go from top to bottom so that each one is copied up before the next step overwrites it.
    for (int row = window.top; row < window.bottom; ++row)
      copyPageBytes(cellOffset(row, window.left), cellOffset(row + 1, window.left), width);
  }
  blankCells(window.bottom, window.left, window.right);
}

// Moves down one row; on the window's last row the window scrolls instead.
void lineFeed() {
  // With bottom = 25, cursor row 23 is the 24th row and may still move down; row 24 is the last
  // and scrolls.
  if (cursorRow() + 1 < window.bottom)
    setCursorPosition(cursorRow() + 1, cursorColumn());
  else
    scrollWindowUp();
}

// The common case of every stream: a character drawn at the cursor. The
// cursor is always on the page, so its cell is too.
void drawCharacter(std::uint8_t byte) {
  const int row = cursorRow(), column = cursorColumn();
  std::uint8_t* cell = textPage + static_cast<std::size_t>(row * kPageColumns + column) * 2;
  cell[0] = byte;
  cell[1] = attribute;
  // With right = 80, column 78 steps to 79, but 79 is the last cell, so the cursor wraps at once
  // rather than waiting for the next character.
  if (column + 1 < window.right) {
    setCursorPosition(row, column + 1);
  } else {
    setCursorPosition(row, window.left - 1);
    lineFeed();
  }
}
}  // namespace

void consoleSetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kPageColumns || bottom > kPageRows || left > right || top > bottom) return;
  window = {left, top, right, bottom};
  setCursorPosition(top - 1, left - 1);
}
ConsoleWindow consoleWindow() { return window; }

void consoleSetAttr(std::uint8_t attr) { attribute = attr; }
std::uint8_t consoleAttr() { return attribute; }

void consoleGotoXY(int column, int row) {
  const int absColumn = window.left + column - 1;
  const int absRow = window.top + row - 1;
  // The far edges are tested on absolute positions: in a window from column 10 to 20, column 11
  // maps to 20 and is accepted, 12 is ignored.
  if (column < 1 || row < 1 || absColumn > window.right || absRow > window.bottom) return;
  setCursorPosition(absRow - 1, absColumn - 1);
}
// In a window with left = 10, hardware column 9 gives 9 + 1 - 10 + 1 = 1.
int consoleWhereX() { return cursorColumn() + 1 - window.left + 1; }
int consoleWhereY() { return cursorRow() + 1 - window.top + 1; }

void consoleWrite(std::uint8_t byte) {
  if (byte > 13) [[likely]] {
    drawCharacter(byte);
    return;
  }
  switch (byte) {
    case 7:
      // A null handler makes the bell silent.
      if (bellHandler) bellHandler();
      return;
    case 8:
      // Backspace only moves the cursor: the character stays, and at the left edge nothing
      // happens.
      if (cursorColumn() + 1 > window.left) setCursorPosition(cursorRow(), cursorColumn() - 1);
      return;
    case 13:
      setCursorPosition(cursorRow(), window.left - 1);
      return;
    case 10:
      lineFeed();
      return;
    default:
      // The other low codes, such as 0 or 9, are drawn as cells; a tab is not expanded.
      drawCharacter(byte);
  }
}

void consoleWrite(std::string_view text) {
  for (char c : text) consoleWrite(static_cast<std::uint8_t>(c));
}

void consoleClearWindow() {
  for (int row = window.top; row <= window.bottom; ++row) blankCells(row, window.left, window.right);
  setCursorPosition(window.top - 1, window.left - 1);
}

void consoleClearToEndOfLine() { blankCells(cursorRow() + 1, cursorColumn() + 1, window.right); }

void consoleSetBellHandler(BellHandler handler) { bellHandler = handler; }

// Resets the state only; the text already on the page stays.
void resetConsole() {
  window = {};
  attribute = 0x07;
  bellHandler = ringHostBell;
  setCursorPosition(0, 0);
}

}  // namespace platform
