/*
 * Runs a highlight-bar menu directly on the text page and loads its definition from a section of a
 * field data file. The calls build on each other: readFieldData fills menuLayout and menuItems,
 * drawMenuItems writes the labels and leaves just the hints behind, and menuSelect moves the bar
 * until a hot key ends it. They share those globals, so loading another menu replaces the current
 * one.
 */
#include "ui/menus.h"

#include <cstdlib>
#include <string>

#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "ui/frames.h"
#include "ui/screen.h"
#include "ui/screen_tools.h"

MenuLayout menuLayout{};
PString<100> menuItems[kMenuItemCapacity + 1];
std::uint8_t menuHintShown = 0, menuHintRow = 0, menuHintColumn = 0, menuHintAttr = 0;

namespace {
constexpr std::uint8_t kMaxBarWidth = 40;

char upperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The cells under the bar, kept so the bar can move without redrawing.
struct BarCells {
  std::uint8_t bytes[kMaxBarWidth * 2];
  std::size_t offset = 0;
  std::uint16_t width = 0;

  // Saves the cells before recolouring them, so putBack must run before the next paint: the single
  // buffer would otherwise lose the old row while it is still highlighted. With top row 5,
  // selection 3 and column 10 the bar starts at row 7, offset 6 * 160 + 9 * 2 = 978.
  void paint(std::uint8_t selection) {
    width = menuLayout.menuWidth > kMaxBarWidth ? kMaxBarWidth : menuLayout.menuWidth;
    offset = cellOffset(menuLayout.menuTopRow + selection - 1, menuLayout.menuColumn);
    readScreenCells(offset, bytes, width);
    fillAttr(width, menuLayout.menuTopRow + selection - 1, menuLayout.menuColumn, menuLayout.menuBarAttr);
  }
  void putBack() const { writeScreenCells(bytes, offset, width); }
};
}  // namespace

char menuSelect(std::string_view hotKeys, std::uint8_t& selection) {
  hotKeys = hotKeys.substr(0, 25);
  if (!colourDisplay) menuLayout.menuBarAttr = makeBarAttr(0, 7);
  BarCells bar;
  bar.paint(selection);
  std::uint8_t painted = selection;
  showCursor(false);

  char result = 0;
  bool done = false;
  while (!done) {
    if (selection != painted) {
      bar.putBack();
      bar.paint(selection);
      painted = selection;
    }
    if (menuHintShown == 1 && selection <= kMenuItemCapacity)
      writeAt(menuItems[selection], menuHintRow, menuHintColumn, menuHintAttr);
    // Typed letters are raised to capitals but hotKeys is not, so its letters must be capitals to
    // match.
    const char key = upperCase(static_cast<char>(readKeyWithClock()));
    if (key != 0) {
      if (hotKeys.find(key) != std::string_view::npos) {
        result = key;
        done = true;
      }
      continue;
    }
    // A zero first byte announces an extended key, whose scan code is the next byte read.
    const std::uint8_t scan = readKeyWithClock();
    if (scan == platform::scan::home) {
      selection = 1;
    } else if (scan == platform::scan::end) {
      selection = menuLayout.menuCount;
    } else if (scan == platform::scan::up) {
      if (selection > 1) --selection;
    } else if (scan == platform::scan::down) {
      if (selection < menuLayout.menuCount) ++selection;
    } else if (scan == platform::scan::left || scan == platform::scan::right) {
      // A menu beside another hands over to it when asked to: 11h and 10h
      // are the arrows' own characters in code page 437.
      const char arrow = scan == platform::scan::left ? '\x11' : '\x10';
      if (hotKeys.find(arrow) != std::string_view::npos) {
        result = arrow;
        done = true;
      }
    }
    // Keys bound to the screen tools work inside every menu.
    grabText(scan);
    screenDump(scan);
  }
  bar.putBack();
  return result;
}

bool readFieldData(std::string_view fileName, std::string_view section) {
  if (!fileExists(fileName)) {
    messageBox("Could not read field data", "Missing " + std::string(fileName) + " file");
    return false;
  }
  platform::DosFile file;
  if (file.open(fileName.substr(0, 80), platform::DosOpenMode::read) != platform::dosError::none) return false;
  platform::DosTextReader reader(file);
  std::string line;
  bool found = false;
  while (!found && reader.readLine(line)) found = std::string_view(line).substr(0, 255) == section;
  if (!found) return false;

  // Missing numbers stay 0: "10 5 3 20" gives column 10, top row 5, three items, width 20 and both
  // attributes 0.
  std::uint8_t numbers[6] = {};
  if (reader.readLine(line)) {
    const char* at = line.c_str();
    for (std::uint8_t& n : numbers) {
      char* end = nullptr;
      const long value = std::strtol(at, &end, 10);
      if (end == at) break;
      n = static_cast<std::uint8_t>(value);
      at = end;
    }
  }
  menuLayout = {numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]};
  // The item table has a fixed size; a section asking for more is cut to it.
  if (menuLayout.menuCount > kMenuItemCapacity) menuLayout.menuCount = kMenuItemCapacity;
  // Lines missing at the end of the file become empty items, so no text of an earlier menu stays
  // within the count.
  for (int i = 1; i <= menuLayout.menuCount; ++i) menuItems[i] = reader.readLine(line) ? std::string_view(line) : "";
  return true;
}

// Needs freshly loaded items: a label is found by its mark, and splitMenuHints removes both at the
// end, so a second call has no label to draw. An item without the mark is not written.
void drawMenuItems() {
  if (!colourDisplay) menuLayout.menuItemAttr = 7;
  for (int i = 1; i <= menuLayout.menuCount && i <= kMenuItemCapacity; ++i) {
    const std::string_view item = menuItems[i].view();
    const std::size_t mark = item.find(kHintMark);
    if (mark != std::string_view::npos)
      writeAt(item.substr(0, mark), menuLayout.menuTopRow + i - 1, menuLayout.menuColumn, menuLayout.menuItemAttr);
  }
  splitMenuHints();
}

// An item without the mark is kept whole as its own hint.
void splitMenuHints() {
  for (int i = 1; i <= menuLayout.menuCount && i <= kMenuItemCapacity; ++i) {
    std::string item(menuItems[i].view());
    const std::size_t mark = item.find(kHintMark);
    if (mark != std::string::npos) item.erase(0, mark + 1);
    // Padded so that a short hint covers a longer one shown before it.
    if (item.size() < 70) item.append(70 - item.size(), ' ');
    menuItems[i] = item;
  }
}

void resetMenus() {
  menuLayout = {};
  for (auto& item : menuItems) item.clear();
  menuHintShown = menuHintRow = menuHintColumn = menuHintAttr = 0;
}
