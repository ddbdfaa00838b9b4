#pragma once
// The screens of the setup: a framed list of rows that scrolls, one setting
// of TELVOR.CFG or one further screen a row. A setting shows its value as
// the file writes it (a colour by its name, with a sample), under a hint of
// its key and what it takes; it changes through the reader's own checks
// and messages.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class SetupRowKind : std::uint8_t {
  setting,       // the TELVOR.CFG key `key`
  listColour,    // colour `index` of the colour list `key`
  link,          // a further screen: Enter runs open(index)
};

struct SetupRow {
  SetupRowKind kind;
  std::string label;
  std::string key;
  int index = 0;
  void (*open)(int) = nullptr;
  std::string (*summary)(int) = nullptr;  // a link's value column, from index
};

struct SetupScreen {
  std::string title;
  std::vector<SetupRow> rows;
};

// Runs the screen until Esc. It draws over rows 2 to 23 and leaves them
// drawn: the caller that took the screen over puts it back.
void runSetupScreen(const SetupScreen& screen);

// The key's value typed over in a field of `width` cells at (row, column),
// until the reader takes it or Esc gives up. When the reader refuses it,
// a box tells its message and what the setting takes, and the field comes
// back with the text as typed. True when the value was set.
bool editSettingInField(const std::string& key, int row, int column, int width, int maxLength);

// What must follow at once when the setup has set a key (the status line's
// rows and colours); setup_entry.cpp.
void settingChangedInSetup(std::string_view key);

// "Light cyan" for 11.
std::string_view colourName(std::uint8_t colour);

// The frame every setup screen and the macro menu draw.
constexpr int kSetupLeft = 2, kSetupRight = 79, kSetupTop = 2, kSetupBottom = 23;

// The macro menu's list and editor: entry 29 runs it alone, the setup as
// one of its screens (macro_menu.cpp).
void runMacroMenu();

// After the setup or the macro menu: the settings changed since the
// snapshot take effect (the line re-opened when one of the port, the line
// or the driver changed) and are saved, and only they.
void finishSettingsChange(const std::vector<std::string>& snapshot);
