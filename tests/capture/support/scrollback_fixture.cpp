/*
 * Feeds the scroll-back store, drives its viewer with queued keys and returns what both leave
 * behind as text and attributes. Lines are drawn on screen row 1 and stored from there. The
 * viewer's screens are dumped to files in BINARY by a macro key pressed after each step, and read
 * once the viewer has ended. Message boxes are read off the screen while the program waits, by a
 * wait source that lives from SetUp to TearDown.
 */
#include "tests/capture/support/scrollback_fixture.h"

#include <filesystem>
#include <string_view>

#include "capture/scrollback.h"
#include "ground/scroll_lines.h"
#include "ground/session.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/wait.h"
#include "ui/screen.h"

namespace {

std::string trimmed(std::string text) {
  const std::size_t from = text.find_first_not_of(' ');
  if (from == std::string::npos) return {};
  text.erase(text.find_last_not_of(' ') + 1);
  return text.substr(from);
}

int noDescriptors(void*, pollfd*, int, std::uint64_t*) { return 0; }

// A box stays up for its whole delay: one entry for each box, however
// often the wait looks.
void watchBoxes(void* context, const pollfd*, int) {
  if (rowText(10).find(" Message ") == std::string::npos) return;
  auto& boxes = *static_cast<std::vector<std::pair<std::string, std::string>>*>(context);
  std::pair<std::string, std::string> box{trimmed(rowText(11).substr(23, 33)), trimmed(rowText(12).substr(23, 33))};
  // Only a box that differs from the last entry is added, since the same box is seen at many
  // looks.
  if (boxes.empty() || boxes.back() != box) boxes.push_back(box);
}

}  // namespace

std::string lineText(int n) { return "line " + std::to_string(n); }

std::uint8_t lineAttr(int n) { return static_cast<std::uint8_t>(0x10 * (n % 7) + 1 + n % 15); }

std::string Page::row(int r) const {
  std::string text = bytes.substr(static_cast<std::size_t>(r - 1) * 160, 160);
  std::string chars;
  for (std::size_t i = 0; i < text.size(); i += 2) chars.push_back(text[i]);
  // The explicit length 2 keeps the zero byte in the set. On a blank row the search gives npos,
  // and npos + 1 is 0, so everything is erased.
  chars.erase(chars.find_last_not_of(std::string_view(" \0", 2)) + 1);
  return chars;
}

std::uint8_t Page::ch(int r, int c) const {
  return static_cast<std::uint8_t>(bytes[static_cast<std::size_t>((r - 1) * 160 + (c - 1) * 2)]);
}

std::uint8_t Page::attr(int r, int c) const {
  return static_cast<std::uint8_t>(bytes[static_cast<std::size_t>((r - 1) * 160 + (c - 1) * 2 + 1)]);
}

std::string Page::numbers() const {
  std::string text;
  for (int c = 67; c <= 75; ++c) text.push_back(static_cast<char>(ch(24, c)));
  return text;
}

void ScrollbackTest::SetUp() {
  SpineTest::SetUp();
  platform::setDiskFreeOverride(100'000'000);
  std::filesystem::create_directory(home + "/BINARY");
  KeyMacroTable[kDumpKey] = "@SCREENDUMP";
  // The source holds a pointer to this fixture's boxes, so TearDown must remove it before the
  // fixture goes.
  watcher_ = platform::addWaitSource({&boxes, noDescriptors, watchBoxes});
}

void ScrollbackTest::TearDown() {
  platform::removeWaitSource(watcher_);
  SpineTest::TearDown();
}

void ScrollbackTest::makeStore(int records) {
  scrollbackLines = static_cast<std::uint16_t>(records);
  prepareScrollbackFile();
  boxes.clear();
  // The boxes and the save that come with making the file are dropped, so a test sees only what
  // follows.
  calls().clear();
}

void ScrollbackTest::finishLines(int from, int count) {
  for (int n = from; n < from + count; ++n) finishLine(lineText(n), lineAttr(n));
}

void ScrollbackTest::finishLine(const std::string& text, std::uint8_t attr) {
  // Blanks the whole row first, or the end of a longer line before would be stored with this one.
  writeAt(std::string(80, ' '), 1, 1, 0x07);
  writeAt(text, 1, 1, attr);
  if (storeScrollLine(1)) {
    flushScrollLines(50);
    scrollLineCount = 0;
  }
}

std::string ScrollbackTest::record(int k) {
  return readFile("TELVOR.SCL").substr(static_cast<std::size_t>(k - 1) * 160, 160);
}

std::string ScrollbackTest::recordText(int k) {
  Page page{record(k)};
  return page.row(1);
}

std::uintmax_t ScrollbackTest::fileRecords() const {
  return std::filesystem::file_size(home + "/TELVOR.SCL") / 160;
}

std::vector<Page> ScrollbackTest::viewerScreens(const std::vector<Step>& steps) {
  platform::keyboardPush(ext(kDumpKey));
  for (const Step& step : steps) {
    for (const std::uint16_t key : step) platform::keyboardPush(key);
    platform::keyboardPush(ext(kDumpKey));
  }
  // Esc comes last and ends the viewer, so that showScrollback returns.
  platform::keyboardPush(chr(27));
  // Emptied so that the files read below, T_00001 onwards, come from this run and not an earlier
  // one.
  std::filesystem::remove_all(home + "/BINARY");
  std::filesystem::create_directory(home + "/BINARY");
  showScrollback();
  std::vector<Page> pages;
  for (std::size_t i = 1; i <= steps.size() + 1; ++i) {
    std::string name = std::to_string(i);
    name.insert(0, 5 - name.size(), '0');
    pages.push_back(Page{readFile("BINARY/T_" + name + ".BIN")});
  }
  return pages;
}

std::vector<std::uint16_t> typed(const std::string& text) {
  std::vector<std::uint16_t> keys;
  for (char c : text) keys.push_back(chr(c));
  return keys;
}
