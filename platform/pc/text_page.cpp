#include "platform/pc/text_page.h"

#include <algorithm>

namespace platform {

std::uint8_t textPage[kPageBytes];

namespace {
int cursorRowValue = 0;
int cursorColumnValue = 0;
std::uint16_t cursorShapeValue = kDefaultCursorShape;
VideoMode videoModeValue = VideoMode::colour;
}  // namespace

void setCursorPosition(int row, int column) {
  cursorRowValue = std::clamp(row, 0, kPageRows - 1);
  cursorColumnValue = std::clamp(column, 0, kPageColumns - 1);
}
int cursorRow() { return cursorRowValue; }
int cursorColumn() { return cursorColumnValue; }

void setCursorShape(std::uint16_t shape) { cursorShapeValue = shape; }
std::uint16_t cursorShape() { return cursorShapeValue; }

void setVideoMode(VideoMode mode) { videoModeValue = mode; }
VideoMode videoMode() { return videoModeValue; }

void resetTextPage() {
  for (std::size_t i = 0; i < kPageBytes; i += 2) {
    textPage[i] = ' ';
    textPage[i + 1] = 0x07;
  }
  cursorRowValue = 0;
  cursorColumnValue = 0;
  cursorShapeValue = kDefaultCursorShape;
  videoModeValue = VideoMode::colour;
}

}  // namespace platform
