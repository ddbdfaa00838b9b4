/*
 * Keeps the count of a transfer and shows it in a window over the user's screen.
 * openProgressWindow resets the shared transferProgress, saves the screen and draws; the transfer
 * then reports files, positions, errors and notes, and closeProgressWindow puts the screen back.
 * Positions and ticks redraw only when the interval has passed, while a new file, an error or a
 * note shows at once. The counts go on working with the window closed.
 */
#include "overlay/transfer/progress_window.h"

#include <cstdio>

#include "platform/dos/clock.h"
#include "platform/pc/text_page.h"
#include "ui/frames.h"
#include "ui/screen.h"

TransferProgress transferProgress;

namespace {

constexpr int kLeft = 13, kRight = 68, kTop = 7, kBottom = 17;
constexpr int kLabelColumn = kLeft + 2, kValueColumn = kLeft + 14;
constexpr int kValueWidth = kRight - kValueColumn;
// A redraw costs a few hundred cell writes; four a second is enough to read.
constexpr std::uint32_t kDrawEveryMs = 250;

// Room for one saved screen only, so a second open before the close would overwrite the user's
// page with the window's.
ScreenImage savedScreen;
bool cursorWasHidden = false;
int savedRow = 0, savedColumn = 0;

std::uint8_t frameAttr() { return makeAttr(11, 1); }
std::uint8_t labelAttr() { return makeAttr(7, 1); }
std::uint8_t valueAttr() { return makeAttr(15, 1); }

// 1234567 as "1,234,567".
std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  // Works from the right so that earlier insertions don't shift later ones: "1234567" gets a comma
  // at 4, then at 1. Three digits or fewer get none.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), 1, ',');
  return digits;
}

// Hours are neither padded nor limited: 3725 seconds gives "1:02:05".
std::string clockText(std::uint64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  return text;
}

// Shown as the screen shows bytes, cut to the field with a mark where it
// was cut.
std::string fitted(std::string_view text, int width) {
  // width must be at least 1, since the mark replaces the last cell kept. Padding to the full
  // width wipes what a longer earlier text left behind.
  const auto room = static_cast<std::size_t>(width);
  std::string shown(text.substr(0, room));
  if (text.size() > room) shown.back() = '\xAF';  // >>
  shown.resize(room, ' ');
  return shown;
}

void putValue(int row, std::string_view text) { writeAt(fitted(text, kValueWidth), row, kValueColumn, valueAttr()); }

void drawFrameAndLabels() {
  const TransferProgress& p = transferProgress;
  drawFrame(frameAttr(), kLeft, kTop, kRight, kBottom, frameDouble);
  const std::string title = ' ' + p.protocol + ' ';
  writeAt(title, kTop, kLeft + (kRight - kLeft + 1 - static_cast<int>(title.size())) / 2, makeAttr(14, 1));
  const char* labels[] = {"File", "Size", "Done", "Rate", "Time left", "Errors"};
  for (int i = 0; i < 6; ++i) writeAt(labels[i], kTop + 2 + i, kLabelColumn, labelAttr());
  const std::string hint = " Esc cancels ";
  writeAt(hint, kBottom, kLeft + (kRight - kLeft + 1 - static_cast<int>(hint.size())) / 2, frameAttr());
}

void draw() {
  TransferProgress& p = transferProgress;
  const std::uint64_t now = platform::monotonicMs();
  // Every redraw, forced or timed, starts the interval anew.
  p.nextDrawMs = now + kDrawEveryMs;
  putValue(kTop + 2, p.files ? p.fileName : std::string("waiting for the other side"));
  putValue(kTop + 3, !p.files ? "" : p.sizeKnown ? grouped(p.fileSize) + " bytes" : std::string("not told"));
  std::string done = p.files ? grouped(p.position) + " bytes" : std::string();
  // An empty file gets no percentage, which would divide by zero. A position at or past the size
  // shows 100.
  if (p.files && p.sizeKnown && p.fileSize > 0)
    done += "  " + std::to_string(p.position >= p.fileSize ? 100 : p.position * 100 / p.fileSize) + '%';
  putValue(kTop + 4, done);
  const std::uint64_t moved = progressMovedBytes();
  const std::uint64_t elapsedMs = now - p.startMs;
  // No rate in the first half second, when so short a time would give wild figures. After that it
  // is the average since the start: 10,000 bytes in 2,000 ms give 5,000 a second.
  const std::uint64_t rate = elapsedMs >= 500 ? moved * 1000 / elapsedMs : 0;
  putValue(kTop + 5, rate ? grouped(rate) + " bytes/s" : std::string());
  std::string left;
  // The numbers are unsigned, so a position past the size would wrap to a huge time; the test for
  // a rate also guards the division.
  if (rate && p.sizeKnown && p.fileSize >= p.position) left = clockText((p.fileSize - p.position) / rate);
  putValue(kTop + 6, left);
  putValue(kTop + 7, std::to_string(p.errors));
  writeAt(fitted(p.note, kRight - kLabelColumn - 1), kTop + 9, kLabelColumn, makeAttr(14, 1));
}

}  // namespace

void openProgressWindow(std::string_view protocol) {
  TransferProgress& p = transferProgress;
  // Clears the counts of the transfer before, which stay readable until then.
  p = TransferProgress{};
  p.protocol = std::string(protocol);
  p.startMs = platform::monotonicMs();
  saveOrRestoreScreen(savedScreen, true);
  // Read before showCursor(false), which would otherwise make the cursor look hidden all along.
  cursorWasHidden = platform::cursorHidden();
  savedRow = platform::cursorRow();
  savedColumn = platform::cursorColumn();
  showCursor(false);
  drawFrameAndLabels();
  p.open = true;
  draw();
}

void closeProgressWindow() {
  TransferProgress& p = transferProgress;
  // Makes a second close harmless: without it an old image would be put over the current screen.
  if (!p.open) return;
  p.open = false;
  saveOrRestoreScreen(savedScreen, false);
  platform::setCursorPosition(savedRow, savedColumn);
  showCursor(!cursorWasHidden);
}

void progressFile(std::string_view name, std::uint64_t size, bool sizeKnown, std::uint64_t startAt) {
  TransferProgress& p = transferProgress;
  // Banks the previous file's bytes before its fields are overwritten: one resumed at 1,000 and
  // left at 5,000 adds 4,000.
  if (p.files) p.moved += p.position - p.fileStart;
  ++p.files;
  p.fileName = std::string(name);
  p.fileSize = size;
  p.sizeKnown = sizeKnown;
  p.position = p.fileStart = startAt;
  if (p.open) draw();
}

void progressAt(std::uint64_t position) {
  TransferProgress& p = transferProgress;
  // A position before the file's start (the sender asked to go back
  // further than the resume) counts from there.
  if (position < p.fileStart) p.fileStart = position;
  p.position = position;
  if (p.open && platform::monotonicMs() >= p.nextDrawMs) draw();
}

void progressError() {
  ++transferProgress.errors;
  if (transferProgress.open) draw();
}

void progressNote(std::string_view text) {
  transferProgress.note = std::string(text);
  if (transferProgress.open) draw();
}

void progressTick() {
  if (transferProgress.open && platform::monotonicMs() >= transferProgress.nextDrawMs) draw();
}

// Counts what this transfer moved, leaving out the part of a resumed file that was there before,
// so that the rate isn't inflated.
std::uint64_t progressMovedBytes() {
  const TransferProgress& p = transferProgress;
  return p.moved + (p.files ? p.position - p.fileStart : 0);
}
