#include "platform/pc/text_page.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/headless.h"

namespace {

using TextPageTest = HeadlessTest;

// Every byte of the page different, so that a byte in the wrong place shows.
void fillWithPattern() {
  for (std::size_t i = 0; i < platform::kPageBytes; ++i) platform::textPage[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
}

std::vector<std::uint8_t> page() { return {platform::textPage, platform::textPage + platform::kPageBytes}; }

// The block operations must store what a copy through a buffer, peek by
// peek and poke by poke, stores: reads past the page give 0, writes past it
// are dropped, offsets wrap as unsigned numbers do.
void copyByBytes(std::size_t to, std::size_t from, std::size_t count) {
  std::vector<std::uint8_t> held(count);
  for (std::size_t i = 0; i < count; ++i) held[i] = platform::peekPage(from + i);
  for (std::size_t i = 0; i < count; ++i) platform::pokePage(to + i, held[i]);
}

void fillByBytes(std::size_t offset, std::size_t count, std::uint8_t character, std::uint8_t attribute) {
  for (std::size_t i = 0; i < count; ++i) {
    platform::pokePage(offset + 2 * i, character);
    platform::pokePage(offset + 2 * i + 1, attribute);
  }
}

constexpr std::size_t kBeforePage = static_cast<std::size_t>(-160);  // row 0 as callers compute it

TEST_F(TextPageTest, BlockCopiesStoreWhatAByteByByteCopyStores) {
  const struct {
    std::size_t to, from, count;
  } cases[] = {
      {0, 160, 3840},            // a full-width window scrolls up
      {320, 160, 3360},          // rows move down, overlapping
      {1000, 1003, 17},          // odd and overlapping, both ways
      {1003, 1000, 17},
      {3900, 160, 400},          // the target runs past the page
      {160, 3900, 400},          // the source runs past the page: zeros come in
      {3840, 3840, 160},         // onto itself
      {kBeforePage, 0, 480},     // from before the page into it
      {0, kBeforePage, 480},
      {5000, 0, 100},            // wholly off the page
      {0, 5000, 100},
      {12, 34, 0},
  };
  for (const auto& c : cases) {
    fillWithPattern();
    copyByBytes(c.to, c.from, c.count);
    const std::vector<std::uint8_t> want = page();
    fillWithPattern();
    platform::copyPageBytes(c.to, c.from, c.count);
    EXPECT_EQ(page(), want) << "to " << c.to << " from " << c.from << " count " << c.count;
  }
}

TEST_F(TextPageTest, BlockFillsStoreWhatPokesStore) {
  const struct {
    std::size_t offset, count;
  } cases[] = {
      {3840, 80},         // the bottom row
      {0, 2000},          // the whole page
      {3990, 80},         // past the end: the rest is dropped
      {3999, 3},          // an odd offset: the last byte gets a character
      {1001, 10},
      {kBeforePage, 80},  // row 0: nothing
      {4000, 5},
      {100, 0},
  };
  for (const auto& c : cases) {
    fillWithPattern();
    fillByBytes(c.offset, c.count, 'x', 0x1E);
    const std::vector<std::uint8_t> want = page();
    fillWithPattern();
    platform::fillPageCells(c.offset, c.count, 'x', 0x1E);
    EXPECT_EQ(page(), want) << "offset " << c.offset << " count " << c.count;
  }
}

TEST_F(TextPageTest, TheCursorStaysOnThePage) {
  const struct {
    int row, column, wantRow, wantColumn;
  } cases[] = {{3, 4, 3, 4}, {-1, -5, 0, 0}, {25, 80, 24, 79}, {24, 79, 24, 79}, {1000, 0, 24, 0}};
  for (const auto& c : cases) {
    platform::setCursorPosition(c.row, c.column);
    EXPECT_EQ(platform::cursorRow(), c.wantRow) << c.row;
    EXPECT_EQ(platform::cursorColumn(), c.wantColumn) << c.column;
  }
}

}  // namespace
