/*
 * Draws the converter's 80 x 25 page and runs its menu. startConverter sets the display, menu and
 * field state that the later calls use, so it comes before runConverterMenu, which repeats
 * converterMenuPass until Esc. A pass lets the user edit the shared inputName and outputName and
 * then hands over to checkAndConvert, which works on those names. The key hints are switched
 * whenever something else starts waiting for a key.
 */
#include "dirconv/converter_screen.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "dirconv/conversion.h"
#include "dirconv/converter_state.h"
#include "dirconv/message_log.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/pc/text_page.h"
#include "ui/field_editor.h"
#include "ui/frames.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace {
constexpr int kNameColumn = 11, kInputRow = 21, kOutputRow = 24, kNameLength = 40;
constexpr char kHotKeys[] = {0x1B, 0x0D, 0};
constexpr char kEscape = 0x1B, kEnter = 0x0D;

// Whatever text the editor leaves is stored back, after Esc too; aborting does not bring the
// earlier name back here.
std::uint8_t editName(PString<40>& name, int row) {
  PString<255> work = name.view();
  int cursor = 0;  // after the end of the text
  const std::uint8_t exit = editField(makeAttr(15, 1), kNameColumn, row, work, kNameLength, kNameLength, cursor);
  name = work.view();
  return exit;
}

// Each key's name in six cells, yellow, then what it does in twelve.
struct KeyHint {
  std::string_view key, does;
};
constexpr int kKeysRow = 17, kKeysColumn = 3, kKeyWidth = 6, kDoesWidth = 12;
// Indexed by ConverterKeys, so the rows must stay in the order menu, fields, question.
constexpr KeyHint kKeyHints[3][2] = {
    {{"Enter", "convert"}, {"Esc", "quit"}},
    {{"Enter", "next / start"}, {"Esc", "abort"}},
    {{"Y", "convert"}, {"N Esc", "leave it"}},
};

// Cuts or fills to exactly the given width, so that a short hint wipes out a longer one: "convert"
// written unpadded over "next / start" would leave "convertstart".
std::string padded(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// Clears the screen cells only; the names keep their text for the next pass.
void blankNameFields() {
  writeAt(spaces(kNameLength), kInputRow, kNameColumn, makeAttr(15, 0));
  writeAt(spaces(kNameLength), kOutputRow, kNameColumn, makeAttr(15, 0));
}
}  // namespace

void startConverter() {
  setFieldOptions(1, 1, 0, 1, 0, 1, 1);

  // The BIOS video mode tells a monochrome adapter (mode 7) from colour.
  colourDisplay = platform::videoMode() != platform::VideoMode::monochrome;
  videoSegment = colourDisplay ? 0xB800 : 0xB000;
  retraceWait = 0;

  // The converter binds nothing: the screen tools must not start from its
  // menu or its fields.
  for (PString<50>& macro : KeyMacroTable) macro.clear();

  platform::consoleSetWindow(1, 1, platform::kPageColumns, platform::kPageRows);
  platform::consoleSetAttr(platform::consoleAttr() & 0x8F);  // background 0
  platform::consoleClearWindow();
  drawConverterScreen();

  clockShown = 0;
  menuHintShown = 0;
  // Column 2, row 2, one item, 19 cells wide: the bar covers columns 2 to 20 and stops short of
  // the divider in column 21.
  menuLayout = {2, 2, 1, 19, makeAttr(0, 7), makeAttr(15, 0)};
  showConverterKeys(ConverterKeys::menu);
}

void showConverterKeys(ConverterKeys keys) {
  const KeyHint (&hints)[2] = kKeyHints[static_cast<int>(keys)];
  for (int line = 0; line < 2; ++line) {
    const int row = kKeysRow + line;
    writeAt(padded(hints[line].key, kKeyWidth), row, kKeysColumn, makeAttr(14, 0));
    writeAt(padded(hints[line].does, kDoesWidth), row, kKeysColumn + kKeyWidth, makeAttr(7, 0));
  }
}

void drawConverterScreen() {
  drawFrame(makeAttr(3, 0), 1, 1, 41, 19, frameSingle);
  writeAt("Telvor to Telvor", 1, 4, makeAttr(11, 0));
  writeAt("other to Telvor", 1, 24, makeAttr(11, 0));
  // The T-pieces replace two cells of the frame, so they are written after it.
  writeCharsAt("\xC2", 1, 21);
  writeCharsAt("\xC1", 19, 21);
  verticalLine(makeAttr(3, 0), 21, 2, 18, '\xB3');
  writeAt("v7.5 to v8.5", 2, 3, makeAttr(15, 0));

  drawFrame(makeAttr(11, 0), 43, 1, 80, 19, frameSingle);
  writeAt("messages", 1, 67, makeAttr(3, 0));

  // Both labels take 8 cells from column 3, which puts the first blank at column 11, kNameColumn,
  // and the closing bracket at column 51.
  const std::string field = std::string(spaces(kNameLength).view()) + "]";
  drawFrame(makeAttr(1, 0), 1, 20, 80, 22, frameSingle);
  writeAt("Input  [" + field, kInputRow, 3, makeAttr(14, 0));
  drawFrame(makeAttr(9, 0), 1, 23, 80, 25, frameSingle);
  writeAt("Output [" + field, kOutputRow, 3, makeAttr(11, 0));
}

bool converterMenuPass(std::uint8_t& selection) {
  showConverterKeys(ConverterKeys::menu);
  const char key = menuSelect(kHotKeys, selection);
  if (key == kEnter) {
    clearMessageLog();
    showConverterKeys(ConverterKeys::fields);
    std::uint8_t exit = editName(inputName, kInputRow);
    // Up, Down, PgUp or PgDn from the input field go straight on.
    if (exit == fieldEnter) exit = editName(outputName, kOutputRow);
    // exit holds the key of the last field edited, so Esc in either field ends up here and nothing
    // is converted.
    if (exit == fieldEscape)
      logMessage("user aborted", false);
    else
      checkAndConvert();
    showConverterKeys(ConverterKeys::menu);
  }
  blankNameFields();
  return key != kEscape;
}

void runConverterMenu() {
  std::uint8_t selection = 1;
  while (converterMenuPass(selection)) {
  }
}

// The window is set to the whole page before the clear, which works on the current window.
void shutDownConverter() {
  showCursor(true);
  setTextColours(15, 0);
  platform::consoleSetWindow(1, 1, platform::kPageColumns, platform::kPageRows);
  platform::consoleClearWindow();
  platform::consoleWrite("Telvor directory converter\r\n");
}
