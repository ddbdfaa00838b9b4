// The operator's screen in host mode: a title row, the status row, the
// conversation as the caller sees it (rows 3 to 23), the facts and the keys.
#include <array>
#include <cstdio>
#include <string>

#include "overlay/host/host_mode.h"
#include "platform/dos/clock.h"
#include "ui/screen.h"

namespace {
// Keeps the text pane in memory and copies it to the screen, so the whole picture can be painted
// again after something else has drawn over it. Text enters through paneWrite or paneNote, which
// place cells with putCell and newPaneLine and then show the rows they touched, or the full pane
// after a scroll. The title and status strings are kept in the same way, while the facts and keys
// rows are worked out afresh at each drawing. drawHostScreen starts with an empty pane;
// redrawHostScreen repaints what is there.
constexpr int kPaneTop = 3, kPaneRows = 21, kWidth = 80;

std::uint8_t titleAttr() { return makeAttr(15, 1); }
std::uint8_t statusAttr() { return makeAttr(0, 3); }
std::uint8_t factsAttr() { return makeAttr(11, 1); }
std::uint8_t keysAttr() { return makeAttr(0, 7); }

std::uint8_t voiceAttr(Voice voice) {
  switch (voice) {
    case Voice::caller: return makeAttr(11, 0);
    case Voice::operatorChat: return makeAttr(14, 0);
    case Voice::host: break;
  }
  return makeAttr(7, 0);
}

// The pane's cells (character, attribute) and where the next one goes.
std::array<std::array<std::uint8_t, kWidth * 2>, kPaneRows> pane;
// paneRow stays within 0 to 20. paneColumn may reach 80, one past the last cell: the row is then
// full and the next character wraps first.
int paneRow = 0, paneColumn = 0;
std::string title, status;

void showPaneRow(int row) {
  // Pane row 0 lands on screen row 3 and pane row 20 on row 23.
  writeScreenCells(pane[static_cast<std::size_t>(row)].data(), cellOffset(kPaneTop + row, 1), kWidth);
}
void showPane() {
  for (int row = 0; row < kPaneRows; ++row) showPaneRow(row);
}
void clearPaneRow(int row) {
  auto& cells = pane[static_cast<std::size_t>(row)];
  for (int i = 0; i < kWidth; ++i) {
    cells[static_cast<std::size_t>(2 * i)] = ' ';
    cells[static_cast<std::size_t>(2 * i + 1)] = voiceAttr(Voice::host);
  }
}
// True when the pane scrolled (every row must be shown again).
bool newPaneLine() {
  paneColumn = 0;
  if (paneRow + 1 < kPaneRows) {
    // The row entered here is not cleared; it is still blank from drawHostScreen.
    ++paneRow;
    return false;
  }
  // Going from the top down, each row is read before it is overwritten. paneRow stays on the last
  // row, which is blanked next.
  for (int row = 0; row + 1 < kPaneRows; ++row) pane[static_cast<std::size_t>(row)] = pane[static_cast<std::size_t>(row + 1)];
  clearPaneRow(kPaneRows - 1);
  return true;
}
bool putCell(std::uint8_t c, std::uint8_t attr) {
  // The wrap waits for the next character, so a line of exactly 80 characters followed by a
  // newline takes one row and leaves no blank one below.
  const bool scrolled = paneColumn >= kWidth && newPaneLine();
  auto& cells = pane[static_cast<std::size_t>(paneRow)];
  cells[static_cast<std::size_t>(2 * paneColumn)] = c;
  cells[static_cast<std::size_t>(2 * paneColumn + 1)] = attr;
  ++paneColumn;
  return scrolled;
}

std::string padded(std::string text) {
  // Cuts longer text to 80 and fills shorter text with blanks, which also wipes what the row
  // showed before.
  text.resize(kWidth, ' ');
  return text;
}

std::string clockText(std::uint64_t ms) {
  const std::uint64_t s = ms / 1000;
  char text[16];
  // Hours wrap at 100, so each part has two digits and the text fits: 3,725,000 ms is 3725 s and
  // gives 01:02:05.
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(s / 3600 % 100),
                static_cast<unsigned>(s / 60 % 60), static_cast<unsigned>(s % 60));
  return text;
}
}  // namespace

void drawHostScreen(std::string_view where) {
  title = " Telvor host mode";
  if (!where.empty()) title.append(" - ").append(where);
  writeAt(padded(title), 1, 1, titleAttr());
  setHostStatus("");
  for (int row = 0; row < kPaneRows; ++row) clearPaneRow(row);
  paneRow = paneColumn = 0;
  showPane();
  showHostFacts();
}

void setHostStatus(std::string_view text) {
  status.clear();
  status.push_back(' ');
  status.append(text);
  writeAt(padded(status), 2, 1, statusAttr());
}

void redrawHostScreen() {
  writeAt(padded(title), 1, 1, titleAttr());
  writeAt(padded(status), 2, 1, statusAttr());
  showPane();
  showHostFacts();
}

void showCallStatus() {
  // With no call up, the status row keeps its last text.
  if (!hostCall.up) return;
  std::string line = hostCall.user.empty() ? std::string("On line: a caller") : "On line: " + hostCall.user;
  line.append("  ").append(clockText(platform::monotonicMs() - hostCall.startMs));
  if (!hostCall.activity.empty()) line.append("  ").append(hostCall.activity);
  setHostStatus(line);
}

void showHostFacts() {
  const int messages = hostMessageCount();
  const int users = hostUserCount();
  std::string facts = " Messages from callers: " + std::to_string(messages) + "   Users: " + std::to_string(users);
  if (users == 0) facts.append("  (Alt-U adds one; no call is answered without)");
  writeAt(padded(facts), 24, 1, factsAttr());
  const char* keys = hostCall.up ? " Alt-C chat  Alt-H hang up  Esc hang up and leave host mode"
                                 : " Alt-U users  Alt-R messages  Esc leave host mode";
  writeAt(padded(keys), 25, 1, keysAttr());
}

void paneWrite(std::string_view text, Voice voice) {
  const std::uint8_t attr = voiceAttr(voice);
  const int firstRow = paneRow;
  bool scrolled = false;
  for (const char ch : text) {
    const auto c = static_cast<std::uint8_t>(ch);
    if (c == '\r') {
      paneColumn = 0;
    } else if (c == '\n') {
      // newPaneLine stands first in the "or": the other way round, an earlier scroll would skip
      // the call and lose the line break.
      scrolled = newPaneLine() || scrolled;
    } else if (c == 8) {
      // Backspace stops at the left edge and does not climb to the row above. On a full row it
      // goes from column 80 to 79 and blanks the last cell.
      if (paneColumn > 0) {
        --paneColumn;
        pane[static_cast<std::size_t>(paneRow)][static_cast<std::size_t>(2 * paneColumn)] = ' ';
      }
    } else if (c != 7) {  // the caller's bell is not the operator's
      scrolled = putCell(c, attr) || scrolled;
    }
  }
  if (scrolled) {
    showPane();
  } else {
    // Without a scroll, only the rows from the starting one to the current one can have changed.
    for (int row = firstRow; row <= paneRow; ++row) showPaneRow(row);
  }
}

void paneNote(std::string_view text) {
  std::string line;
  if (paneColumn > 0) line += '\n';
  // Three characters of "-- " and at most 77 of text fill one row exactly; the newline then moves
  // down just once.
  line.append("-- ").append(text.substr(0, kWidth - 3));
  line += '\n';
  // A note of host mode's own, in its own colour.
  const std::uint8_t attr = makeAttr(10, 0);
  bool scrolled = false;
  const int firstRow = paneRow;
  for (const char ch : line) {
    if (ch == '\n') scrolled = newPaneLine() || scrolled;
    else scrolled = putCell(static_cast<std::uint8_t>(ch), attr) || scrolled;
  }
  if (scrolled) {
    showPane();
  } else {
    for (int row = firstRow; row <= paneRow; ++row) showPaneRow(row);
  }
}
