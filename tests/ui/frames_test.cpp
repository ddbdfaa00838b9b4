/*
 * Draws frames, vertical lines and message boxes on the text page and compares characters and
 * attributes cell by cell. Frames and lines stay after the call and are read directly. messageBox
 * puts the screen back before it returns, so its tests make a key fall due during the delay and
 * let takePicture copy the page at that moment. The counter pictures must be zero before each box,
 * or the old copy is kept; shownPage is then read directly or copied back into the text page for
 * the cell helpers.
 */
#include "ui/frames.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/pc/text_page.h"
#include "tests/ui/ui_fixture.h"
#include "ui/screen.h"

using FramesTest = UiTest;

TEST_F(FramesTest, EachStyleHasItsBorderAndClearsTheInside) {
  struct Case {
    std::uint8_t style;
    std::string top, middle, bottom;
  } cases[] = {
      {1, "\xDA\xC4\xC4\xBF", "\xB3  \xB3", "\xC0\xC4\xC4\xD9"},
      {2, "\xD5\xCD\xCD\xB8", "\xB3  \xB3", "\xD4\xCD\xCD\xBE"},
      {3, "\xD6\xC4\xC4\xB7", "\xBA  \xBA", "\xD3\xC4\xC4\xBD"},
      {4, "\xC9\xCD\xCD\xBB", "\xBA  \xBA", "\xC8\xCD\xCD\xBC"},
      {5, "    ", "    ", "    "},
  };
  for (const Case& c : cases) {
    // The x cells give the frame something to clear: rows 3 and 4 must show blanks between the
    // sides, and in style 5 blanks for the sides too.
    paint(3, 10, "xxxx", 0x07);
    paint(4, 10, "xxxx", 0x07);
    drawFrame(0x1E, 10, 2, 13, 5, c.style);
    EXPECT_EQ(cellsText(2, 10, 13), c.top) << int(c.style);
    EXPECT_EQ(cellsText(3, 10, 13), c.middle) << int(c.style);
    EXPECT_EQ(cellsText(4, 10, 13), c.middle) << int(c.style);
    EXPECT_EQ(cellsText(5, 10, 13), c.bottom) << int(c.style);
    EXPECT_EQ(attrAt(3, 11), 0x1E);
    EXPECT_EQ(charAt(3, 14), ' ');
    EXPECT_EQ(attrAt(3, 14), 0x07);  // nothing outside the frame
  }
}

TEST_F(FramesTest, NarrowAndFlatFrames) {
  drawFrame(0x1E, 5, 1, 6, 4, frameSingle);  // width 2: corners and sides only
  EXPECT_EQ(cellsText(1, 5, 6), "\xDA\xBF");
  EXPECT_EQ(cellsText(2, 5, 6), "\xB3\xB3");
  EXPECT_EQ(cellsText(4, 5, 6), "\xC0\xD9");
  drawFrame(0x1E, 20, 10, 25, 11, frameDouble);  // height 2: top and bottom only
  EXPECT_EQ(cellsText(10, 20, 25), "\xC9\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(cellsText(11, 20, 25), "\xC8\xCD\xCD\xCD\xCD\xBC");
  EXPECT_EQ(cellsText(12, 20, 25), "      ");
}

TEST_F(FramesTest, AttributeZeroCyclesTheBorderColours) {
  drawFrame(0, 1, 1, 8, 6, frameSingle);
  // Six colours repeat, 1 9 3 11 3 9, so column 7 starts again with 1 and column 8 has 9.
  const std::uint8_t across[8] = {1, 9, 3, 11, 3, 9, 1, 9};
  for (int c = 1; c <= 8; ++c) {
    EXPECT_EQ(attrAt(1, c), across[c - 1]) << c;
    EXPECT_EQ(attrAt(6, c), across[c - 1]) << c;
  }
  // Rows 2 to 5 take the second to fifth colours. The corners belong to the horizontal edges: the
  // one at row 6, column 1 is 1, where counting by rows would give 9.
  const std::uint8_t down[4] = {9, 3, 11, 3};  // rows 2..5, index restarted at 2
  for (int r = 2; r <= 5; ++r) {
    EXPECT_EQ(attrAt(r, 1), down[r - 2]) << r;
    EXPECT_EQ(attrAt(r, 8), down[r - 2]) << r;
    EXPECT_EQ(attrAt(r, 4), 0);  // black on black until written into
  }
}

TEST_F(FramesTest, VerticalLines) {
  verticalLine(0x1E, 30, 3, 5, '\xB3');
  for (int r = 3; r <= 5; ++r) {
    EXPECT_EQ(charAt(r, 30), 0xB3);
    EXPECT_EQ(attrAt(r, 30), 0x1E);
  }
  EXPECT_EQ(charAt(2, 30), ' ');
  EXPECT_EQ(charAt(6, 30), ' ');
  verticalLine(0x1E, 31, 5, 4, '#');  // first after last: nothing
  EXPECT_EQ(charAt(4, 31), ' ');
  EXPECT_EQ(charAt(5, 31), ' ');
}

// What the message box shows, captured while it waits: a timed key arrives
// during the delay, and the keyboard's wait source takes a picture then.
namespace {
// 80 by 25 cells of two bytes, character then attribute.
std::uint8_t shownPage[4000];
int pictures = 0;
int collectNothing(void*, pollfd*, int, std::uint64_t*) { return 0; }
void takePicture(void*, const pollfd*, int) {
  // The box leaves the key unread, so it would still be pending on later calls; the counter makes
  // the first picture the one that is kept.
  if (platform::keyboardPending() > 0 && pictures == 0) {
    std::memcpy(shownPage, platform::textPage, 4000);
    ++pictures;
  }
}
}  // namespace

TEST_F(FramesTest, MessageBoxShowsForTheDelayAndRestoresRows1To13) {
  // Each row has its own letter, a to y, so a row restored in the wrong place would differ.
  for (int r = 1; r <= 25; ++r) paint(r, 1, std::string(80, static_cast<char>('a' + r - 1)), 0x1F);
  ScreenImage before;
  saveOrRestoreScreen(before, true);
  messageDelay = 2000;
  const std::uint64_t start = platform::monotonicMs();
  pictures = 0;
  platform::keyboardPushAt(start + 1000, 'k');
  const int source = platform::addWaitSource({nullptr, collectNothing, takePicture});
  messageBox("Screen saved to binary file", "T_00001.BIN");
  platform::removeWaitSource(source);
  // The key at 1000 ms does not shorten the 2000 ms delay.
  EXPECT_EQ(platform::monotonicMs() - start, 2000u);
  EXPECT_EQ(platform::keyboardPending(), 1);  // the box read no key
  ASSERT_EQ(pictures, 1);
  // This comparison has to come before the picture is copied over the text page.
  EXPECT_EQ(std::memcmp(before.bytes, platform::textPage, 4000), 0);

  // The picture taken while it showed.
  std::memcpy(platform::textPage, shownPage, 4000);
  EXPECT_EQ(cellsText(10, 23, 57), '\xDA' + std::string(12, '\xC4') + " Message " + std::string(12, '\xC4') + "\xBF");
  EXPECT_EQ(attrAt(10, 23), 0x3B);
  EXPECT_EQ(attrAt(10, 36), 0x3F);
  // Line 1 has 27 characters: column 25 + (31 - 27) / 2.
  EXPECT_EQ(cellsText(11, 27, 53), "Screen saved to binary file");
  EXPECT_EQ(attrAt(11, 27), 0x39);
  EXPECT_EQ(cellsText(12, 35, 45), "T_00001.BIN");  // 25 + 10
  EXPECT_EQ(attrAt(13, 23), 0x3B);  // the bottom-left corner is not shaded
  EXPECT_EQ(attrAt(13, 24), 0x38);
  EXPECT_EQ(attrAt(13, 57), 0x38);
  EXPECT_EQ(attrAt(11, 57), 0x38);
  EXPECT_EQ(attrAt(12, 57), 0x38);
  EXPECT_EQ(charAt(14, 23), 'n');  // row 14 is not part of the box
}

TEST_F(FramesTest, MessageLinesAreCentredRoundingDown) {
  struct Case {
    std::size_t length;
    int column;
  } cases[] = {{31, 25}, {1, 40}, {32, 24}, {33, 24}, {30, 25}};
  // The column is 25 + (31 - length) / 2, rounded down: length 32 gives 25 - 1 = 24, while integer
  // division toward zero would give 25.
  for (const Case& c : cases) {
    messageDelay = 1;
    pictures = 0;
    platform::keyboardPushAt(platform::monotonicMs(), 'k');
    const int source = platform::addWaitSource({nullptr, collectNothing, takePicture});
    messageBox(std::string(c.length, 'L'), "");
    platform::removeWaitSource(source);
    // messageBox did not read the key, so it is dropped here and cannot trigger a picture in the
    // next round before that round's own key.
    platform::resetKeyboard();
    ASSERT_EQ(pictures, 1);
    const std::size_t at = cellOffset(11, c.column);
    EXPECT_EQ(shownPage[at], 'L') << c.length;
    // Two bytes back is the character of the cell to the left.
    EXPECT_NE(shownPage[at - 2], 'L') << c.length;
    EXPECT_EQ(shownPage[cellOffset(11, c.column + static_cast<int>(c.length) - 1)], 'L') << c.length;
  }
}

TEST_F(FramesTest, NoCharacterOfALongLineReachesTheFrame) {
  // Lines of every length up to well past the box: the longer ones are
  // cut to the inside, columns 24 to 56, and the frame stays whole.
  for (std::size_t length = 1; length <= 90; ++length) {
    // The last round left its picture in the text page, so every row is painted afresh.
    for (int r = 1; r <= 25; ++r) paint(r, 1, std::string(80, '.'), 0x07);
    messageDelay = 1;
    pictures = 0;
    platform::keyboardPushAt(platform::monotonicMs(), 'k');
    const int source = platform::addWaitSource({nullptr, collectNothing, takePicture});
    messageBox(std::string(length, 'L'), std::string(length, 'M'));
    platform::removeWaitSource(source);
    platform::resetKeyboard();
    ASSERT_EQ(pictures, 1);
    std::memcpy(platform::textPage, shownPage, 4000);
    EXPECT_EQ(cellsText(10, 23, 57), '\xDA' + std::string(12, '\xC4') + " Message " + std::string(12, '\xC4') + "\xBF")
        << length;
    EXPECT_EQ(cellsText(13, 23, 57), '\xC0' + std::string(33, '\xC4') + "\xD9") << length;
    const std::size_t shown = std::min<std::size_t>(length, kMessageLineWidth);
    for (int row : {11, 12}) {
      // Each row has its own letter, so text landing on the other line would not be counted.
      const char letter = row == 11 ? 'L' : 'M';
      EXPECT_EQ(cellsText(row, 1, 22), std::string(22, '.')) << length;
      EXPECT_EQ(charAt(row, 23), 0xB3) << length;
      EXPECT_EQ(charAt(row, 57), 0xB3) << length;
      EXPECT_EQ(cellsText(row, 58, 80), std::string(23, '.')) << length;
      const std::string inside = cellsText(row, 24, 56);
      EXPECT_EQ(static_cast<std::size_t>(std::count(inside.begin(), inside.end(), letter)), shown) << length;
    }
  }
}
