#include "overlay/session/pick_list.h"

#include <algorithm>

#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "ui/frames.h"
#include "ui/screen.h"

int pickFromList(const std::string& title, const std::vector<std::string>& items, int selected, int column, int row) {
  if (items.empty()) return -1;
  std::size_t width = title.size() + 2;
  for (const auto& item : items) width = std::max(width, item.size());
  width = std::min<std::size_t>(width + 2, 76);
  const int count = static_cast<int>(std::min<std::size_t>(items.size(), 20));
  const int right = std::min(80, column + static_cast<int>(width) + 1);
  const int left = right - static_cast<int>(width) - 1;
  const int bottom = std::min(24, row + count + 1);
  const std::uint8_t frame = makeAttr(11, 1), text = makeAttr(15, 1), bar = makeBarAttr(0, 3);
  static ScreenImage saved;
  saveOrRestoreScreen(saved, true);
  const bool cursorWasHidden = platform::cursorHidden();
  showCursor(false);
  drawFrame(frame, left, row, right, bottom, frameSingle);
  writeAt(" " + title + " ", row, left + 2, frame);
  int current = std::clamp(selected, 0, count - 1);
  int result = -1;
  for (;;) {
    for (int i = 0; i < count; ++i) {
      std::string line = " " + items[static_cast<std::size_t>(i)];
      line.resize(width, ' ');
      writeAt(line, row + 1 + i, left + 1, i == current ? bar : text);
    }
    const std::uint8_t key = readKeyWithClock();
    if (key == 27) break;
    if (key == 13) {
      result = current;
      break;
    }
    if (key != 0) continue;
    const std::uint8_t code = readKeyWithClock();
    if (code == platform::scan::up) current = current > 0 ? current - 1 : count - 1;
    else if (code == platform::scan::down) current = current + 1 < count ? current + 1 : 0;
    else if (code == platform::scan::home) current = 0;
    else if (code == platform::scan::end) current = count - 1;
  }
  saveOrRestoreScreen(saved, false);
  showCursor(!cursorWasHidden);
  return result;
}
