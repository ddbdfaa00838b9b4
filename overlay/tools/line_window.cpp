/*
 * Keeps the newest lines of a text area, dropping the oldest once there are more than rows, and
 * paints them from the top; changes to the lines show only after drawLineWindow() is called.
 */
#include "overlay/tools/line_window.h"

#include "overlay/tools/tool_screen.h"

void addWindowLine(LineWindow& window, std::string_view text) {
  window.lines.emplace_back(text);
  while (static_cast<int>(window.lines.size()) > window.rows) window.lines.erase(window.lines.begin());
}

void setLastWindowLine(LineWindow& window, std::string_view text) {
  if (window.lines.empty()) addWindowLine(window, text);
  else window.lines.back() = std::string(text);
}

void drawLineWindow(const LineWindow& window) {
  for (int r = 0; r < window.rows; ++r) {
    const std::size_t i = static_cast<std::size_t>(r);
    // Rows without a line yet are written as blanks.
    writeAt(fitted(i < window.lines.size() ? std::string_view(window.lines[i]) : std::string_view(), window.width),
            window.top + r, window.left, toolColours::text());
  }
}
