// Entries 36 and 41: the session notices, appended with date and time to
// TELVOR.LOG in the home directory and kept for the history window.
#include <cstdio>
#include <string>

#include "ground/session.h"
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
// The history keeps the latest notices; the log file keeps them all.
constexpr std::size_t kHistoryLimit = 500;
}  // namespace

namespace {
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

bool appendSessionNotice(std::string_view text) {
  sessionNotices.emplace_back(text);
  if (sessionNotices.size() > kHistoryLimit) sessionNotices.erase(sessionNotices.begin());

  const platform::DosDate d = platform::dosDate();
  const platform::DosTime t = platform::dosTime();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u  ", d.year, d.month, d.day, t.hour, t.minute,
                t.second);
  const std::string line = stamp + logText(text) + "\r\n";
  platform::DosFile log;
  std::uint16_t error = platform::dosFileExists(kSessionLogFile)
                            ? log.open(kSessionLogFile, platform::DosOpenMode::write)
                            : log.create(kSessionLogFile);
  std::uint32_t size = 0;
  if (!error) error = log.size(&size);
  if (!error) error = log.seek(size);
  if (!error) error = log.write(line.data(), line.size());
  return error == platform::dosError::none;
}
}  // namespace

void addSessionNotice(std::string_view text) {
  if (!appendSessionNotice(text)) messageBox("Problem writing file", kSessionLogFile);
}

std::int16_t entrySessionNotice(OverlayArgs& args) {
  addSessionNotice(args.text.view());
  return 0;
}

std::int16_t entryHistory(OverlayArgs&) {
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
    const int last = count > rows ? count - rows : 0;
    if (code == platform::scan::up) first = first > 0 ? first - 1 : 0;
    else if (code == platform::scan::down) first = first < last ? first + 1 : last;
    else if (code == platform::scan::pgUp) first = first > rows ? first - rows : 0;
    else if (code == platform::scan::pgDn) first = first + rows < last ? first + rows : last;
    else if (code == platform::scan::home) first = 0;
    else if (code == platform::scan::end) first = last;
  }
  saveOrRestoreScreen(saved, false);
  showCursor(!cursorWasHidden);
  refreshStatusLine();
  return 0;
}
