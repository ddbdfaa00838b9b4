// The scroll-back store and its viewer: received lines into the ring 50 at
// a time, the wrap, the file checked and re-made (size changed, damaged,
// larger than the disk), the fatal I/O errors, and the viewer's pages, line
// numbers and block loads as the user pages through them.
#include "capture/scrollback.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "emul/state.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/dos/dos_files.h"
#include "platform/pc/text_page.h"
#include "tests/capture/support/scrollback_fixture.h"
#include "ui/screen.h"

namespace {

namespace scan = platform::scan;

class StoreTest : public ScrollbackTest {
 protected:
  // A store of `records` made from nothing, as on a first start.
  void freshStore(int records) {
    resetScrollbackState();
    // prepareScrollbackFile keeps a file that already has the wanted size, so one left by an
    // earlier case would bring its old lines and sizes along. With it gone a blank file has to be
    // made.
    std::filesystem::remove(home + "/TELVOR.SCL");
    scrollLineCount = 0;
    makeStore(records);
  }
  // A new record is 80 cells of character and attribute, both zero and not spaces, so 120 records
  // are 19200 zero bytes.
  std::string blankFile(int records) const { return std::string(static_cast<std::size_t>(records) * 160, '\0'); }
};

// "top,bottom" as the viewer writes them: the top right-aligned in four
// columns, the bottom left-aligned.
std::string numbersFor(int top, int bottom) {
  // 78 and 100 give two spaces, "78,100" and one space: nine characters, the width that
  // Page::numbers() reads off the screen.
  std::string t = std::to_string(top), b = std::to_string(bottom);
  if (t.size() < 4) t.insert(0, 4 - t.size(), ' ');
  if (b.size() < 4) b.append(4 - b.size(), ' ');
  return t + "," + b;
}

TEST_F(StoreTest, FiftyReceivedLinesFillTheFirstFiftyRecords) {
  freshStore(120);
  ASSERT_TRUE(scrollEnabled);
  ASSERT_EQ(fileRecords(), 120u);
  terminalOptions.terminalKind = terminalAnsi;
  platform::consoleSetWindow(1, 1, 80, 24);
  // These lines take the whole receive path through handleReceivedByte, escape sequence included,
  // where finishLines hands a screen row straight to the store. 49 is the last count at which
  // nothing may have reached the file.
  for (int n = 1; n <= 49; ++n) {
    const std::string line = "\x1b[33m" + lineText(n) + "\r\n";
    for (char c : line) handleReceivedByte(static_cast<std::uint8_t>(c));
  }
  EXPECT_EQ(readFile("TELVOR.SCL"), blankFile(120)) << "49 lines are still held";
  EXPECT_EQ(scrollWritePos, 1);
  for (char c : "\x1b[33m" + lineText(50) + "\r\n") handleReceivedByte(static_cast<std::uint8_t>(c));
  EXPECT_EQ(scrollLineCount, 0);
  EXPECT_EQ(scrollWritePos, 51);
  EXPECT_FALSE(scrollWrapped);
  for (int k = 1; k <= 50; ++k) {
    EXPECT_EQ(recordText(k), lineText(k)) << k;
    // In a record the even offsets hold characters and the odd ones attributes, so byte 1 is the
    // attribute of the first cell.
    EXPECT_EQ(static_cast<int>(record(k)[1]), 0x06) << "received in brown (SGR 33), kept so: " << k;
  }
  // The flush must write its 50 records and no more: the one at the new write position is still as
  // the file was made.
  EXPECT_EQ(record(51), std::string(160, '\0'));
}

TEST_F(StoreTest, TheRingGoesOnAtRecordOneAfterItsLast) {
  const struct {
    int capacity, lines;
    int writePos;
    bool wrapped;
    int firstRecordLine, lastRecordLine;  // 0: still blank
  } cases[] = {
      {120, 100, 101, false, 1, 0},
      {100, 100, 1, true, 1, 100},     // exactly full
      {120, 150, 31, true, 121, 120},  // a flush of 50 across the end
      {30, 50, 21, true, 31, 30},      // a flush longer than the ring
  };
  for (const auto& c : cases) {
    freshStore(c.capacity);
    finishLines(1, c.lines);
    EXPECT_EQ(scrollLineCount, 0) << c.capacity << "/" << c.lines;
    EXPECT_EQ(scrollWritePos, c.writePos) << c.capacity << "/" << c.lines;
    EXPECT_EQ(scrollWrapped, c.wrapped) << c.capacity << "/" << c.lines;
    EXPECT_EQ(recordText(1), lineText(c.firstRecordLine)) << c.capacity << "/" << c.lines;
    // recordText strips zero bytes as well as spaces, so a record never written compares equal to
    // the empty string.
    EXPECT_EQ(recordText(c.capacity), c.lastRecordLine ? lineText(c.lastRecordLine) : "") << c.capacity;
    EXPECT_EQ(fileRecords(), static_cast<std::uintmax_t>(c.capacity)) << "never grows";
  }
}

TEST_F(StoreTest, AFileOfTheConfiguredSizeIsKeptAndAnotherSizeRemakesIt) {
  freshStore(100);
  finishLines(1, 130);  // 100 written, 30 held
  flushScrollLines(scrollLineCount);
  // Set to 0 as finishLine does after its own flush, so that the 30 lines just written do not
  // count as held any more.
  scrollLineCount = 0;
  ASSERT_EQ(scrollWritePos, 31);
  const std::string lines = readFile("TELVOR.SCL");

  // The size on disk matches the configured one, so this check must leave everything alone: no
  // box, no save of the configuration, and the position and wrapped flag as they were.
  prepareScrollbackFile();
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(readFile("TELVOR.SCL"), lines);
  EXPECT_EQ(scrollWritePos, 31);
  EXPECT_TRUE(scrollWrapped && scrollEnabled);

  scrollbackLines = 150;  // as the setup leaves it
  // The file still has 100 records against 150 wanted. The old lines are not carried over, and the
  // position and wrapped flag must start again with the blank file, since they described the old
  // ring.
  prepareScrollbackFile();
  const std::vector<std::pair<std::string, std::string>> told = {
      {"Creating file for scrollback", "TELVOR.SCL will hold 150 lines"},
      {"New scrollback created", "Saving system configuration"}};
  EXPECT_EQ(boxes, told);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].entry, ovl::saveConfiguration);
  EXPECT_EQ(calls()[0].value, 0);
  EXPECT_EQ(readFile("TELVOR.SCL"), blankFile(150)) << "the scroll-back is empty again";
  EXPECT_EQ(scrollCapacity, 150);
  EXPECT_EQ(scrollWritePos, 1);
  EXPECT_FALSE(scrollWrapped);
  EXPECT_TRUE(scrollEnabled);
}

TEST_F(StoreTest, ADamagedOrTruncatedFileIsRemadeAtTheConfiguredSize) {
  // Whole records alone do not settle whether a file is sound: 16080 bytes divided by 160 give the
  // right 100, with 80 bytes over. The 60-record file is the opposite case, with no odd bytes but
  // the wrong count.
  const struct {
    std::size_t bytes;
    const char* what;
  } cases[] = {
      {100 * 160 - 1, "a byte short"},
      {100 * 160 + 80, "half a record over"},
      {60 * 160, "cut to 60 records"},
      {0, "empty"},
  };
  for (const auto& c : cases) {
    closeScrollbackFile();
    writeFile("TELVOR.SCL", std::string(c.bytes, 'x'));
    // The position a session block of the file's last run would have left.
    scrollCapacity = 100;
    // A position that was right for the undamaged file. Kept after the file is made again, it
    // would have the viewer take blank records for stored lines, so it must go back to 1 and not
    // wrapped.
    scrollWritePos = 40;
    scrollWrapped = true;
    scrollbackLines = 100;
    boxes.clear();
    calls().clear();
    prepareScrollbackFile();
    EXPECT_EQ(readFile("TELVOR.SCL"), blankFile(100)) << c.what;
    EXPECT_EQ(scrollWritePos, 1) << c.what;
    EXPECT_FALSE(scrollWrapped) << c.what;
    EXPECT_TRUE(scrollEnabled) << c.what;
    ASSERT_FALSE(boxes.empty()) << c.what;
    EXPECT_EQ(boxes[0].second, "TELVOR.SCL will hold 100 lines") << c.what;
    EXPECT_EQ(calls().size(), 1u) << c.what;
  }
}

TEST_F(StoreTest, AFileWithoutItsRunsPositionIsShownWholeRatherThanEmptied) {
  closeScrollbackFile();
  std::string file;
  for (int n = 1; n <= 100; ++n) {
    std::string row(160, '\0');
    const std::string text = lineText(n);
    // The record layout written by hand: the character at the even offset and attribute 7 after
    // it. Cells past the text stay zero.
    for (std::size_t i = 0; i < text.size(); ++i) row[i * 2] = text[i], row[i * 2 + 1] = 7;
    file += row;
  }
  writeFile("TELVOR.SCL", file);
  scrollbackLines = 100;  // and no session block: nothing restored
  prepareScrollbackFile();
  EXPECT_TRUE(calls().empty()) << "not re-made";
  EXPECT_EQ(readFile("TELVOR.SCL"), file);
  EXPECT_EQ(scrollCapacity, 100);
  // With no position known, the full file is taken as a ring that has just come round: position 1
  // and wrapped make record 1 the oldest line and record 100 the newest, so every record can be
  // reached in the viewer.
  EXPECT_EQ(scrollWritePos, 1);
  EXPECT_TRUE(scrollWrapped);
  const auto pages = viewerScreens({{ext(scan::home)}});
  EXPECT_EQ(pages[0].row(23), lineText(100));
  EXPECT_EQ(pages[1].row(1), lineText(1));
}

TEST_F(StoreTest, ASizeLargerThanTheDiskIsCutToItLess19Records) {
  // The room is counted in whole records: 80159 free bytes are 500 of them, and 500 - 19 makes
  // 481. A wanted size below the room is kept, so 499 stays 499 while 500 is cut. Where the
  // subtraction would give zero or less, as with room for 5, the size is 0 and the store is off.
  const struct {
    std::int64_t freeBytes;
    int wanted, made;
  } cases[] = {
      {160 * 500 + 159, 2000, 481},
      {160 * 500, 499, 499},
      {160 * 500, 500, 481},  // not less than the room: cut as well
      {160 * 19, 100, 0},
      {160 * 5, 100, 0},
      {-1, 100, 0},           // the drive cannot be read
  };
  for (const auto& c : cases) {
    platform::setDiskFreeOverride(c.freeBytes);
    resetScrollbackState();
    std::filesystem::remove(home + "/TELVOR.SCL");
    scrollbackLines = static_cast<std::uint16_t>(c.wanted);
    boxes.clear();
    calls().clear();
    prepareScrollbackFile();
    const std::string at = std::to_string(c.freeBytes) + "/" + std::to_string(c.wanted);
    // The configured size itself is changed to the size made, so that the next check compares the
    // file with what is really there.
    EXPECT_EQ(scrollbackLines, c.made) << at;
    EXPECT_EQ(scrollCapacity, c.made) << at;
    EXPECT_EQ(scrollEnabled, c.made > 0) << at;
    EXPECT_EQ(fileRecords(), static_cast<std::uintmax_t>(c.made)) << at;
    ASSERT_FALSE(boxes.empty()) << at;
    EXPECT_EQ(boxes[0].second, "TELVOR.SCL will hold " + std::to_string(c.made) + " lines") << at;
    ASSERT_EQ(calls().size(), 1u) << at;
    EXPECT_EQ(calls()[0].entry, ovl::saveConfiguration) << "the size made is saved: " << at;
  }
}

TEST_F(StoreTest, AnOffStoreWritesNothingAndTheViewerSaysSo) {
  freshStore(0);
  EXPECT_FALSE(scrollEnabled);
  finishLines(1, 60);
  EXPECT_EQ(fileRecords(), 0u);
  // Rows of a to y differ from one another, so the comparison below would notice a row that is
  // missing or put back in the wrong place.
  for (int row = 1; row <= 25; ++row) writeAt(std::string(80, static_cast<char>('a' + row - 1)), row, 1, 0x1E);
  ScreenImage before;
  saveOrRestoreScreen(before, true);
  showScrollback();
  const std::vector<std::pair<std::string, std::string>> told = {{"Read/write denied", "Error in TELVOR.SCL"}};
  EXPECT_EQ(boxes, told);
  EXPECT_EQ(std::memcmp(before.bytes, platform::textPage, kScreenImageBytes), 0) << "the screen is back";
  EXPECT_FALSE(platform::cursorHidden());
  // With nothing configured the file is made, and said so, at every check.
  boxes.clear();
  prepareScrollbackFile();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].second, "TELVOR.SCL will hold 0 lines");
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(StoreTest, IoErrorsOnTheFileEndTheProgramWithTheRuntimeReport) {
  freshStore(100);
  // Two full flushes leave nothing held, so the failing write comes from the 50 lines added inside
  // EXPECT_EXIT. That statement runs in a child process: the file closed there stays open in this
  // one for the second half.
  finishLines(1, 100);
  // A write with the file given up (as around the DOS shell).
  EXPECT_EXIT(
      {
        closeScrollbackFile();
        finishLines(1, 50);
      },
      testing::ExitedWithCode(103), "Runtime error 103 at flushScrollLines");
  // A file cut by something else while the program runs: not read past its end.
  std::filesystem::resize_file(home + "/TELVOR.SCL", 10 * 160);
  // The 1600 bytes left hold records 1 to 10, while the newest line, on which the viewer opens, is
  // in record 100.
  EXPECT_EXIT(showScrollback(), testing::ExitedWithCode(100), "Runtime error 100 at readScrollRecords");
}

// --- The viewer --------------------------------------------------------------

TEST_F(StoreTest, AWrappedRingOpensOnItsNewestLinesNumberedFromTheOldest) {
  freshStore(100);
  finishLines(1, 130);  // 30 of them still held: the viewer writes them first
  const auto pages = viewerScreens({{ext(scan::home)}, {ext(scan::end)}});
  EXPECT_EQ(scrollWritePos, 31);
  EXPECT_EQ(scrollLineCount, 0);
  // Opening: the newest line on the window's last row.
  EXPECT_EQ(pages[0].numbers(), numbersFor(78, 100));
  EXPECT_EQ(pages[0].row(1), lineText(108));
  EXPECT_EQ(pages[0].row(23), lineText(130));
  // Home: the oldest line, the one at the write position, is number 1.
  EXPECT_EQ(pages[1].numbers(), numbersFor(1, 23));
  EXPECT_EQ(pages[1].row(1), lineText(31));
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(pages[1].attr(row, 1), lineAttr(30 + row)) << "as received: " << row;
  EXPECT_EQ(pages[2].numbers(), numbersFor(78, 100));
  EXPECT_EQ(pages[2].row(23), lineText(130));
  // The bottom bar.
  EXPECT_EQ(pages[0].row(25).substr(64, 13), " Scroll-back ");
  EXPECT_EQ(pages[0].attr(25, 65), makeAttr(15, 1));
  EXPECT_EQ(pages[0].ch(24, 64), 0xB4);
  EXPECT_EQ(pages[0].ch(24, 78), 0xC3);
  EXPECT_EQ(pages[0].attr(24, 67), makeAttr(12, 0));
}

TEST_F(StoreTest, DownFromTheOldestLoadsTheNextBlockAcrossTheFilesEnd) {
  freshStore(100);
  finishLines(1, 130);
  std::vector<Step> steps = {{ext(scan::home)}};
  // pages[i] is the screen after i steps, and the first step is Home. So pages[52] has 51 downs
  // behind it, with number 52 on top, and pages[53] is the first screen after the load.
  for (int i = 0; i < 52; ++i) steps.push_back({ext(scan::down)});
  const auto pages = viewerScreens(steps);
  EXPECT_EQ(pages[52].numbers(), numbersFor(52, 74));
  const Page& loaded = pages[53];
  EXPECT_EQ(loaded.numbers(), numbersFor(53, 75));
  EXPECT_EQ(loaded.row(1), lineText(83));
  EXPECT_EQ(loaded.row(23), lineText(105)) << "record 5, read after record 100";
}

TEST_F(StoreTest, AFewLinesClearTheWindowAndEndWithTheRecordStillToBeWritten) {
  freshStore(100);
  finishLines(1, 5);
  const auto pages = viewerScreens({{ext(scan::up)},
                                    {ext(scan::down)},
                                    {ext(scan::pgUp)},
                                    {ext(scan::pgDn)},
                                    {ext(scan::home)},
                                    {ext(scan::end)}});
  const Page& open = pages[0];
  // Once the viewer has written the 5 lines, the position is 6, and that blank record is counted
  // as the sixth.
  EXPECT_EQ(open.numbers(), numbersFor(1, 6));
  for (int n = 1; n <= 5; ++n) {
    EXPECT_EQ(open.row(n), lineText(n));
    EXPECT_EQ(open.attr(n, 2), lineAttr(n));
  }
  EXPECT_EQ(open.ch(6, 1), 0);
  EXPECT_EQ(open.attr(6, 1), 0) << "the blank record at the write position";
  for (int row = 7; row <= 23; ++row) {
    EXPECT_EQ(open.row(row), "") << row;
    // Page::row() gives the empty string for zeros and for spaces alike. The attribute tells them
    // apart: 0 in the blank record read from the file, 7 on black in rows the viewer cleared
    // itself.
    EXPECT_EQ(open.attr(row, 40), makeAttr(7, 0)) << row;
  }
  for (std::size_t i = 1; i < pages.size(); ++i) EXPECT_EQ(pages[i].bytes, open.bytes) << "nothing to move to: " << i;
}

TEST_F(StoreTest, KeysMoveTheWindowAndLoadBlocksAtTheMemorysEdges) {
  // 200 lines in 300 records do not wrap, so a line's number in the viewer is its own, and one top
  // serves for both the numbers and the texts. The 23 rows open at 200 - 22 = 178. A page key
  // moves 5 lines, not a window: ten PgUp from 178 give 128.
  freshStore(300);
  finishLines(1, 200);
  // 75 lines are held; the memory starts at line 127 with the newest shown.
  const struct {
    std::uint8_t key;
    int times;
    int top;  // the line on row 1 afterwards
  } moves[] = {
      {scan::down, 1, 178},  {scan::pgDn, 1, 178},  // at the newest: nothing
      {scan::up, 1, 177},    {scan::end, 1, 178},
      {scan::pgUp, 10, 128}, {scan::pgUp, 1, 123},  // the next across a block load
      {scan::up, 1, 122},
      {scan::home, 1, 1},    {scan::up, 1, 1},      {scan::pgUp, 1, 1},  // at the oldest: nothing
      {scan::down, 3, 4},    {scan::pgUp, 1, 4},    // within 5 of the oldest: nothing
      {scan::pgDn, 1, 9},    {scan::pgUp, 1, 4},
      {scan::home, 1, 1},    {scan::down, 51, 52},  {scan::down, 1, 53},  // a block forward: top at slot 3
      {scan::pgDn, 9, 98},   {scan::pgDn, 1, 103},  // 5 lines across a block load
      {scan::up, 2, 101},    {scan::up, 1, 100},    // a block back
      {scan::end, 1, 178},
  };
  std::vector<Step> steps;
  std::vector<std::size_t> checkAt;
  for (const auto& m : moves) {
    for (int i = 0; i < m.times; ++i) steps.push_back({ext(m.key)});
    // Page 0 is the opening screen, so the number of steps pushed so far is also the index of the
    // screen after this move's last key.
    checkAt.push_back(steps.size());
  }
  const auto pages = viewerScreens(steps);
  EXPECT_EQ(pages[0].numbers(), numbersFor(178, 200));
  EXPECT_EQ(pages[0].row(23), lineText(200));
  for (std::size_t i = 0; i < std::size(moves); ++i) {
    const Page& page = pages[checkAt[i]];
    const int top = moves[i].top;
    EXPECT_EQ(page.numbers(), numbersFor(top, top + 22)) << "move " << i;
    EXPECT_EQ(page.row(1), lineText(top)) << "move " << i;
    EXPECT_EQ(page.row(23), lineText(top + 22)) << "move " << i;
    EXPECT_EQ(page.attr(1, 1), lineAttr(top)) << "move " << i;
  }
}

TEST_F(StoreTest, ASmallWrappedRingShowsItsNewestLineToo) {
  freshStore(30);
  finishLines(1, 45);  // 15 held; the viewer writes them
  const auto pages = viewerScreens({{ext(scan::down)}, {ext(scan::home)}, {ext(scan::end)}});
  EXPECT_EQ(scrollWritePos, 16);
  EXPECT_EQ(pages[0].numbers(), numbersFor(8, 30));
  EXPECT_EQ(pages[0].row(23), lineText(45));
  EXPECT_EQ(pages[1].bytes, pages[0].bytes) << "the newest is the last";
  EXPECT_EQ(pages[2].numbers(), numbersFor(1, 23));
  EXPECT_EQ(pages[2].row(1), lineText(16));
  EXPECT_EQ(pages[3].bytes, pages[0].bytes);
}

TEST_F(StoreTest, EscPutsTheScreenAndCursorBack) {
  freshStore(100);
  finishLines(1, 60);
  for (int row = 1; row <= 25; ++row) writeAt(std::string(80, static_cast<char>('a' + row - 1)), row, 1, 0x1E);
  platform::setCursorPosition(4, 7);
  showCursor(true);
  ScreenImage before;
  saveOrRestoreScreen(before, true);
  // The screens are not looked at here. The keys only make the viewer redraw and load before the
  // Esc that viewerScreens adds at the end.
  viewerScreens({{ext(scan::pgUp)}, {ext(scan::home)}});
  EXPECT_EQ(std::memcmp(before.bytes, platform::textPage, kScreenImageBytes), 0);
  EXPECT_EQ(platform::cursorRow(), 4);
  EXPECT_EQ(platform::cursorColumn(), 7);
  EXPECT_FALSE(platform::cursorHidden());
  // In a ring of 100, record 101 is one past the last and comes round to 1.
  EXPECT_EQ(wrapRecordNumber(101), 1) << "the ring's own size counts again";
}

}  // namespace
