#pragma once
// The highlight-bar menu of the built-in menus, the loader of menu
// definitions from field data files, and the small file picker.
#include <cstdint>
#include <string_view>

#include "ground/pstring.h"

struct MenuLayout {
  std::uint8_t menuColumn;   // left column of the bar
  std::uint8_t menuTopRow;   // row of item 1
  std::uint8_t menuCount;    // number of items
  std::uint8_t menuWidth;    // bar width in cells, at most 40
  std::uint8_t menuBarAttr;
  std::uint8_t menuItemAttr;
};
extern MenuLayout menuLayout;

// Item texts, numbered from 1 (entry 0 is unused). A field data file's
// items are label, ADh, hint; after splitMenuHints only the hint is left.
constexpr int kMenuItemCapacity = 50;
extern PString<100> menuItems[kMenuItemCapacity + 1];

// The hint of the highlighted item is shown only when menuHintShown is 1.
extern std::uint8_t menuHintShown, menuHintRow, menuHintColumn, menuHintAttr;

constexpr char kHintMark = '\xAD';

// Runs the bar over menuLayout until a hot key (letters in either case;
// 11h and 10h stand for Left and Right) ends it. selection is the item
// highlighted, in and out. The cursor is left hidden.
char menuSelect(std::string_view hotKeys, std::uint8_t& selection);

// Loads menuLayout and menuItems from the section of a field data file.
bool readFieldData(std::string_view fileName, std::string_view section);
void drawMenuItems();
void splitMenuHints();

// Lists the files matching mask; result is the chosen name without its
// extension, or defaultName (new-file entry, Esc, or nothing matched).
void pickFile(PString<25>& result, int column, int row, std::string_view mask, std::string_view defaultName);

// Layout, items and hint settings cleared.
void resetMenus();
