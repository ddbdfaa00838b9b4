#pragma once
// A framed area of text lines that grows at the bottom and scrolls up, for
// the tools that show what arrives from the line (the modem's answers, the
// ring monitor's calls).
#include <string>
#include <string_view>
#include <vector>

struct LineWindow {
  int top = 0, left = 0, rows = 0, width = 0;  // the area inside a frame
  std::vector<std::string> lines;              // the last `rows` lines
};
void addWindowLine(LineWindow& window, std::string_view text);
// The line at the bottom, still growing, is replaced.
void setLastWindowLine(LineWindow& window, std::string_view text);
void drawLineWindow(const LineWindow& window);
