/*
 * Lets the user mark part of one screen row with the keyboard and keeps its characters in a ring,
 * from which the latest text is later written into an edited field. grabText stays in its own key
 * loop until Enter or Esc, working from a snapshot of the screen taken at the start. On Enter with
 * a mark set it advances grabSlot and fills that slot, which stampText then reads.
 */
#include "ui/text_grab.h"

#include <string>

#include "ground/session.h"
#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "ui/screen.h"

PString<80> grabRing[kGrabSlots + 1];
std::uint8_t grabSlot = 0;

namespace {
// A marked cell shows its own colours moved by 18 (one step of foreground
// and of background), so the mark stands out on any colouring.
std::uint8_t highlightOf(std::uint8_t attr) {
  return static_cast<std::uint8_t>(attr >= 36 ? attr - 18 : attr + 18);
}
}  // namespace

void grabText(std::uint8_t key) {
  if (!keyBoundTo(key, "@GRABTEXT")) return;
  const int savedRow = platform::cursorRow(), savedColumn = platform::cursorColumn();
  int row = savedRow + 1, column = savedColumn + 1;
  ScreenImage copy;
  saveOrRestoreScreen(copy, true);
  const std::uint8_t markerAttr = static_cast<std::uint8_t>(makeBarAttr(1, 3) + 0x80);

  auto restoreCell = [&](int r, int c) { writeScreenCells(&copy.bytes[cellOffset(r, c)], cellOffset(r, c), 1); };
  auto highlightCell = [&](int r, int c) { fillAttr(1, r, c, highlightOf(copy.bytes[cellOffset(r, c) + 1])); };

  bool marking = false;
  int markStart = column;
  std::uint8_t ended = 0;
  while (!ended) {
    if (!marking) writeAt("\x12", row, column, markerAttr);
    const std::uint8_t c = readKeyWithClock();
    if (!marking) restoreCell(row, column);
    if (c == 0) {
      switch (readKeyWithClock()) {
        case platform::scan::home:
          if (!marking) column = 1;
          break;
        case platform::scan::end:
          if (marking)
            for (int at = markStart; at <= 80; ++at) highlightCell(row, at);
          column = 80;
          break;
        case platform::scan::up:
          if (!marking) row = row == 1 ? 25 : row - 1;
          break;
        case platform::scan::down:
          if (!marking) row = row == 25 ? 1 : row + 1;
          break;
        case platform::scan::left:
          // Restored first, so that a cell leaving the mark loses its highlight; at markStart the
          // column stays put and the cell is highlighted again.
          restoreCell(row, column);
          if (column > (marking ? markStart : 1)) --column;
          if (marking) highlightCell(row, column);
          break;
        case platform::scan::right:
          if (column < 80) ++column;
          if (marking) highlightCell(row, column);
          break;
        default:
          break;
      }
    } else if (c == ' ') {
      // Space starts a mark or, pressed again, drops it and restores the screen. Up and down do
      // nothing while marking, so a grab stays within one row of 80 characters.
      markStart = column;
      marking = !marking;
      if (marking)
        highlightCell(row, column);
      else
        saveOrRestoreScreen(copy, false);
    } else if (c == 13 || c == 27) {
      ended = c;
    }
  }
  platform::setCursorPosition(savedRow, savedColumn);
  saveOrRestoreScreen(copy, false);
  if (ended != 13 || !marking) return;
  grabSlot = static_cast<std::uint8_t>(grabSlot >= kGrabSlots ? 1 : grabSlot + 1);
  std::string text;
  // The characters come from the snapshot, both ends included: a mark from column 5 to 9 gives
  // five.
  for (int at = markStart; at <= column; ++at) text.push_back(static_cast<char>(copy.bytes[cellOffset(row, at)]));
  grabRing[grabSlot] = text;
}

bool stampText(PString<255>& text, std::uint8_t key, int position, int length) {
  if (!keyBoundTo(key, "@STAMPTEXT")) return false;
  const PString<80>& grab = grabRing[grabSlot <= kGrabSlots ? grabSlot : 0];
  // With position 3 and length 6, a grab of ABCDEFGH puts ABCD at positions 3 to 6. An empty grab
  // changes nothing, yet the result is still true.
  for (int p = position, i = 1; p <= length; ++p, ++i)
    if (static_cast<int>(grab.size()) >= i && p >= 1 && p <= static_cast<int>(text.capacity()))
      text[static_cast<std::size_t>(p - 1)] = grab[static_cast<std::size_t>(i - 1)];
  return true;
}

void resetGrabRing() {
  for (auto& slot : grabRing) slot.clear();
  grabSlot = 0;
}
