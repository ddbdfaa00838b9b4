// The files the program reads that others may have written or damaged: DOS
// text lines, field data files, screen files, TELVOR.LST and the dialing
// directory's records. Whatever their bytes, nothing is read or written
// past the records that hold them, and what is read is what the file says.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/session_save.h"
#include "ground/dir_layouts.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "tests/core/support/spine_fixture.h"
#include "tests/invariants/invariants.h"
#include "tests/robustness/random_bytes.h"
#include "ui/menus.h"
#include "ui/screen_tools.h"

namespace {

class FileReaders : public SpineTest {};

// The lines a DOS text reader must give: up to the first Ctrl-Z, split at
// LF, a CR before the LF taken off, no empty line after a final LF.
std::vector<std::string> expectedLines(const std::string& file) {
  const std::string text = file.substr(0, file.find('\x1a'));
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    if (nl == std::string::npos) {
      out.push_back(text.substr(at));
      break;
    }
    std::string line = text.substr(at, nl - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    at = nl + 1;
  }
  return out;
}

std::vector<std::string> readAllLines(const std::string& name) {
  platform::DosFile file;
  EXPECT_EQ(file.open(name, platform::DosOpenMode::read), platform::dosError::none);
  platform::DosTextReader reader(file);
  std::vector<std::string> out;
  std::string line;
  while (reader.readLine(line)) out.push_back(line);
  EXPECT_EQ(reader.error(), platform::dosError::none);
  return out;
}

TEST_F(FileReaders, DosTextLinesOfAnyLengthAndEnding) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    TestRandom rng(seed);
    std::string file;
    for (std::uint32_t n = rng.below(30); n > 0; --n) {
      // Lines shorter and far longer than the reader's 4096-byte buffer.
      const std::size_t length = rng.chance(10) ? 4000 + rng.below(9000) : rng.below(100);
      for (std::size_t i = 0; i < length; ++i) {
        const char c = static_cast<char>(rng.byte());
        file += (c == '\n' || c == '\x1a') ? 'x' : c;
      }
      file += rng.pick({"\r\n", "\n", "\r", "\r\r\n", "\n\n", ""});
    }
    if (rng.chance(30)) file += '\x1a' + rng.bytes(rng.below(50));
    writeFile("TEXT.TXT", file);
    EXPECT_EQ(readAllLines("TEXT.TXT"), expectedLines(file)) << "seed " << seed;
  }
}

// Field data sections with numbers no byte holds, counts past the item
// table, files that end early and lines far longer than an item.
TEST_F(FileReaders, FieldDataWithWildNumbersAndShortFiles) {
  const char* const numbers[] = {"1 2 3 4 5 6", "", "x", "999999999999999999999 -5 300 50 112 31",
                                 "255 255 255 255 255 255", "3", "1 1 200 200 7 7", "-1 -1 -1 -1 -1 -1",
                                 "\xff\xfe garbage", "0 0 0 0 0 0 0 0 0 0"};
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    TestRandom rng(seed);
    resetMenus();
    std::vector<std::string> items;
    for (std::uint32_t n = rng.below(70); n > 0; --n) {
      std::string item = rng.chance(10) ? std::string(5000, 'i') : rng.bytes(rng.below(150));
      for (char& c : item)
        if (c == '\n' || c == '\r' || c == '\x1a') c = kHintMark;
      items.push_back(item);
    }
    std::string file = "OTHER\r\n1 1 1 1 1 1\r\nMENU\r\n";
    const bool noNumbers = rng.chance(5);
    if (!noNumbers) file += std::string(rng.pick(numbers)) + "\r\n";
    for (const std::string& item : items) file += item + "\r\n";
    writeFile("FIELDS.DAT", file);

    ASSERT_TRUE(readFieldData("FIELDS.DAT", "MENU")) << "seed " << seed;
    ASSERT_LE(menuLayout.menuCount, kMenuItemCapacity) << "seed " << seed;
    for (int i = 1; i <= menuLayout.menuCount; ++i) {
      const std::size_t k = static_cast<std::size_t>(i - 1);
      const std::string want = noNumbers || k >= items.size() ? "" : items[k].substr(0, 100);
      if (!noNumbers) {
        EXPECT_EQ(menuItems[i].view(), want) << "seed " << seed << " item " << i;
      }
    }
    // Drawing a layout from such a file stays on the page and in the table.
    drawMenuItems();
    for (int i = 1; i <= kMenuItemCapacity; ++i) EXPECT_LE(menuItems[i].length, 100) << "seed " << seed;

    // The bar runs over the whole layout and ends; with no hint shown it
    // leaves every cell as it found it, wherever the layout put it.
    menuHintShown = 0;
    const std::string page(reinterpret_cast<const char*>(platform::textPage), platform::kPageBytes);
    for (int i = 0; i < 60; ++i) platform::keyboardPushExtended(platform::scan::down);
    platform::keyboardPushExtended(platform::scan::end);
    platform::keyboardPushExtended(platform::scan::up);
    platform::keyboardPushExtended(platform::scan::home);
    platform::keyboardPushExtended(platform::scan::up);
    platform::keyboardPushText("\r");
    std::uint8_t selection = 1;
    EXPECT_EQ(menuSelect("\r", selection), '\r') << "seed " << seed;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(platform::textPage), platform::kPageBytes), page)
        << "seed " << seed << " layout " << int(menuLayout.menuColumn) << "," << int(menuLayout.menuTopRow) << " count "
        << int(menuLayout.menuCount) << " width " << int(menuLayout.menuWidth);
  }
}

// Screen files shorter or longer than a page: the bytes the file has go
// onto the page from its start, the rest of the page stays as it was.
TEST_F(FileReaders, ScreenFilesOfAnySize) {
  TestRandom rng(3);
  for (std::size_t size : {0u, 1u, 2u, 159u, 160u, 161u, 3998u, 3999u, 4000u, 4001u, 8000u, 65536u}) {
    for (std::size_t i = 0; i < platform::kPageBytes; ++i) platform::textPage[i] = static_cast<std::uint8_t>(i * 7);
    const std::string bytes = rng.bytes(size);
    writeFile("SCREEN.SCR", bytes);
    showScreenFile("SCREEN.SCR", false);
    for (std::size_t i = 0; i < platform::kPageBytes; ++i) {
      const std::uint8_t want = i < size ? static_cast<std::uint8_t>(bytes[i]) : static_cast<std::uint8_t>(i * 7);
      ASSERT_EQ(platform::textPage[i], want) << "size " << size << " offset " << i;
    }
  }
}

// A TELVOR.LST of the wrong size is not read at all: the block and the
// grab ring keep what they had.
TEST_F(FileReaders, ASessionBlockOfTheWrongSizeIsIgnored) {
  TestRandom rng(5);
  for (std::size_t size : {0u, 1u, 170u, 1068u, 1070u, 2138u, 4000u})
    EXPECT_EQ(checkSessionBlockInput(rng.bytes(size)), "") << "size " << size;
}

// Damaged bytes in a TELVOR.LST of the right size: the slot number and the
// texts are held to the ring, and what is written back reads in the same.
TEST_F(FileReaders, ADamagedSessionBlockIsHeldToItsRecords) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    TestRandom rng(seed);
    std::string bytes = rng.bytes(sizeof(SessionBlock));
    if (rng.chance(50)) {  // every length byte at its worst
      for (int i = 0; i < 11; ++i) bytes[offsetof(SessionBlock, grabRing) + 81 * i] = '\xff';
    }
    EXPECT_EQ(checkSessionBlockInput(bytes), "") << "seed " << seed;
  }
}

// Session blocks known to be hostile, the fuzz target's findings among them.
TEST_F(FileReaders, KnownHostileSessionBlocks) {
  std::string allOnes(sizeof(SessionBlock), '\xff');
  std::string slotEleven(sizeof(SessionBlock), '\0');
  slotEleven[offsetof(SessionBlock, grabSlot)] = 11;
  std::string slotTen = slotEleven;
  slotTen[offsetof(SessionBlock, grabSlot)] = 10;
  slotTen[offsetof(SessionBlock, grabRing)] = 80;  // slot 0 holds a text in the file
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {{"every byte FFh", allOnes}, {"slot 11", slotEleven}, {"slot 10, slot 0 not empty", slotTen}};
  for (const auto& c : cases) EXPECT_EQ(checkSessionBlockInput(c.bytes), "") << c.what;
}

// Directory records from damaged or cut-off files.
TEST_F(FileReaders, DirectoryRecordsWithDamagedLengthsAndShortTails) {
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    TestRandom rng(seed);
    std::string bytes = rng.bytes(rng.below(1600));
    if (rng.chance(30) && bytes.size() > 681) bytes[681] = static_cast<char>(rng.pick({0, 9, 10, 40, 41, 255}));
    EXPECT_EQ(brokenDirectoryRecord(bytes), "") << "seed " << seed;
  }
}

}  // namespace
