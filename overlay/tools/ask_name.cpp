/*
 * Draws a framed edit field over three screen rows, keeps editing until Enter or Esc ends it, then
 * puts the covered rows back.
 */
#include "overlay/tools/ask_name.h"

#include "overlay/tools/tool_screen.h"
#include "ui/field_editor.h"

namespace {
constexpr int kLeft = 10, kRight = 71, kTop = 10, kBottom = 12;
}

bool askName(std::string_view title, std::string_view label, std::string& text) {
  // Rows kTop to kBottom at full width, two bytes a cell; a taller window needs a larger buffer
  // and both counts raised.
  std::uint8_t cells[3 * 80 * 2];
  readScreenCells(cellOffset(kTop, 1), cells, 3 * 80);
  drawToolWindow(kLeft, kTop, kRight, kBottom, title, "Enter takes it, Esc cancels");
  writeAt(label, kTop + 1, kLeft + 2, toolColours::text());
  setFieldOptions(1, 1, 0, 1, 0, 0, 1);
  const int column = kLeft + 3 + static_cast<int>(label.size());
  PString<120> typed(std::string_view{text});
  int cursor = 0;
  std::uint8_t how = 0;
  while (how != fieldEnter && how != fieldEscape)
    how = editField(toolColours::field(), column, kTop + 1, typed, 120, kRight - 1 - column, cursor);
  showCursor(false);
  writeScreenCells(cells, cellOffset(kTop, 1), 3 * 80);
  text = typed.str();
  return how == fieldEnter;
}
