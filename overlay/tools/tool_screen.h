#pragma once
// What the tools share: the screen they take over and give back exactly as
// it was (page, cursor place and shape, the field editor's switches and the
// menu layout another menu may be using), their windows, the keys they
// wait for, with the line or a clock to watch meanwhile, and the bytes
// they take from and give to the line.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ui/menus.h"
#include "ui/screen.h"

struct ToolScreen {
  ScreenImage page;
  int cursorRow = 0, cursorColumn = 0;
  std::uint16_t cursorShape = 0;
  bool fieldOptions[7] = {};
  MenuLayout layout{};
  std::uint8_t hintShown = 0;
};
// Keeps everything and hides the cursor.
void takeToolScreen(ToolScreen& saved);
void giveToolScreenBack(const ToolScreen& saved);

// The tools' colours.
namespace toolColours {
std::uint8_t frame();
std::uint8_t text();
std::uint8_t title();
std::uint8_t field();
std::uint8_t bar();
std::uint8_t warning();
}  // namespace toolColours

// The texts one after the other.
std::string concat(std::initializer_list<std::string_view> parts);

// A double frame with its title on the top row and a hint on the bottom
// row, both centred; the inside cleared.
void drawToolWindow(int left, int top, int right, int bottom, std::string_view title, std::string_view hint);
// The text cut or padded with spaces to width cells.
std::string fitted(std::string_view text, int width);
// Writes the text centred in the columns from left to right.
void writeCentredIn(std::string_view text, int row, int left, int right, std::uint8_t attr);

// Keys as the tools read them: a plain key is its character (1-255, and 0
// for Ctrl-@), an extended key kExtendedKey plus its scan code.
constexpr int kExtendedKey = 0x100;
constexpr int extendedKey(std::uint8_t scan) { return kExtendedKey + scan; }
constexpr int kEscKey = 27, kEnterKey = 13, kBackspaceKey = 8;

// Waits until a key is there, or ms have passed (a negative ms waits for
// the key alone); true when one is.
bool waitForToolKey(int ms);
// Waits the same way for a key or a received byte; true when either is.
bool waitForKeyOrLine(int ms);
// Takes the waiting key (waits for one if none is there).
int readToolKey();
// An extended key the tool has no use for goes to the grab and the dump,
// as in menus and fields, so that their keys work over a tool too.
void offerToScreenTools(int key);

// A received byte as the terminal takes it: through receiveTable, and
// without its top bit when the line strips it.
std::uint8_t translatedByte(std::uint8_t raw);
// Sends typed text as the terminal sends typed keys (through sendTable);
// false when the line did not take all of it (the user is told).
bool sendTyped(std::string_view text);
