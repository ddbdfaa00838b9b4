#include "dirconv/converter_screen.h"

#include <cstdint>
#include <string>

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

std::uint8_t editName(PString<40>& name, int row) {
  PString<255> work = name.view();
  int cursor = 0;  // after the end of the text
  const std::uint8_t exit = editField(makeAttr(15, 1), kNameColumn, row, work, kNameLength, kNameLength, cursor);
  name = work.view();
  return exit;
}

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
  menuLayout = {2, 2, 1, 19, makeAttr(0, 7), makeAttr(15, 0)};
}

void drawConverterScreen() {
  drawFrame(makeAttr(3, 0), 1, 1, 41, 19, frameSingle);
  writeAt("Telvor to Telvor", 1, 4, makeAttr(11, 0));
  writeAt("other to Telvor", 1, 24, makeAttr(11, 0));
  writeCharsAt("\xC2", 1, 21);
  writeCharsAt("\xC1", 19, 21);
  verticalLine(makeAttr(3, 0), 21, 2, 18, '\xB3');
  writeAt("v7.5 to v8.5", 2, 3, makeAttr(15, 0));

  drawFrame(makeAttr(11, 0), 43, 1, 80, 19, frameSingle);
  writeAt("messages", 1, 67, makeAttr(3, 0));

  const std::string field = std::string(spaces(kNameLength).view()) + "]";
  drawFrame(makeAttr(1, 0), 1, 20, 80, 22, frameSingle);
  writeAt("Input  [" + field, kInputRow, 3, makeAttr(14, 0));
  drawFrame(makeAttr(9, 0), 1, 23, 80, 25, frameSingle);
  writeAt("Output [" + field, kOutputRow, 3, makeAttr(11, 0));
}

bool converterMenuPass(std::uint8_t& selection) {
  const char key = menuSelect(kHotKeys, selection);
  if (key == kEnter) {
    clearMessageLog();
    std::uint8_t exit = editName(inputName, kInputRow);
    // Up, Down, PgUp or PgDn from the input field go straight on.
    if (exit == fieldEnter) exit = editName(outputName, kOutputRow);
    if (exit == fieldEscape)
      logMessage("user aborted", false);
    else
      checkAndConvert();
  }
  blankNameFields();
  return key != kEscape;
}

void runConverterMenu() {
  std::uint8_t selection = 1;
  while (converterMenuPass(selection)) {
  }
}

void shutDownConverter() {
  showCursor(true);
  setTextColours(15, 0);
  platform::consoleSetWindow(1, 1, platform::kPageColumns, platform::kPageRows);
  platform::consoleClearWindow();
  platform::consoleWrite("Telvor directory converter\r\n");
}
