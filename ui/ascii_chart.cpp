/*
 * Pops up a chart of the 128 high characters at the right of the screen and lets the user pick one
 * with the arrow keys. asciiChart first checks that the key is bound to the chart, then saves the
 * cells it will cover, draws, reads keys until Enter or Esc, and puts the cells back. The
 * selection is held as a screen row and column, and codeAt turns that pair into the character
 * code.
 */
#include <string>

#include "ground/session.h"
#include "platform/dos/keyboard.h"
#include "ui/frames.h"
#include "ui/screen.h"
#include "ui/screen_tools.h"

namespace {
constexpr int kTop = 2, kBottom = 15, kLeft = 60, kRight = 79;
// Eight rows of sixteen cells. codeAt works from these screen positions, 62 + 16 * 3 + 18 = 128,
// so moving the grid means changing its 18 as well.
constexpr int kFirstRow = 3, kLastRow = 10, kFirstColumn = 62, kLastColumn = 77;

// The character a chart cell shows: row 3 holds 128..143, row 10 240..255.
std::uint8_t codeAt(int row, int column) { return static_cast<std::uint8_t>(column + 16 * row + 18); }
}  // namespace

// chosen is written only when Enter ends the chart; with an unbound key or Esc the result is false
// and chosen keeps its value.
bool asciiChart(std::uint8_t key, std::uint8_t& chosen) {
  if (!keyBoundTo(key, "@ASCIICHART")) return false;
  constexpr std::uint16_t kWidth = kRight - kLeft + 1;
  std::uint8_t covered[kBottom - kTop + 1][kWidth * 2];
  for (int row = kTop; row <= kBottom; ++row) readScreenCells(cellOffset(row, kLeft), covered[row - kTop], kWidth);

  const std::uint8_t normal = makeAttr(7, 0);
  const std::uint8_t bar = makeBarAttr(15, 3);
  const std::uint8_t current = makeAttr(1, 3);
  drawFrame(makeAttr(3, 0), kLeft, kTop, kRight, kBottom, frameSingle);
  writeCharsAt("\xC3" + std::string(18, '\xC4') + "\xB4", 11, kLeft);
  writeAt("Value:", 12, 62, normal);
  writeAt("Send : [Enter ]", 13, 62, makeAttr(15, 0));
  writeAt("Quit : [Escape]", 14, 62, makeAttr(15, 0));
  for (int row = kFirstRow; row <= kLastRow; ++row)
    for (int column = kFirstColumn; column <= kLastColumn; ++column) {
      const char c = static_cast<char>(codeAt(row, column));
      writeAt(std::string_view(&c, 1), row, column, normal);
    }

  int row = kFirstRow, column = kFirstColumn;
  // Changes attributes only, so the characters stay. A row going back to normal would cut a gap in
  // the column bar, hence the extra cell.
  auto paintRow = [&](int r, std::uint8_t attr) {
    fillAttr(kLastColumn - kFirstColumn + 1, r, kFirstColumn, attr);
    if (attr == normal) fillAttr(1, r, column, bar);  // where the column line crosses
  };
  auto paintColumn = [&](int c, std::uint8_t attr) {
    for (int r = kFirstRow; r <= kLastRow; ++r) fillAttr(1, r, c, attr);
    if (attr == normal) fillAttr(1, row, c, bar);
  };
  paintRow(row, bar);
  paintColumn(column, bar);

  std::uint8_t ended = 0;
  while (!ended) {
    writeAt(std::string(intToText(codeAt(row, column)).view()) + " ", 12, 69, makeAttr(14, 0));
    fillAttr(1, row, column, current);
    const std::uint8_t c = platform::readKey();
    if (c == 27 || c == 13) {
      ended = c;
    } else if (c == 0) {
      const std::uint8_t scan = platform::readKey();
      // The old row is repainted before row changes, because paintRow(row, normal) needs the
      // position being left.
      if (scan == platform::scan::up && row > kFirstRow) {
        paintRow(row, normal);
        paintRow(--row, bar);
      } else if (scan == platform::scan::down && row < kLastRow) {
        paintRow(row, normal);
        paintRow(++row, bar);
      } else if (scan == platform::scan::left && column > kFirstColumn) {
        paintColumn(column, normal);
        paintColumn(--column, bar);
      } else if (scan == platform::scan::right && column < kLastColumn) {
        paintColumn(column, normal);
        paintColumn(++column, bar);
      }
    }
  }
  for (int r = kTop; r <= kBottom; ++r) writeScreenCells(covered[r - kTop], cellOffset(r, kLeft), kWidth);
  if (ended == 27) return false;
  chosen = codeAt(row, column);
  return true;
}
