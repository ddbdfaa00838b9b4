#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "ui/frames.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace {
constexpr std::size_t kMaxEntries = 50;
constexpr int kVisible = 3;
// 1Ah and 1Bh show as arrows; 1Ah also sorts the entry ahead of every name.
constexpr std::string_view kNewFileEntry = "\x1A new file \x1B";

// A DOS directory search yields only 8.3 names; a longer host name has no
// DOS spelling and could not be shown in the picker's 12 columns.
bool isDosName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return !name.empty() && name.size() <= 8;
  return dot >= 1 && dot <= 8 && name.size() - dot - 1 <= 3 && name.find('.', dot + 1) == std::string_view::npos;
}

std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}
}  // namespace

void pickFile(PString<25>& result, int column, int row, std::string_view mask, std::string_view defaultName) {
  result = defaultName.substr(0, 25);
  std::vector<std::string> entries;
  for (const platform::DosSearchEntry& e : platform::dosFindFiles(mask.substr(0, 25), 0x21)) {
    if (entries.size() == kMaxEntries) break;
    if (isDosName(e.name)) entries.push_back(padded(e.name, 12));
  }
  if (entries.empty()) return;
  entries.emplace_back(kNewFileEntry);
  // Exchange sort in byte order, as the list has always been ordered.
  for (std::size_t i = 0; i < entries.size(); ++i)
    for (std::size_t j = i + 1; j < entries.size(); ++j)
      if (std::string_view(entries[j]) < std::string_view(entries[i])) std::swap(entries[i], entries[j]);

  constexpr int kRows = 5;
  constexpr std::uint16_t kWidth = 16;
  std::uint8_t covered[kRows][kWidth * 2];
  for (int r = 0; r < kRows; ++r) readScreenCells(cellOffset(row + r, column), covered[r], kWidth);
  drawFrame(0, column, row, column + 15, row + 4, frameSingle);
  writeAt("\xB4         \xC3", row, column + 2, makeAttr(7, 0));
  writeAt("Esc,CR,\x18\x19", row, column + 3, makeAttr(14, 0));

  const int count = static_cast<int>(entries.size());
  int current = 1;
  int lastVisible = count < kVisible ? count : kVisible;
  std::uint8_t key = 0;
  for (;;) {
    const int firstVisible = lastVisible <= 2 ? 1 : lastVisible - 2;
    for (int i = firstVisible; i <= lastVisible; ++i) {
      const std::string& name = entries[static_cast<std::size_t>(i - 1)];
      const int at = row + 1 + (i - firstVisible);
      if (i == current)
        writeAt(" " + name + " ", at, column + 1, makeAttr(15, 1));
      else
        writeAt(padded(" " + name, 14), at, column + 1, makeAttr(7, 0));
    }
    key = readKeyWithClock();
    if (key == 27 || key == 13) break;
    if (key != 0) continue;
    const std::uint8_t scan = readKeyWithClock();
    if (scan == platform::scan::up && current > 1) --current;
    if (scan == platform::scan::down && current < count) ++current;
    if (current > lastVisible) lastVisible = current;
    if (current < lastVisible - 2) lastVisible = current + 2;
  }
  for (int r = 0; r < kRows; ++r) writeScreenCells(covered[r], cellOffset(row + r, column), kWidth);
  if (key == 13 && current > 1) {
    // The name as found, without the padding the list added for display.
    std::string_view name = entries[static_cast<std::size_t>(current - 1)];
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    result = name;
  }
}
