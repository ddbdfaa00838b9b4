// The text search (entry 16) on the terminal screen and in the scroll-back
// viewer, and the scroll-back store with the real start-up and shut-down
// entries: its position kept from one run to the next in the session
// block, its size saved in TELVOR.CFG when the disk cut it.
#include <cstring>
#include <string>
#include <vector>

#include "capture/scrollback.h"
#include "core/startup.h"
#include "ground/overlay_loader.h"
#include "ground/scroll_lines.h"
#include "ground/session.h"
#include "overlay/entries.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/pc/text_page.h"
#include "tests/capture/support/scrollback_fixture.h"
#include "ui/screen.h"

namespace {

namespace scan = platform::scan;

constexpr std::uint8_t kAltZ = 0x2C;  // "@TEXTSEARCH" by default
constexpr std::uint8_t kMark = 0x30;  // the hits: the highlight bar's colours

class TextSearchTest : public ScrollbackTest {
 protected:
  void SetUp() override {
    ScrollbackTest::SetUp();
    useOverlayTable(&telvorOverlayTable);
    resetTextSearch();
    sessionNotices.clear();
    configProblems.clear();
    lastWaitPage.clear();
    platform::WaitSource watcher;
    watcher.collect = [](void*, pollfd*, int, std::uint64_t*) { return 0; };
    watcher.dispatch = [](void*, const pollfd*, int) {
      lastWaitPage.assign(reinterpret_cast<const char*>(platform::textPage), platform::kPageBytes);
    };
    watcher_ = platform::addWaitSource(watcher);
  }
  void TearDown() override {
    platform::removeWaitSource(watcher_);
    ScrollbackTest::TearDown();
  }
  // The page as it was at the last wait.
  static std::string lastWaitPage;

 private:
  int watcher_ = -1;
};
std::string TextSearchTest::lastWaitPage;

void expectMarked(const Page& page, int row, int from, int length, std::uint8_t unmarked, const std::string& what) {
  for (int c = from; c < from + length; ++c) EXPECT_EQ(page.attr(row, c), kMark) << what << ": row " << row << " column " << c;
  if (from > 1) {
    EXPECT_EQ(page.attr(row, from - 1), unmarked) << what << ": before the hit";
  }
  EXPECT_EQ(page.attr(row, from + length), unmarked) << what << ": after the hit";
}

TEST_F(TextSearchTest, OnTheTerminalScreenEveryHitIsMarkedInAnyCaseUntilAKey) {
  terminalRows = 24;
  writeAt("Hello world, HELLO again", 3, 1, 0x1E);
  writeAt("  say hElLo", 10, 1, 0x07);
  writeAt("hello at the foot", 24, 1, 0x4F);
  writeAt("status line hello", 25, 1, 0x70);  // not the terminal's
  platform::setCursorPosition(4, 8);
  showCursor(true);
  ScreenImage before;
  saveOrRestoreScreen(before, true);

  platform::keyboardPush(ext(kDumpKey));  // the field offers it to the dump
  for (const std::uint16_t key : typed("hello\r")) platform::keyboardPush(key);
  platform::keyboardPushAt(platform::monotonicMs() + 5000, chr('x'));
  EXPECT_EQ(callOverlay(ovl::textSearch, 0), 4);

  const Page prompt{readFile("BINARY/T_00001.BIN")};
  EXPECT_EQ(prompt.row(25), " Find on screen (any case):");
  const Page marked{lastWaitPage};
  expectMarked(marked, 3, 1, 5, 0x1E, "Hello");
  expectMarked(marked, 3, 14, 5, 0x1E, "HELLO");
  expectMarked(marked, 10, 7, 5, 0x07, "hElLo");
  expectMarked(marked, 24, 1, 5, 0x4F, "hello");
  EXPECT_EQ(marked.row(25), " 4 hits (any case); a key goes back") << "over the whole status line";
  EXPECT_EQ(std::memcmp(before.bytes, platform::textPage, kScreenImageBytes), 0) << "the key took the marks away";
  EXPECT_EQ(platform::cursorRow(), 4);
  EXPECT_EQ(platform::cursorColumn(), 8);
  EXPECT_FALSE(platform::cursorHidden());
}

TEST_F(TextSearchTest, NothingOnTheScreenIsNotFoundAndEscCancels) {
  terminalRows = 24;
  writeAt("nothing to see", 5, 1, 0x07);
  ScreenImage before;
  saveOrRestoreScreen(before, true);
  for (const std::uint16_t key : typed("zzz\r")) platform::keyboardPush(key);
  EXPECT_EQ(callOverlay(ovl::textSearch, 0), 0);
  const std::vector<std::pair<std::string, std::string>> told = {{"Not found", "\"zzz\""}};
  EXPECT_EQ(boxes, told);
  EXPECT_EQ(std::memcmp(before.bytes, platform::textPage, kScreenImageBytes), 0);

  boxes.clear();
  for (const std::uint16_t key : typed("\b\b\bsee\x1b")) platform::keyboardPush(key);
  EXPECT_EQ(callOverlay(ovl::textSearch, 0), 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(std::memcmp(before.bytes, platform::textPage, kScreenImageBytes), 0);
}

TEST_F(TextSearchTest, InTheViewerTheRingIsSearchedOnwardsAndRoundAndTheWindowJumps) {
  makeStore(300);
  for (int n = 1; n <= 200; ++n)
    finishLine(n == 20 || n == 150 || n == 190 ? lineText(n) + " Needle here" : lineText(n), lineAttr(n));
  // The window opens on lines 178 to 200; 75 lines from 127 on are held.
  std::vector<Step> steps = {
      {ext(kAltZ)},                 // 1: the field, dumped from inside it
      typed("NEEDLE\r"),            // 2: 190, on the screen already
      {chr('n')},                   // 3: round to 20, a block away
      {ext(scan::down)},            // 4
      {ext(scan::up)},              // 5: the marks stay in the memory
      {chr('n')},                   // 6: 150, another block
      {chr('n')},                   // 7: 190, in memory but not on the screen
  };
  Step again = {ext(kAltZ), chr('\r')};  // 8: the same key with the text it offers
  steps.push_back(again);
  Step nowhere = {ext(kAltZ)};
  for (int i = 0; i < 6; ++i) nowhere.push_back(chr('\b'));
  for (const std::uint16_t key : typed("nowhere\r")) nowhere.push_back(key);
  steps.push_back(nowhere);     // 9: not found, the window stays
  steps.push_back({chr('n')});  // 10: the same again
  const auto pages = viewerScreens(steps);

  struct Expected {
    int top;
    int markedRow;  // 0: none
    int line;       // the line on that row
  };
  const Expected expected[] = {
      {178, 0, 0},  {178, 0, 0},    {178, 13, 190}, {20, 1, 20},  {21, 0, 0},  {20, 1, 20},
      {150, 1, 150}, {178, 13, 190}, {20, 1, 20},   {20, 1, 20},  {20, 1, 20},
  };
  ASSERT_EQ(pages.size(), std::size(expected));
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Expected& e = expected[i];
    const std::string at = "step " + std::to_string(i);
    EXPECT_EQ(pages[i].row(1).substr(0, lineText(e.top).size()), lineText(e.top)) << at;
    if (i == 1) continue;  // the field covers the bar
    std::string numbers = std::to_string(e.top);
    numbers.insert(0, 4 - numbers.size(), ' ');
    EXPECT_EQ(pages[i].numbers().substr(0, 5), numbers + ",") << at;
    if (e.markedRow == 0) continue;
    EXPECT_EQ(pages[i].row(e.markedRow), lineText(e.line) + " Needle here") << at;
    const int column = static_cast<int>(lineText(e.line).size()) + 2;
    expectMarked(pages[i], e.markedRow, column, 6, lineAttr(e.line), at);
  }
  EXPECT_EQ(pages[1].row(25), " Find (any case, n: next):");
  for (int row = 2; row <= 23; ++row)
    for (int column = 1; column <= 80; ++column) EXPECT_NE(pages[3].attr(row, column), kMark) << "only the hits marked";
  int notFound = 0;
  for (const auto& box : boxes) notFound += box == std::pair<std::string, std::string>{"Not found", "\"nowhere\""};
  EXPECT_EQ(notFound, 2);
}

// --- The store with the real start-up and shut-down --------------------------

using SessionScrollbackTest = TextSearchTest;

bool told(const std::vector<std::pair<std::string, std::string>>& boxes, const std::string& line2) {
  for (const auto& box : boxes)
    if (box.second == line2) return true;
  return false;
}

TEST_F(SessionScrollbackTest, TheRingPositionSurvivesARestartAndANewSizeRemakesTheFile) {
  // F9 dumps the screen in these tests.
  writeFile("TELVOR.CFG", "scrollback_lines = 100\nkey.f9 = @SCREENDUMP\n");
  startSession();
  ASSERT_TRUE(scrollEnabled);
  EXPECT_TRUE(told(boxes, "TELVOR.SCL will hold 100 lines"));
  finishLines(1, 160);  // 150 written; 10 held, which the end does not write
  shutDownSession();

  // The next run: nothing of the last one but its files.
  resetScrollbackState();
  boxes.clear();
  startSession();
  EXPECT_FALSE(told(boxes, "TELVOR.SCL will hold 100 lines")) << "the file was kept";
  EXPECT_TRUE(scrollEnabled);
  EXPECT_TRUE(scrollWrapped);
  EXPECT_EQ(scrollWritePos, 51);
  EXPECT_EQ(scrollCapacity, 100);
  const auto pages = viewerScreens({{ext(scan::home)}});
  EXPECT_EQ(pages[0].row(23), lineText(150));
  EXPECT_EQ(pages[1].row(1), lineText(51));
  shutDownSession();

  // A new size in TELVOR.CFG: the file is made again, empty.
  writeFile("TELVOR.CFG", "scrollback_lines = 120\n");
  resetScrollbackState();
  boxes.clear();
  startSession();
  EXPECT_TRUE(told(boxes, "TELVOR.SCL will hold 120 lines"));
  EXPECT_EQ(fileRecords(), 120u);
  EXPECT_EQ(scrollWritePos, 1);
  EXPECT_FALSE(scrollWrapped);
  shutDownSession();
}

TEST_F(SessionScrollbackTest, ASizeTheDiskCannotHoldIsCutAndSaved) {
  writeFile("TELVOR.CFG", "scrollback_lines = 2000\n");
  platform::setDiskFreeOverride(160 * 500);
  startSession();
  EXPECT_TRUE(told(boxes, "TELVOR.SCL will hold 481 lines"));
  EXPECT_EQ(fileRecords(), 481u);
  EXPECT_NE(readFile("TELVOR.CFG").find("scrollback_lines = 481"), std::string::npos) << readFile("TELVOR.CFG");
  shutDownSession();
}

}  // namespace
