#include "platform/pc/text_page.h"

namespace platform {

std::uint8_t textPage[kPageBytes];
CursorPlace cursorPlace;

namespace {
std::uint16_t cursorShapeValue = kDefaultCursorShape;
VideoMode videoModeValue = VideoMode::colour;

bool insidePage(std::size_t offset, std::size_t count) { return offset <= kPageBytes && count <= kPageBytes - offset; }
}  // namespace

void copyPageBytes(std::size_t to, std::size_t from, std::size_t count) {
  if (insidePage(to, count) && insidePage(from, count)) {
    std::memmove(textPage + to, textPage + from, count);
    return;
  }
  // Partly or wholly off the page: every byte of the page the copy reaches
  // gets what its source held before anything was stored.
  std::uint8_t copied[kPageBytes];
  std::memcpy(copied, textPage, kPageBytes);
  for (std::size_t at = 0; at < kPageBytes; ++at) {
    const std::size_t i = at - to;  // offsets wrap as unsigned numbers
    if (i < count) copied[at] = peekPage(from + i);
  }
  std::memcpy(textPage, copied, kPageBytes);
}

void fillPageCells(std::size_t offset, std::size_t count, std::uint8_t character, std::uint8_t attribute) {
  if (offset >= kPageBytes) return;
  // What lies past the page is dropped, as pokePage drops it.
  const std::size_t end = std::min(kPageBytes, offset + std::min(count, kPageBytes) * 2);
  std::size_t at = offset;
  for (; at + 1 < end; at += 2) {
    textPage[at] = character;
    textPage[at + 1] = attribute;
  }
  if (at < end) textPage[at] = character;
}

void setCursorShape(std::uint16_t shape) { cursorShapeValue = shape; }
std::uint16_t cursorShape() { return cursorShapeValue; }

void setVideoMode(VideoMode mode) { videoModeValue = mode; }
VideoMode videoMode() { return videoModeValue; }

void resetTextPage() {
  for (std::size_t i = 0; i < kPageBytes; i += 2) {
    textPage[i] = ' ';
    textPage[i + 1] = 0x07;
  }
  cursorPlace = {};
  cursorShapeValue = kDefaultCursorShape;
  videoModeValue = VideoMode::colour;
}

}  // namespace platform
