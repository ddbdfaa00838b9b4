/*
 * Registers a wait source whose callback copies the text page, so pictures are taken from inside
 * waits that the test cannot step into. A page equal to the newest picture is dropped; a changed
 * one is stored and then searched for the message box, whose two lines are kept apart. The picture
 * functions work on such a stored copy, with rows and columns counted from 1.
 */
#include "tests/core/support/screen_watch.h"

#include <poll.h>

#include "platform/dos/wait.h"
#include "platform/pc/text_page.h"

namespace {
std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}
}  // namespace

ScreenWatch::ScreenWatch() {
  const auto noDescriptors = [](void*, pollfd*, int, std::uint64_t*) { return 0; };
  source_ = platform::addWaitSource({this, noDescriptors, look});
}

ScreenWatch::~ScreenWatch() { platform::removeWaitSource(source_); }

void ScreenWatch::clear() {
  pictures_.clear();
  boxes_.clear();
  boxShown_ = false;
}

void ScreenWatch::look(void* self, const pollfd*, int) {
  auto& watch = *static_cast<ScreenWatch*>(self);
  const std::string page(reinterpret_cast<const char*>(platform::textPage), platform::kPageBytes);
  // Compared with the newest picture alone, so a page going A, B, A gives three pictures.
  if (!watch.pictures_.empty() && watch.pictures_.back() == page) return;
  watch.pictures_.push_back(page);
  // The box's frame has " Message " in its top row (10); its lines are
  // rows 11 and 12, columns 24 to 56.
  const bool box = pictureText(page, 10, 36, 44) == " Message ";
  if (box) {
    const ShownBox shown{trimmed(pictureText(page, 11, 24, 56)), trimmed(pictureText(page, 12, 24, 56))};
    // A box still up while the page changes elsewhere is not counted twice. The same text counts
    // again once a picture without the box has come between.
    if (!watch.boxShown_ || watch.boxes_.empty() || !(watch.boxes_.back() == shown)) watch.boxes_.push_back(shown);
  }
  watch.boxShown_ = box;
}

std::string pictureText(const std::string& picture, int row, int from, int to) {
  std::string text;
  for (int column = from; column <= to; ++column) text.push_back(static_cast<char>(pictureChar(picture, row, column)));
  return text;
}

std::uint8_t pictureChar(const std::string& picture, int row, int column) {
  // A row is 80 cells of two bytes, character first: row 2, column 3 is byte 160 + 4 = 164, its
  // attribute byte 165.
  return static_cast<std::uint8_t>(picture[static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2)]);
}

std::uint8_t pictureAttr(const std::string& picture, int row, int column) {
  return static_cast<std::uint8_t>(picture[static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2 + 1)]);
}
