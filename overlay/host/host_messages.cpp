// Messages callers leave for the operator: HOSTMSG.TXT in the home
// directory, a DOS text file. Each message is a heading line "From NAME,
// date time" and its lines indented by two spaces, so that no line a caller
// types can pass for a heading.
#include <cstdio>
#include <string>
#include <vector>

#include "overlay/host/host_mode.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "ui/frames.h"
#include "ui/screen.h"

namespace {
// Keeps callers' messages in one text file that grows at its end, and shows or deletes them as a
// whole. Counting and colouring both find a message by the heading prefix at the very start of a
// line, so the writer and the readers must agree on it. The file is read afresh for each count and
// each opening of the window; no copy is kept between calls.
constexpr std::string_view kHeading = "From ";

std::vector<std::string> messageLines() {
  std::vector<std::string> lines;
  platform::DosFile file;
  // A file that cannot be opened, a missing one included, reads as no messages.
  if (file.open(kHostMessageFile, platform::DosOpenMode::read)) return lines;
  platform::DosTextReader reader(file);
  for (std::string line; reader.readLine(line);) lines.push_back(line);
  return lines;
}
}  // namespace

bool appendHostMessage(std::string_view from, const std::vector<std::string>& lines) {
  const platform::DosDate d = platform::dosDate();
  const platform::DosTime t = platform::dosTime();
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, ", %04u-%02u-%02u %02u:%02u:%02u\r\n", d.year, d.month, d.day, t.hour, t.minute,
                t.second);
  std::string text(kHeading);
  text.append(from).append(stamp);
  for (const std::string& line : lines) text.append("  ").append(line).append("\r\n");
  text.append("\r\n");
  platform::DosFile file;
  // An existing file is opened, not created again, so that its earlier messages stay.
  std::uint16_t error = platform::dosFileExists(kHostMessageFile)
                            ? file.open(kHostMessageFile, platform::DosOpenMode::write)
                            : file.create(kHostMessageFile);
  std::uint32_t size = 0;
  if (!error) error = file.size(&size);
  // Moves to the end so that the write appends. Each step runs only while no error is set, so the
  // first failure is the one kept.
  if (!error) error = file.seek(size);
  if (!error) error = file.write(text.data(), text.size());
  if (!error) error = file.commit();
  // The close runs even after a failure; its own error counts only when nothing failed before it.
  if (const std::uint16_t closing = file.close(); !error) error = closing;
  return error == platform::dosError::none;
}

int hostMessageCount() {
  int count = 0;
  for (const std::string& line : messageLines())
    if (line.starts_with(kHeading)) ++count;
  return count;
}

void hostMessagesWindow() {
  // The rows inside the frame: 23 - 2 - 1 = 20.
  constexpr int top = 2, bottom = 23, rows = bottom - top - 1;
  const std::uint8_t frame = makeAttr(11, 1), text = makeAttr(15, 1), heading = makeAttr(14, 1);
  static ScreenImage saved;
  saveOrRestoreScreen(saved, true);
  std::vector<std::string> lines = messageLines();
  int first = 0;
  for (;;) {
    const int count = static_cast<int>(lines.size());
    // The furthest scroll position, which keeps the window full: 50 lines give 30, and 20 or fewer
    // give 0.
    const int last = count > rows ? count - rows : 0;
    drawFrame(frame, 2, top, 79, bottom, frameDouble);
    writeAt(" Messages from callers ", top, 5, frame);
    writeAt(" \x18\x19 PgUp PgDn  Del deletes all  Esc closes ", bottom, 33, frame);
    if (count == 0) writeAt("No messages", top + 2, 5, text);
    for (int i = 0; i < rows && first + i < count; ++i) {
      const std::string& line = lines[static_cast<std::size_t>(first + i)];
      // From column 4, 74 characters end at column 77, inside the right edge at 79. Longer lines
      // are cut on the screen only.
      writeAt(std::string_view(line).substr(0, 74), top + 1 + i, 4, line.starts_with(kHeading) ? heading : text);
    }
    const std::uint8_t key = readKeyWithClock();
    if (key == 27) break;
    // An extended key comes as 0 and then its scan code, so any other plain key is ignored here
    // and the second read fetches the code.
    if (key != 0) continue;
    const std::uint8_t code = readKeyWithClock();
    if (code == platform::scan::up) first = first > 0 ? first - 1 : 0;
    else if (code == platform::scan::down) first = first < last ? first + 1 : last;
    else if (code == platform::scan::pgUp) first = first > rows ? first - rows : 0;
    else if (code == platform::scan::pgDn) first = first + rows < last ? first + rows : last;
    else if (code == platform::scan::home) first = 0;
    else if (code == platform::scan::end) first = last;
    else if (code == platform::scan::del && count > 0) {
      drawFrame(frame, 20, 10, 60, 13, frameSingle);
      writeAt("Delete every message? (Y/N)", 11, 26, text);
      const std::uint8_t answer = readKeyWithClock();
      // Takes the second half of an extended key, which would otherwise be read as the window's
      // next key.
      if (answer == 0) readKeyWithClock();
      if (answer == 'y' || answer == 'Y') {
        if (platform::dosDelete(kHostMessageFile)) messageBox("Problem deleting file", kHostMessageFile);
        // Read again even when the delete failed, so the window shows what is really on disk.
        lines = messageLines();
        first = 0;
      }
    }
  }
  saveOrRestoreScreen(saved, false);
}
