/*
 * Writes characters and attributes straight into the 80 by 25 text page, two bytes a cell, and
 * sets the cursor shape and console colours. Text positions become byte offsets in offsetOf and
 * reach the page through pokeAt, while saved cells are copied by offset or as a whole image. The
 * attribute helpers share colourDisplay: when it is false they ignore the requested colours and
 * use 07h for text or 70h for bars. Page writes leave the console cursor alone; writeColoured goes
 * through the console instead.
 */
#include "ui/screen.h"

#include <cstring>

#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/pc/text_page.h"

std::uint16_t videoSegment = 0xB800;
bool colourDisplay = true;
std::uint8_t retraceWait = 0;
std::uint8_t clockShown = 0;
std::uint8_t clockRow = 1, clockColumn = 69, clockAttr = 0x07;
ScreenImage screenSaveBuffer;

namespace {
// Offsets are signed while we compute them: a cell before the page (column 0,
// row 0) is as much outside it as one past row 25, and neither is stored.
long offsetOf(int row, int column) { return (static_cast<long>(row) - 1) * 160 + (static_cast<long>(column) - 1) * 2; }

void pokeAt(long offset, std::uint8_t value) {
  if (offset >= 0) platform::pokePage(static_cast<std::size_t>(offset), value);
}

// Offsets run on linearly, so text passing column 80 continues in column 1 of the next row.
void writeCells(std::string_view text, int row, int column, std::uint8_t attr) {
  long at = offsetOf(row, column);
  for (char c : text) {
    pokeAt(at, static_cast<std::uint8_t>(c));
    pokeAt(at + 1, attr);
    at += 2;
  }
}

std::string_view cut80(std::string_view text) { return text.substr(0, 80); }
}  // namespace

// Fore 14 on back 1 gives 14 + 1 * 16 = 30, that is 1Eh.
std::uint8_t makeAttr(std::uint8_t fore, std::uint8_t back) {
  if (!colourDisplay) return 0x07;
  return static_cast<std::uint8_t>(fore + back * 16);
}

std::uint8_t makeBarAttr(std::uint8_t fore, std::uint8_t back) {
  if (!colourDisplay) return 0x70;
  return makeAttr(fore, back);
}

void writeAt(std::string_view text, int row, int column, std::uint8_t attr) { writeCells(cut80(text), row, column, attr); }

void writeStringAt(std::string_view text, int row, int column, std::uint8_t attr) {
  writeCells(text.substr(0, 255), row, column, attr);
}

void writeCharsAt(std::string_view text, int row, int column) {
  long at = offsetOf(row, column);
  for (char c : cut80(text)) {
    pokeAt(at, static_cast<std::uint8_t>(c));
    at += 2;
  }
}

// Starts one byte into the cell and steps by two, so the characters stay and just their attributes
// change.
void fillAttr(std::uint16_t count, int row, int column, std::uint8_t attr) {
  long at = offsetOf(row, column) + 1;
  for (std::uint16_t i = 0; i < count; ++i, at += 2) pokeAt(at, attr);
}

void readScreenCells(std::size_t offset, std::uint8_t* into, std::uint16_t count) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(count) * 2; ++i) into[i] = platform::peekPage(offset + i);
}

void writeScreenCells(const std::uint8_t* from, std::size_t offset, std::uint16_t count) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(count) * 2; ++i) platform::pokePage(offset + i, from[i]);
}

void saveOrRestoreScreen(ScreenImage& image, bool save) {
  if (save)
    std::memcpy(image.bytes, platform::textPage, kScreenImageBytes);
  else
    std::memcpy(platform::textPage, image.bytes, kScreenImageBytes);
}

void showCursor(bool visible) {
  // Bits 6-5 of the start scan line are the 6845 CRTC's cursor mode; 01b is
  // "no cursor", the other values make it blink at various rates.
  const std::uint16_t shape = platform::cursorShape();
  // Cursor shape 0607h becomes 2607h when hidden and 0607h again when shown; the end line passes
  // through unchanged.
  std::uint8_t start = static_cast<std::uint8_t>(shape >> 8);
  const std::uint8_t end = static_cast<std::uint8_t>(shape & 0xFF);
  if (visible)
    start = static_cast<std::uint8_t>(start & ~0x20);
  else
    start = static_cast<std::uint8_t>((start | 0x20) & ~0x40);
  platform::setCursorShape(static_cast<std::uint16_t>(start << 8 | end));
}

void setTextColours(std::uint8_t fore, std::uint8_t back) {
  if (!colourDisplay) {
    platform::consoleSetAttr(0x07);
    return;
  }
  int f = fore;
  const int b = back % 16;
  // A bright background can only be had through the blink bit, which the
  // display is set to read as "bright background".
  if (b > 7) f += 16;
  // Fore 14 on back 9: f becomes 30, so attr is 14 + 16 * 1 = 30, and the 80h added for the bright
  // background makes it 158, or 9Eh.
  int attr = f % 16 + 16 * (b % 8);
  if (f >= 16) attr += 0x80;
  platform::consoleSetAttr(static_cast<std::uint8_t>(attr));
}

void setReverseColours(std::uint8_t fore, std::uint8_t back) {
  if (!colourDisplay) {
    platform::consoleSetAttr(0x70);
    return;
  }
  setTextColours(fore, back);
}

void restoreTerminalColours() { setTextColours(termForeground, termBackground); }

// Byte 06h or 02h followed by a letter sets the foreground or background and prints nothing.
// Without a letter after it, as at the end of the text, it is written like other characters. The
// last colours set stay in effect after the return.
void writeColoured(int column, int row, std::string_view text) {
  platform::consoleGotoXY(column, row);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t c = static_cast<std::uint8_t>(text[i]);
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    const bool letterFollows = (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z');
    if ((c == 0x06 || c == 0x02) && letterFollows) {
      // Clearing bit 5 folds the case, so c and C both give 2. Q gives 16, which as a foreground
      // is colour 0 with blink.
      const int colour = (next & ~0x20) - 'A';
      std::uint8_t attr = platform::consoleAttr();
      if (c == 0x06)  // foreground; 16 and above carry the blink bit
        attr = static_cast<std::uint8_t>((attr & 0x70) | (colour & 0x0F) | (colour > 15 ? 0x80 : 0));
      else
        attr = static_cast<std::uint8_t>((attr & 0x8F) | ((colour & 0x07) << 4));
      platform::consoleSetAttr(attr);
      ++i;
      continue;
    }
    platform::consoleWrite(c);
  }
}

void resetDisplaySettings() {
  videoSegment = 0xB800;
  colourDisplay = true;
  retraceWait = 0;
  clockShown = 0;
  clockRow = 1;
  clockColumn = 69;
  clockAttr = 0x07;
  std::memset(screenSaveBuffer.bytes, 0, kScreenImageBytes);
}
