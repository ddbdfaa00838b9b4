/*
 * Resets the toolkit before each test and records what the page looks like while a function under
 * test waits for a key. A test calls pressLaterAndPicture and then the blocking function; the
 * platform's wait inside it calls dispatchPicture, which copies the page and the cursor shape once
 * the key is due. pictureRow and pictureAttr read that copy afterwards, whatever the page shows by
 * then.
 */
#include "tests/ui/ui_fixture.h"

#include <cstring>

#include "ground/session.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/pc/text_page.h"
#include "ui/field_editor.h"
#include "ui/frames.h"
#include "ui/macros.h"
#include "ui/menus.h"
#include "ui/screen.h"
#include "ui/screen_tools.h"

void UiTest::SetUp() {
  HeadlessTest::SetUp();
  resetDisplaySettings();
  resetMacroSettings();
  resetFrameSettings();
  resetMenus();
  resetFieldOptions();
  resetScreenTools();
  for (auto& macro : KeyMacroTable) macro.clear();
}

void UiTest::TearDown() {
  // The source holds a pointer to this fixture and must not outlive it; -1 means none was added.
  if (pictureSource_ >= 0) platform::removeWaitSource(pictureSource_);
  HeadlessTest::TearDown();
}

void UiTest::pressLaterAndPicture(std::uint64_t afterMs, std::uint16_t key) {
  pictureDueMs_ = platform::monotonicMs() + afterMs;
  platform::keyboardPushAt(pictureDueMs_, key);
  pictureTaken_ = false;
  // One source serves the whole test: a later call just moves the due time and clears the flag.
  if (pictureSource_ < 0)
    pictureSource_ = platform::addWaitSource({this, [](void*, pollfd*, int, std::uint64_t*) { return 0; }, dispatchPicture});
}

void UiTest::dispatchPicture(void* self, const pollfd*, int) {
  // The clock has moved before any source is dispatched, so the wait that
  // reaches the key's moment is recognised here whether or not the keyboard's
  // own source, which may sit before or after this one, has released it yet.
  auto* test = static_cast<UiTest*>(self);
  // The first dispatch at or after the due time takes the picture; later ones must not overwrite
  // it.
  if (test->pictureTaken_ || platform::monotonicMs() < test->pictureDueMs_) return;
  std::memcpy(test->picture_, platform::textPage, 4000);
  test->pictureShape_ = platform::cursorShape();
  test->pictureTaken_ = true;
}

std::string UiTest::pictureRow(int row, int from, int to) const {
  std::string text;
  for (int c = from; c <= to; ++c) text.push_back(static_cast<char>(picture_[cellOffset(row, c)]));
  return text;
}

std::uint8_t UiTest::pictureAttr(int row, int column) const { return picture_[cellOffset(row, column) + 1]; }

void UiTest::paint(int row, int column, const std::string& text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The offset runs on past column 80, so a long text continues in the next row.
    const std::size_t at = cellOffset(row, column) + i * 2;
    platform::pokePage(at, static_cast<std::uint8_t>(text[i]));
    platform::pokePage(at + 1, attr);
  }
}

void UiTest::bind(std::uint8_t key, const char* text) { KeyMacroTable[key] = text; }

// Both ends are included: 3 to 25 gives 23 characters starting at index 2.
std::string cellsText(int row, int from, int to) { return rowText(row).substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1)); }
