// Entry 16: the text search. The text is asked for on the bottom row (Esc
// cancels) and found in any letter case. On the terminal screen the hits
// are marked until a key is pressed, then the screen is as it was, so that
// no mark reaches the scroll-back with the lines. In the scroll-back viewer
// the search goes on through the whole ring, as "/" does in a pager: from
// the line after the window's top (after the last find, for the same text
// again) towards the newest line, then from the oldest; the window moves to
// the line found and the hits on it stay marked for the viewer to keep.
// Called with 1 (the viewer's "n"), the last text is searched again
// without asking.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "capture/scrollback.h"
#include "capture/scrollback_viewer.h"
#include "ground/session.h"
#include "overlay/entries.h"
#include "platform/pc/text_page.h"
#include "ui/field_editor.h"
#include "ui/frames.h"
#include "ui/screen.h"

namespace {

constexpr int kPromptRow = 25;
constexpr int kLongestText = 60;
// Lines read from the ring at a time.
constexpr std::int32_t kChunkLines = 50;

PString<255> lastText;
// The line of the last find in the viewer, 0 for none.
std::int32_t lastFound = 0;

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string foldedText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = folded(c);
  return out;
}

// The columns (1-based) where the text starts on one row of 80 cells,
// overlapping hits included.
std::vector<int> hitsOnRow(const std::uint8_t* cells, const std::string& text) {
  std::vector<int> hits;
  if (text.empty() || text.size() > 80) return hits;
  std::string row(80, ' ');
  for (std::size_t i = 0; i < 80; ++i) row[i] = folded(static_cast<char>(cells[i * 2]));
  for (std::size_t at = row.find(text); at != std::string::npos; at = row.find(text, at + 1))
    hits.push_back(static_cast<int>(at) + 1);
  return hits;
}

// Marks every hit on rows 1 to lastRow; the number of hits.
int markHits(const std::string& text, int lastRow) {
  const std::uint8_t mark = makeBarAttr(0, 3);
  int count = 0;
  for (int row = 1; row <= lastRow; ++row) {
    std::uint8_t cells[160];
    readScreenCells(cellOffset(row, 1), cells, 80);
    for (const int column : hitsOnRow(cells, text)) {
      const int length = std::min<int>(static_cast<int>(text.size()), 81 - column);
      fillAttr(static_cast<std::uint16_t>(length), row, column, mark);
      ++count;
    }
  }
  return count;
}

// The text asked for on the bottom row, which is put back afterwards with
// the cursor; false when the user cancelled or left it empty.
bool askText(PString<255>& text, bool inViewer) {
  ScreenImage saved;
  saveOrRestoreScreen(saved, true);
  const int cursorRow = platform::cursorRow(), cursorColumn = platform::cursorColumn();
  const bool cursorWasHidden = platform::cursorHidden();
  const bool options[] = {allowLetters, allowEditKeys, allowControls, allowDigits,
                          allowHighChars, forceUpperCase, allowPunctuation};
  // Any character the screen can show can be looked for.
  setFieldOptions(1, 1, 0, 1, 1, 0, 1);

  const std::uint8_t bar = makeAttr(15, 1);
  const std::string_view label = inViewer ? " Find (any case, n: next): " : " Find on screen (any case): ";
  writeAt(spaces(80).view(), kPromptRow, 1, bar);
  writeAt(label, kPromptRow, 1, bar);
  const int column = static_cast<int>(label.size()) + 1;
  const int width = 80 - column;
  int cursor = 0;
  std::uint8_t how = 0;
  while (how != fieldEnter && how != fieldEscape)
    how = editField(makeAttr(0, 3), column, kPromptRow, text, kLongestText, width, cursor);

  setFieldOptions(options[0], options[1], options[2], options[3], options[4], options[5], options[6]);
  saveOrRestoreScreen(saved, false);
  platform::setCursorPosition(cursorRow, cursorColumn);
  showCursor(!cursorWasHidden);
  return how == fieldEnter && !text.empty();
}

std::string quoted(std::string_view text) { return std::string(1, '"').append(text).append(1, '"'); }

// On the terminal screen: the hits marked until a key is pressed.
std::int16_t searchScreen(const std::string& text) {
  const int lastRow = std::clamp<int>(terminalRows, 1, 25);
  ScreenImage before;
  saveOrRestoreScreen(before, true);
  const int hits = markHits(text, lastRow);
  if (hits == 0) {
    messageBox("Not found", quoted(lastText.view()));
    return 0;
  }
  if (lastRow < kPromptRow) {
    std::string hint = std::string(1, ' ').append(std::to_string(hits)).append(hits == 1 ? " hit" : " hits");
    hint.append(" (any case); a key goes back");
    hint.resize(80, ' ');
    writeAt(hint, kPromptRow, 1, makeAttr(15, 1));
  }
  if (readKeyWithClock() == 0) readKeyWithClock();
  saveOrRestoreScreen(before, false);
  return static_cast<std::int16_t>(std::min(hits, 32767));
}

// The first line from `start` on, round the ring, that holds the text; 0
// when none does.
std::int32_t findInRing(const std::string& text, std::int32_t start) {
  const std::int32_t lines = viewerLineCount();
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kChunkLines) * kScrollRecordBytes);
  std::int32_t line = (start - 1) % lines + 1;
  for (std::int32_t left = lines; left > 0;) {
    const std::int32_t count = std::min({kChunkLines, lines - line + 1, left});
    readViewerLines(line, count, chunk.data());
    for (std::int32_t i = 0; i < count; ++i)
      if (!hitsOnRow(&chunk[static_cast<std::size_t>(i) * kScrollRecordBytes], text).empty()) return line + i;
    left -= count;
    line = line + count > lines ? 1 : line + count;
  }
  return 0;
}

std::int16_t searchViewer(const std::string& text, bool sameText) {
  const std::int32_t top = viewerTopLine(), rows = viewerRowsShown();
  const bool foundOnScreen = sameText && lastFound >= top && lastFound < top + rows;
  const std::int32_t lines = viewerLineCount();
  const std::int32_t found = lines > 0 ? findInRing(text, foundOnScreen ? lastFound + 1 : top + 1) : 0;
  lastFound = found;
  if (found == 0) {
    messageBox("Not found", quoted(lastText.view()));
    return 0;
  }
  viewerShowLine(found);
  markHits(text, viewerRowsShown());
  return 1;
}

}  // namespace

void resetTextSearch() {
  lastText.clear();
  lastFound = 0;
}

std::int16_t entryTextSearch(OverlayArgs& args) {
  const bool inViewer = scrollbackViewerOpen();
  PString<255> text = lastText;
  const bool again = args.value == 1 && !lastText.empty();
  if (!again && !askText(text, inViewer)) return 0;
  const bool sameText = foldedText(text.view()) == foldedText(lastText.view());
  lastText = text;
  const std::string wanted = foldedText(text.view());
  return inViewer ? searchViewer(wanted, sameText) : searchScreen(wanted);
}
