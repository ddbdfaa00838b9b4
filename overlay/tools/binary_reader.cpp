// Entry 35: the binary reader. A file inside the home directory is shown
// as 16 bytes a row, each row with its offset, the bytes in hexadecimal and
// the same bytes as characters; Up and Down move a row, PgUp and PgDn a
// page, Home and End go to the ends. Only the rows on the screen are read,
// so a file of any size opens at once.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "overlay/entries.h"
#include "overlay/tools/ask_name.h"
#include "overlay/tools/file_listing.h"
#include "overlay/tools/home_paths.h"
#include "overlay/tools/tool_screen.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "ui/frames.h"

namespace fs = std::filesystem;

namespace {

namespace scan = platform::scan;

constexpr int kFirstRow = 3, kRows = 21;
constexpr std::uint32_t kRowBytes = 16, kPageBytes = kRows * kRowBytes;
// Code page 437 shows every byte but 00h, which is blank: a middle dot
// stands for it, so that a zero is not read as a space.
constexpr char kZeroShown = '\xFA';

// "0000A3F0  48 65 6C 6C 6F 20 57 6F-72 6C 64 0D 0A 00 00 00  Hello World..."
std::string rowText(std::uint32_t offset, const std::uint8_t* bytes, std::size_t count) {
  static const char kHex[] = "0123456789ABCDEF";
  char head[16];
  std::snprintf(head, sizeof head, "%08X  ", static_cast<unsigned>(offset));
  std::string hex = head, chars;
  for (std::size_t i = 0; i < kRowBytes; ++i) {
    if (i < count) {
      hex.push_back(kHex[bytes[i] >> 4]);
      hex.push_back(kHex[bytes[i] & 15]);
      chars.push_back(bytes[i] ? static_cast<char>(bytes[i]) : kZeroShown);
    } else {
      hex.append(2, ' ');
    }
    hex.push_back(i == 7 && i + 1 < count ? '-' : ' ');
  }
  hex.push_back(' ');
  return hex.append(chars);
}

void drawPage(platform::DosFile& file, std::uint32_t size, std::uint32_t top) {
  std::uint8_t bytes[kPageBytes] = {};
  std::size_t got = 0;
  if (file.seek(top) == 0) file.read(bytes, std::min<std::uint32_t>(kPageBytes, size - top), &got);
  for (int r = 0; r < kRows; ++r) {
    const std::uint32_t at = top + static_cast<std::uint32_t>(r) * kRowBytes;
    const std::size_t from = static_cast<std::size_t>(r) * kRowBytes;
    std::string line;
    if (at < size && from < got) line = rowText(at, bytes + from, std::min<std::size_t>(kRowBytes, got - from));
    writeAt(fitted(line, 78), kFirstRow + r, 2, toolColours::text());
  }
}

}  // namespace

std::int16_t entryBinaryReader(OverlayArgs&) {
  const fs::path home = toolHome();
  if (home.empty()) {
    messageBox("Binary reader", "The home directory cannot be found");
    return 0;
  }
  ToolScreen saved;
  takeToolScreen(saved);
  std::string typed;
  platform::DosFile file;
  fs::path path;
  for (;;) {
    if (!askName("Binary reader", "File:", typed)) {
      giveToolScreenBack(saved);
      return 0;
    }
    std::error_code error;
    if (!resolveInsideHome(home, home, typed, path)) messageBox("Not inside the home directory", typed);
    else if (fs::is_directory(path, error)) messageBox("That is a folder", typed);
    else if (file.open(path.string(), platform::DosOpenMode::read)) messageBox("Cannot open the file", typed);
    else break;
  }
  std::uint32_t size = 0;
  file.size(&size);
  char title[120];
  std::snprintf(title, sizeof title, "%s, %s bytes", homeRelativeName(home, path).c_str(), groupedNumber(size).c_str());
  drawToolWindow(1, 1, 80, 25, title, "Up/Down, PgUp/PgDn, Home/End, Esc leaves");
  writeAt("Offset    00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  Characters", 2, 2, toolColours::title());
  // The last page starts on a row boundary with the end of the file on it.
  const std::uint32_t lastRowStart = size == 0 ? 0 : (size - 1) / kRowBytes * kRowBytes;
  const std::uint32_t lastTop = lastRowStart >= (kRows - 1) * kRowBytes ? lastRowStart - (kRows - 1) * kRowBytes : 0;
  std::uint32_t top = 0;
  for (;;) {
    drawPage(file, size, top);
    const int key = readToolKey();
    if (key == kEscKey) break;
    if (key == extendedKey(scan::down)) top = std::min(top + kRowBytes, lastTop);
    else if (key == extendedKey(scan::up)) top = top >= kRowBytes ? top - kRowBytes : 0;
    else if (key == extendedKey(scan::pgDn)) top = std::min(top + kPageBytes, lastTop);
    else if (key == extendedKey(scan::pgUp)) top = top >= kPageBytes ? top - kPageBytes : 0;
    else if (key == extendedKey(scan::home)) top = 0;
    else if (key == extendedKey(scan::end)) top = lastTop;
    else offerToScreenTools(key);
  }
  giveToolScreenBack(saved);
  return 1;
}
