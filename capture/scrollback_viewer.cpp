// The scroll-back viewer. Line numbers here count from the oldest line,
// `first`, on round the ring (record wrapRecordNumber(x) holds line x), so
// that the lines held stay consecutive however the ring has wrapped. The
// memory is the line buffer's 75 slots; memTop is the line in slot 1 and
// winTop the slot on screen row 1. The window never shows the last slot
// once more than a screen's worth is held: that slot is the one past the
// newest line.
#include "capture/scrollback_viewer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "capture/scrollback.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "platform/pc/text_page.h"
#include "ui/frames.h"
#include "ui/screen.h"
#include "ui/screen_tools.h"

namespace {

constexpr int kWindowRows = 23;
// A block load moves the memory by at most this many lines.
constexpr std::int32_t kBlockLines = 50;

struct Viewer {
  bool open = false;
  std::int32_t first = 1;     // the oldest line
  std::int32_t finalTop = 1;  // memTop with the newest lines held
  std::int32_t memTop = 1;
  std::int32_t held = 0;      // slots in use
  std::int32_t winTop = 1;
  std::int32_t ringSize = 0;  // records the ring has lines in
  // Lines from `first` the memory can be moved over: the ring, and once
  // it has wrapped and is longer than a screen also the one past the
  // newest, so that the newest line can reach the window's last row.
  std::int32_t span = 0;
  std::int32_t lines = 0;     // lines written
};
Viewer view;

std::uint8_t* slot(std::int32_t n) { return scrollLineBuffer + static_cast<std::size_t>(n - 1) * kScrollRecordBytes; }

std::int32_t shownRows() { return std::min<std::int32_t>(view.held, kWindowRows); }
std::int32_t lowestWinTop() { return std::max<std::int32_t>(view.held - kWindowRows, 1); }
bool memoryMoves() { return view.held < view.span; }

void readHeld() { readScrollRecords(wrapRecordNumber(view.memTop), 1, view.held); }

// The numbers of the lines on the top and bottom rows, "top,bottom" at row
// 24; the space under them is cleared first, for numbers that got shorter.
void drawLineNumbers() {
  const std::int32_t a = view.memTop + view.winTop - view.first;
  std::string top = intToText(wrapRecordNumber(a)).str();
  std::string bottom = intToText(wrapRecordNumber(a + shownRows() - 1)).str();
  if (top.size() < 4) top.insert(0, 4 - top.size(), ' ');
  if (bottom.size() < 4) bottom.append(4 - bottom.size(), ' ');
  writeAt(spaces(13).view(), 24, 65, makeAttr(7, 0));
  writeAt(top.append(1, ',').append(bottom), 24, 67, makeAttr(12, 0));
}

void drawWindow() {
  writeScreenCells(slot(view.winTop), 0, static_cast<std::uint16_t>(shownRows() * 80));
  drawLineNumbers();
}

void drawBottomBar() {
  drawFrame(0, 1, 24, 80, 25, frameSingle);
  std::string ends;
  ends.append(1, '\xB4').append(13, ' ').append(1, '\xC3');
  writeAt(ends, 24, 64, makeAttr(7, 0));
  writeAt(ends, 25, 64, makeAttr(7, 0));
  writeAt(" Scroll-back ", 25, 65, makeAttr(15, 1));
}

// An earlier block into memory, for a window that is to move up `step`
// lines from the top of the memory; nothing at the oldest line.
void blockBack(std::int32_t step) {
  if (view.memTop <= view.first || !memoryMoves()) return;
  const std::int32_t b = std::min(kBlockLines, view.memTop - view.first);
  view.memTop -= b;
  std::memmove(slot(b + 1), slot(1), static_cast<std::size_t>(view.held - b) * kScrollRecordBytes);
  readScrollRecords(wrapRecordNumber(view.memTop), 1, b);
  view.winTop = std::max<std::int32_t>(view.winTop + b - step, 1);
}

void blockForward(std::int32_t step) {
  if (view.memTop >= view.finalTop || !memoryMoves()) return;
  const std::int32_t b = std::min(kBlockLines, view.finalTop - view.memTop);
  view.memTop += b;
  std::memmove(slot(1), slot(b + 1), static_cast<std::size_t>(view.held - b) * kScrollRecordBytes);
  readScrollRecords(wrapRecordNumber(view.memTop + view.held - b), view.held - b + 1, view.held);
  view.winTop = std::min<std::int32_t>(view.winTop - b + step, view.held - kWindowRows);
}

void home() {
  view.memTop = view.first;
  view.winTop = 1;
  if (memoryMoves()) readHeld();
}

void end() {
  if (memoryMoves()) {
    view.memTop = view.finalTop;
    view.winTop = view.held - kWindowRows;
    readHeld();
  } else if (view.held > kWindowRows) {
    view.winTop = view.held - kWindowRows;
    view.memTop = view.finalTop;
  }
}

void moveByKey(std::uint8_t code) {
  switch (code) {
    case 72:  // Up
      if (view.winTop > 1) --view.winTop;
      else blockBack(1);
      break;
    case 80:  // Down
      if (view.winTop + kWindowRows < view.held) ++view.winTop;
      else blockForward(1);
      break;
    case 73:  // PgUp
      if (view.winTop > 5) view.winTop -= 5;
      else blockBack(5);
      break;
    case 81:  // PgDn
      if (view.winTop + kWindowRows + 4 < view.held) view.winTop += 5;
      else blockForward(5);
      break;
    case 71:  // Home
      home();
      break;
    case 79:  // End
      end();
      break;
    default:
      break;
  }
}

// The text search, through the overlay door. What it leaves on rows 1-23
// (its marks) becomes the memory's, so that it stays while the window moves.
void search(std::int16_t again) {
  callOverlay(ovl::textSearch, again);
  readScreenCells(0, slot(view.winTop), kWindowRows * 80);
  showCursor(false);
}

// Where the memory starts and what it holds, from the ring's position.
void placeMemory() {
  view = Viewer{};
  view.open = true;
  std::int32_t end;
  if (scrollWrapped) {
    view.ringSize = scrollCapacity;
    view.first = scrollWritePos;
    end = scrollWritePos + scrollCapacity;
    view.span = scrollCapacity > kWindowRows ? scrollCapacity + 1 : scrollCapacity;
    view.lines = scrollCapacity;
  } else {
    view.ringSize = scrollWritePos;
    view.first = 1;
    end = scrollWritePos;
    view.span = scrollWritePos;
    view.lines = scrollWritePos - 1;
  }
  view.held = std::min<std::int32_t>(view.span, kScrollSlots);
  view.finalTop = memoryMoves() ? end - view.held + 1 : view.first;
  view.memTop = view.finalTop;
  view.winTop = lowestWinTop();
}

}  // namespace

void showScrollback() {
  if (scrollLineCount > 0) flushScrollLines(scrollLineCount);
  scrollLineCount = 0;
  scrollbackViewer();
}

void scrollbackViewer() {
  if (!scrollLineBuffer || view.open) return;
  const int cursorRow = platform::cursorRow(), cursorColumn = platform::cursorColumn();
  showCursor(false);
  static ScreenImage saved;
  saveOrRestoreScreen(saved, true);

  placeMemory();
  setViewerRing(view.ringSize);
  // A store that is off has nothing to read; it says so below.
  if (scrollEnabled) readHeld();
  if (view.held < kWindowRows) drawFrame(makeAttr(7, 0), 1, 1, 80, kWindowRows, frameBlank);
  drawBottomBar();

  if (!scrollEnabled) {
    messageBox("Read/write denied", "Error in TELVOR.SCL");
  } else {
    for (;;) {
      drawWindow();
      const std::uint8_t c = readKeyWithClock();
      if (c == 27) break;
      if (c == 'n' || c == 'N') {
        search(1);
        continue;
      }
      if (c != 0) continue;
      const std::uint8_t code = readKeyWithClock();
      moveByKey(code);
      grabText(code);
      screenDump(code);
      if (keyBoundTo(code, "@TEXTSEARCH")) search(0);
    }
  }

  setViewerRing(0);
  view.open = false;
  saveOrRestoreScreen(saved, false);
  platform::setCursorPosition(cursorRow, cursorColumn);
  showCursor(true);
}

bool scrollbackViewerOpen() { return view.open; }

std::int32_t viewerLineCount() { return view.open ? view.lines : 0; }

std::int32_t viewerTopLine() { return view.open ? view.memTop + view.winTop - view.first : 0; }

std::int32_t viewerRowsShown() { return view.open ? shownRows() : 0; }

void readViewerLines(std::int32_t line, std::int32_t count, std::uint8_t* into) {
  if (!view.open || count <= 0) return;
  readScrollRecordsInto(wrapRecordNumber(view.first + line - 1), count, into);
}

void viewerShowLine(std::int32_t line) {
  if (!view.open || line < 1 || line > view.lines) return;
  const std::int32_t x = view.first + line - 1;
  // The slots the window reaches: all of a memory of a screen or less,
  // else all but the last.
  const std::int32_t reach = view.held > kWindowRows ? view.held - 1 : view.held;
  std::int32_t at = x - view.memTop + 1;
  if (at < 1 || at > reach) {
    view.memTop = std::clamp(x, view.first, view.finalTop);
    at = x - view.memTop + 1;
  }
  if (at < view.winTop || at >= view.winTop + shownRows()) view.winTop = std::clamp(at, std::int32_t{1}, lowestWinTop());
  readHeld();
  drawWindow();
}
