// Entries 36 and 41: the session notices, appended with date and time to
// TELVOR.LOG in the home directory and kept for the history window.
#include <algorithm>
#include <cstdio>
#include <string>

#include "ground/session.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "platform/dos/clock.h"
#include "platform/dos/console.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "platform/terminal/cp437.h"
#include "ui/frames.h"
#include "ui/screen.h"
#include "ui/status_line.h"

std::vector<std::string> sessionNotices;

namespace {
// The history keeps the latest notices; the log file keeps them all, up to
// sessionLogLimit bytes in TELVOR.LOG and the older half in TELVOR.LO1.
constexpr std::size_t kHistoryLimit = 500;
constexpr const char* kOlderLogFile = "TELVOR.LO1";
// A notice equal to the last one written, within this time of it, is only
// counted: a host repeating a trigger costs a line now and then, not a line
// a trigger.
constexpr std::uint64_t kFoldMs = 30000;

struct LastNotice {
  std::string text;
  std::uint64_t writtenAtMs = 0;
  std::uint32_t repeats = 0;  // folded since it was written
  bool any = false;
};
LastNotice last;
// A log that cannot be written is told once, and again only after a write
// has gone through: a box a line would hold the program up for as long as
// the host keeps sending.
bool logFailureTold = false;

// The log is read on the host, so it holds UTF-8: every byte as the glyph
// the screen shows for it, line breaks and other control bytes included, so
// a notice stays one line. 00h, which the screen shows as a blank, stays a
// NUL, or it could not be told from a space.
std::string logText(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (const char c : text) {
    if (c == '\0') utf8 += c;
    else utf8 += platform::cp437Utf8(static_cast<std::uint8_t>(c));
  }
  return utf8;
}

// Bytes from..to of one file appended to another, a piece at a time.
bool copyRange(platform::DosFile& from, std::uint32_t begin, std::uint32_t end, platform::DosFile& to) {
  if (from.seek(begin)) return false;
  char buffer[4096];
  for (std::uint32_t at = begin; at < end;) {
    const std::size_t want = std::min<std::size_t>(sizeof buffer, end - at);
    std::size_t got = 0;
    if (from.read(buffer, want, &got) || got == 0) return false;
    if (to.write(buffer, got)) return false;
    at += static_cast<std::uint32_t>(got);
  }
  return true;
}

// The first line start at or after the middle of the log: the lines before
// it are the older half. The whole file when no line ends after the middle.
std::uint32_t olderHalfEnd(platform::DosFile& log, std::uint32_t size) {
  char buffer[4096];
  for (std::uint32_t at = size / 2; at < size;) {
    std::size_t got = 0;
    if (log.seek(at) || log.read(buffer, sizeof buffer, &got) || got == 0) return size;
    for (std::size_t i = 0; i < got; ++i)
      if (buffer[i] == '\n') return at + static_cast<std::uint32_t>(i) + 1;
    at += static_cast<std::uint32_t>(got);
  }
  return size;
}

// The older half of TELVOR.LOG becomes TELVOR.LO1 (the one there goes) and
// the newer half stays. The log is renamed rather than copied, so that at
// every step each line is in one of the two files: when the newer half
// cannot be copied back, TELVOR.LO1 keeps the whole log and TELVOR.LOG
// starts empty.
void moveOlderHalf(std::uint32_t size) {
  std::uint32_t split = size;
  {
    platform::DosFile log;
    if (log.open(kSessionLogFile, platform::DosOpenMode::read)) return;
    split = olderHalfEnd(log, size);
  }
  platform::dosDelete(kOlderLogFile);
  if (platform::dosRename(kSessionLogFile, kOlderLogFile)) return;
  platform::DosFile older, newer;
  if (older.open(kOlderLogFile, platform::DosOpenMode::readWrite)) return;
  if (newer.create(kSessionLogFile)) return;
  if (!copyRange(older, split, size, newer)) {
    newer.close();
    platform::dosDelete(kSessionLogFile);
    return;
  }
  if (!older.seek(split)) older.truncateHere();
}

// One line at the end of the log, the older half moved out first when the
// line would take the log past its limit.
bool appendToLog(const std::string& line) {
  platform::DosFile log;
  std::uint16_t error = platform::dosFileExists(kSessionLogFile)
                            ? log.open(kSessionLogFile, platform::DosOpenMode::write)
                            : log.create(kSessionLogFile);
  std::uint32_t size = 0;
  if (!error) error = log.size(&size);
  if (!error && size > 0 && size + line.size() > sessionLogLimit) {
    log.close();
    moveOlderHalf(size);
    error = platform::dosFileExists(kSessionLogFile) ? log.open(kSessionLogFile, platform::DosOpenMode::write)
                                                     : log.create(kSessionLogFile);
    if (!error) error = log.size(&size);
  }
  if (!error) error = log.seek(size);
  if (!error) error = log.write(line.data(), line.size());
  return error == platform::dosError::none;
}

// Into the history and, with date and time, the log.
void writeNotice(std::string_view text) {
  sessionNotices.emplace_back(text);
  if (sessionNotices.size() > kHistoryLimit) sessionNotices.erase(sessionNotices.begin());

  const platform::DosDate d = platform::dosDate();
  const platform::DosTime t = platform::dosTime();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u  ", d.year, d.month, d.day, t.hour, t.minute,
                t.second);
  std::string line = stamp;
  line.append(logText(text)).append("\r\n");
  if (appendToLog(line)) {
    logFailureTold = false;
  } else if (!logFailureTold) {
    logFailureTold = true;
    sessionNotices.emplace_back("  TELVOR.LOG cannot be written: the notices are kept here only");
    messageBox("Problem writing file", kSessionLogFile);
  }
}

std::string repeatText(std::uint32_t repeats) {
  std::string text = "  The last notice repeated ";
  if (repeats == 1) return text.append("once");
  return text.append(std::to_string(repeats)).append(" times");
}

}  // namespace

void addSessionNotice(std::string_view text) {
  const std::uint64_t now = platform::monotonicMs();
  if (last.any && text == last.text && now - last.writtenAtMs < kFoldMs) {
    ++last.repeats;
    return;
  }
  flushSessionNotices();
  writeNotice(text);
  last.text.assign(text);
  last.writtenAtMs = now;
  last.any = true;
}

void flushSessionNotices() {
  if (last.repeats == 0) return;
  const std::uint32_t repeats = last.repeats;
  last.repeats = 0;
  writeNotice(repeatText(repeats));
}

void resetSessionNotices() {
  sessionNotices.clear();
  last = LastNotice{};
  logFailureTold = false;
}

std::int16_t entrySessionNotice(OverlayArgs& args) {
  addSessionNotice(args.text.view());
  return 0;
}

std::int16_t entryHistory(OverlayArgs&) {
  flushSessionNotices();
  constexpr int top = 3, bottom = 22, rows = bottom - top - 1;
  const std::uint8_t frame = makeAttr(11, 1), text = makeAttr(15, 1);
  static ScreenImage saved;
  saveOrRestoreScreen(saved, true);
  const bool cursorWasHidden = platform::cursorHidden();
  showCursor(false);
  const int count = static_cast<int>(sessionNotices.size());
  int first = count > rows ? count - rows : 0;
  for (;;) {
    drawFrame(frame, 2, top, 79, bottom, frameDouble);
    writeAt(" Session history ", top, 5, frame);
    writeAt(" \x18\x19 PgUp PgDn  Esc closes ", bottom, 50, frame);
    if (count == 0) writeAt("No session notices yet", top + 2, 5, text);
    for (int i = 0; i < rows && first + i < count; ++i)
      writeAt(std::string_view(sessionNotices[static_cast<std::size_t>(first + i)]).substr(0, 74), top + 1 + i, 4, text);
    const std::uint8_t key = readKeyWithClock();
    if (key == 27) break;
    if (key != 0) continue;
    const std::uint8_t code = readKeyWithClock();
    const int lastTop = count > rows ? count - rows : 0;
    if (code == platform::scan::up) first = first > 0 ? first - 1 : 0;
    else if (code == platform::scan::down) first = first < lastTop ? first + 1 : lastTop;
    else if (code == platform::scan::pgUp) first = first > rows ? first - rows : 0;
    else if (code == platform::scan::pgDn) first = first + rows < lastTop ? first + rows : lastTop;
    else if (code == platform::scan::home) first = 0;
    else if (code == platform::scan::end) first = lastTop;
  }
  saveOrRestoreScreen(saved, false);
  showCursor(!cursorWasHidden);
  refreshStatusLine();
  return 0;
}
