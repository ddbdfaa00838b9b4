// Entry 34: backwards text. The user types a text and it goes to the board
// the other way round, last character first, as if typed so: no line end
// is added, so that it can stand in the middle of a line being written.
#include <algorithm>
#include <string>

#include "overlay/entries.h"
#include "overlay/tools/tool_screen.h"
#include "serial/driver.h"
#include "ui/field_editor.h"
#include "ui/frames.h"

namespace {
constexpr int kLeft = 6, kRight = 75, kTop = 10, kBottom = 13;
}

std::int16_t entryBackwardsText(OverlayArgs&) {
  if (!portOpen) {
    messageBox("Backwards text", "The port is not open");
    return 0;
  }
  ToolScreen saved;
  takeToolScreen(saved);
  drawToolWindow(kLeft, kTop, kRight, kBottom, "Backwards text", "Enter sends it backwards, Esc cancels");
  writeAt("Text:", kTop + 1, kLeft + 2, toolColours::text());
  setFieldOptions(1, 1, 0, 1, 1, 0, 1);
  PString<200> text;
  int cursor = 0;
  std::uint8_t how = 0;
  while (how != fieldEnter && how != fieldEscape)
    how = editField(toolColours::field(), kLeft + 8, kTop + 1, text, 200, kRight - kLeft - 9, cursor);
  giveToolScreenBack(saved);
  if (how == fieldEscape || text.empty()) return 0;
  std::string reversed = text.str();
  std::reverse(reversed.begin(), reversed.end());
  return sendTyped(reversed) ? 1 : 0;
}
