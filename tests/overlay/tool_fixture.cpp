/*
 * Runs an overlay tool on the virtual clock, with keys and host bytes that arrive at set moments.
 * While the tool waits, a wait source names the next moment bytes are due and then hands them to
 * the line on COM1. The screen and cursor are remembered before the run and compared after it, and
 * the watch is searched for what showed in between. The queue of host bytes is shared by all
 * tests, so it is emptied at both ends of each.
 */
#include "tests/overlay/tool_fixture.h"

#include <cstring>
#include <map>

#include "ground/overlay_loader.h"
#include "platform/dos/clock.h"
#include "platform/dos/wait.h"
#include "platform/line/line_port.h"
#include "platform/pc/text_page.h"

namespace {
// Bytes the host sends later, by the time they go.
std::multimap<std::uint64_t, std::string> laterBytes;

// Only moves the wake-up forward, so an earlier moment asked for by another source stands.
int collectLater(void*, pollfd*, int, std::uint64_t* wakeAt) {
  if (!laterBytes.empty() && laterBytes.begin()->first < *wakeAt) *wakeAt = laterBytes.begin()->first;
  return 0;
}
// Sends all that is due, oldest first; bytes for the same moment keep the order they were queued
// in. COM1 must have a line by then.
void dispatchLater(void*, const pollfd*, int) {
  while (!laterBytes.empty() && laterBytes.begin()->first <= platform::monotonicMs()) {
    platform::lineReceiveText(*platform::lineForCom(1), laterBytes.begin()->second);
    laterBytes.erase(laterBytes.begin());
  }
}
}  // namespace

Keys keysFor(const std::string& text) {
  Keys keys;
  for (const char c : text) keys.push_back(charKey(c));
  return keys;
}

Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void ToolTest::SetUp() {
  SpineTest::SetUp();
  useOverlayTable(&telvorOverlayTable);
  for (int row = 1; row <= 25; ++row)
    writeAt(std::string(80, static_cast<char>('a' + row - 1)), row, 1, static_cast<std::uint8_t>(row));
  platform::setCursorPosition(4, 7);
  showCursor(true);
  laterBytes.clear();
  hostSource_ = platform::addWaitSource({nullptr, collectLater, dispatchLater});
  watch.clear();
}

void ToolTest::TearDown() {
  platform::removeWaitSource(hostSource_);
  laterBytes.clear();
  SpineTest::TearDown();
}

void ToolTest::remember() {
  saveOrRestoreScreen(page_, true);
  row_ = platform::cursorRow();
  column_ = platform::cursorColumn();
  shape_ = platform::cursorShape();
}

bool ToolTest::screenAsRemembered() const {
  return std::memcmp(page_.bytes, platform::textPage, kScreenImageBytes) == 0 && platform::cursorRow() == row_ &&
         platform::cursorColumn() == column_ && platform::cursorShape() == shape_;
}

// Starts one step early because the loop adds 10 before each push: at 1000 with the default delay,
// the keys come at 1010, 1020 and so on.
void ToolTest::press(const Keys& keys, std::uint64_t firstAfterMs) {
  std::uint64_t at = platform::monotonicMs() + firstAfterMs - 10;
  for (const std::uint16_t k : keys) platform::keyboardPushAt(at += 10, k);
}

std::int16_t ToolTest::runTool(int entry, const Keys& keys, const std::string& text, std::int16_t value) {
  remember();
  press(keys);
  return callOverlayText(entry, text, value);
}

void ToolTest::hostSendsAt(std::uint64_t atMs, const std::string& bytes) { laterBytes.emplace(atMs, bytes); }

std::string ToolTest::pictureRows(const std::string& picture) {
  std::string rows;
  for (int r = 1; r <= 25; ++r) {
    std::string row = pictureText(picture, r, 1, 80);
    // On a blank row npos + 1 wraps to 0, so the whole row is erased.
    row.erase(row.find_last_not_of(' ') + 1);
    rows += row + "\n";
  }
  return rows;
}

std::string ToolTest::pictureWith(const std::string& text) const {
  const auto& pictures = watch.pictures();
  for (auto it = pictures.rbegin(); it != pictures.rend(); ++it)
    if (pictureRows(*it).find(text) != std::string::npos) return *it;
  return {};
}

bool ToolTest::shown(const std::string& text) const { return !pictureWith(text).empty(); }
