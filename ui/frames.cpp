/*
 * Draws framed boxes and vertical lines in text mode, and shows a two-line message box that
 * restores what it covered. drawFrame writes the whole rectangle row by row, interior included, so
 * it also clears the area. messageBox is openMessageBox, a delay of messageDelay milliseconds and
 * closeMessageBox in one call; a caller that needs the box for longer uses the two halves and
 * keeps the cover between them.
 */
#include "ui/frames.h"

#include <string>

#include "platform/dos/clock.h"
#include "ui/screen.h"

std::uint16_t messageDelay = 1500;

namespace {
struct BorderSet {
  char topLeft, horizontal, topRight, vertical, bottomLeft, bottomRight;
};
// Code page 437 box drawing, by style number 1..5.
constexpr BorderSet kBorders[] = {
    {'\xDA', '\xC4', '\xBF', '\xB3', '\xC0', '\xD9'},  // single
    {'\xD5', '\xCD', '\xB8', '\xB3', '\xD4', '\xBE'},  // double horizontal
    {'\xD6', '\xC4', '\xB7', '\xBA', '\xD3', '\xBD'},  // double vertical
    {'\xC9', '\xCD', '\xBB', '\xBA', '\xC8', '\xBC'},  // double
    {' ', ' ', ' ', ' ', ' ', ' '},                    // blank
};

// Blue, light blue, cyan, light cyan, visited back and forth.
constexpr std::uint8_t kCycleColours[4] = {1, 9, 3, 11};

struct Bouncer {
  int index;  // 1..4
  int step = 1;
  // Returns the current colour, then moves on, turning at either end without repeating it: from
  // index 1 the colours run 1, 9, 3, 11, 3, 9, 1.
  std::uint8_t next() {
    const std::uint8_t colour = kCycleColours[index - 1];
    if (index == 4) step = -1;
    if (index == 1) step = 1;
    index += step;
    return colour;
  }
};

std::string frameRow(char first, char middle, char last, int width) {
  std::string row(1, first);
  if (width > 2) row.append(static_cast<std::size_t>(width - 2), middle);
  row.push_back(last);
  return row;
}
}  // namespace

void drawFrame(std::uint8_t attr, int left, int top, int right, int bottom, std::uint8_t style) {
  // A style outside 1 to 5 gets the single border rather than reading past the table.
  const BorderSet& b = kBorders[(style >= 1 && style <= 5 ? style : 1) - 1];
  const int width = right - left + 1;
  writeAt(frameRow(b.topLeft, b.horizontal, b.topRight, width), top, left, attr);
  for (int row = top + 1; row <= bottom - 1; ++row) writeAt(frameRow(b.vertical, ' ', b.vertical, width), row, left, attr);
  writeAt(frameRow(b.bottomLeft, b.horizontal, b.bottomRight, width), bottom, left, attr);
  // The colours must go on after the rows are written, since writeAt has just set their attributes
  // to 0.
  if (attr != 0) return;
  Bouncer across{1};
  for (int column = left; column <= right; ++column) {
    const std::uint8_t colour = across.next();
    fillAttr(1, top, column, colour);
    fillAttr(1, bottom, column, colour);
  }
  // Starts at the second colour because the top left corner already has the first.
  Bouncer down{2};
  for (int row = top + 1; row <= bottom - 1; ++row) {
    const std::uint8_t colour = down.next();
    fillAttr(1, row, left, colour);
    fillAttr(1, row, right, colour);
  }
}

void verticalLine(std::uint8_t attr, int column, int firstRow, int lastRow, char character) {
  for (int row = firstRow; row <= lastRow; ++row) writeAt(std::string_view(&character, 1), row, column, attr);
}

namespace {
// Must match the size of MessageBoxCover::cells, which has two bytes per cell. Thirteen full rows
// reach down to the box's bottom edge in row 13.
constexpr std::uint16_t kCoveredCells = 13 * 80;
}  // namespace

void openMessageBox(std::string_view line1, std::string_view line2, MessageBoxCover& covered) {
  readScreenCells(0, covered.cells, kCoveredCells);

  drawFrame(makeAttr(11, 3), 23, 10, 57, 13, frameSingle);
  const std::uint8_t shade = makeAttr(8, 3);
  // Darkens the bottom and right edges to give the box a raised look.
  fillAttr(34, 13, 24, shade);
  fillAttr(1, 11, 57, shade);
  fillAttr(1, 12, 57, shade);
  writeAt(" Message ", 10, 36, makeAttr(15, 3));
  int row = 11;
  // Centred on the 31 columns from 25, as the box was laid out; a longer
  // line takes the blank columns beside them and is cut there, before the
  // frame.
  for (std::string_view line : {line1.substr(0, kMessageLineWidth), line2.substr(0, kMessageLineWidth)}) {
    const int excess = 31 - static_cast<int>(line.size());
    // A 20-character line has excess 11 and starts at column 30. A 33-character line has excess -2
    // and starts at 24, ending at 56 just inside the frame.
    const int column = 25 + (excess >= 0 ? excess / 2 : -((-excess + 1) / 2));  // floor
    writeAt(line, row++, column, makeAttr(9, 3));
  }
}

// Anything drawn in rows 1 to 13 while the box was open is overwritten here.
void closeMessageBox(const MessageBoxCover& covered) { writeScreenCells(covered.cells, 0, kCoveredCells); }

void messageBox(std::string_view line1, std::string_view line2) {
  MessageBoxCover covered;
  openMessageBox(line1, line2, covered);
  platform::delayMs(messageDelay);
  closeMessageBox(covered);
}

void resetFrameSettings() { messageDelay = 1500; }

void notAvailableYet(std::string_view function) {
  messageBox(std::string(function) + ":", "not available yet in this version");
}
