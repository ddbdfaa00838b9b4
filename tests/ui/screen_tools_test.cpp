/*
 * Runs the screen dump, the character chart, the grab and stamp pair and the screen-file viewer
 * with scripted keys on the test clock. The interactive calls block until a key or a timeout, so
 * keys are queued or scheduled before the call, and a picture taken as a scheduled key falls due
 * shows what was on the page meanwhile. Afterwards the tests look at the live page, the files in
 * BINARY and the grab ring. Grab and stamp share grabRing and grabSlot: the first fills a slot,
 * the second reads it.
 */
#include "ui/screen_tools.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/clock.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "tests/ui/ui_fixture.h"
#include "ui/screen.h"

namespace sc = platform::scan;
// Indexes into KeyMacroTable. A tool is handed the key that was pressed and runs if that key's
// macro text is the tool's own name.
constexpr std::uint8_t kDumpKey = 0x3F, kChartKey = 0x40, kGrabKey = 0x41, kStampKey = 0x42;

class ScreenToolsTest : public UiTest {
 protected:
  void SetUp() override {
    // Must come first: the base clears the whole macro table and would wipe these bindings.
    UiTest::SetUp();
    bind(kDumpKey, "@SCREENDUMP");
    bind(kChartKey, "@ASCIICHART");
    bind(kGrabKey, "@GRABTEXT");
    bind(kStampKey, "@STAMPTEXT");
    // Every cell different, so any misplaced byte shows.
    for (std::size_t i = 0; i < 4000; ++i) platform::pokePage(i, static_cast<std::uint8_t>(i * 7 + 3));
  }
};

TEST_F(ScreenToolsTest, ToolsActOnlyOnTheirOwnExactBinding) {
  std::filesystem::create_directory("BINARY");
  // Neither lower case nor a trailing blank counts as the tool's name.
  bind(0x43, "@screendump");
  bind(0x44, "@SCREENDUMP ");
  screenDump(0x43);
  screenDump(0x44);
  screenDump(kChartKey);
  screenDump(200);  // no such key code
  EXPECT_TRUE(std::filesystem::is_empty("BINARY"));
  std::uint8_t chosen = 0;
  // A chart that ran would take this Enter, so the count of one pending key below shows that it
  // returned at once.
  platform::keyboardPushText("\r");
  EXPECT_FALSE(asciiChart(kDumpKey, chosen));
  EXPECT_EQ(platform::keyboardPending(), 1);  // the chart did not run
  PString<255> field = "abc";
  EXPECT_FALSE(stampText(field, kGrabKey, 1, 3));
}

TEST_F(ScreenToolsTest, DumpIsTheExactPageUnderTheFirstFreeNumber) {
  std::filesystem::create_directory("BINARY");
  writeFile("BINARY/T_00001.BIN", "old");
  writeFile("BINARY/T_00002.BIN", "old");
  // Taken before the dump as the reference for both the file and the restored page.
  ScreenImage page;
  saveOrRestoreScreen(page, true);
  screenDump(kDumpKey);
  const std::string dump = readFile("BINARY/T_00003.BIN");
  ASSERT_EQ(dump.size(), 4000u);
  EXPECT_EQ(dump, std::string(reinterpret_cast<const char*>(page.bytes), 4000));
  EXPECT_EQ(static_cast<std::uint8_t>(dump[0]), charAt(1, 1));
  // The last byte is the attribute of row 25, column 80: 24 * 160 + 79 * 2 + 1 = 3999.
  EXPECT_EQ(static_cast<std::uint8_t>(dump[3999]), attrAt(25, 80));
  // The message box came and went: the page is as it was.
  EXPECT_EQ(std::memcmp(page.bytes, platform::textPage, 4000), 0);

  // The search for a free number starts again from 1 at each dump, so 1 is used although 3 was the
  // last one written.
  std::filesystem::remove("BINARY/T_00001.BIN");
  screenDump(kDumpKey);  // a gap is filled first
  EXPECT_EQ(readFile("BINARY/T_00001.BIN").size(), 4000u);
  EXPECT_EQ(readFile("BINARY/T_00002.BIN"), "old");
}

TEST_F(ScreenToolsTest, WithEveryNumberTakenTheLastOneIsOverwritten) {
  std::filesystem::create_directory("BINARY");
  char name[32];
  // The files are created empty, so a size of 4000 afterwards tells which one the dump went into.
  for (int n = 1; n <= 64999; ++n) {
    std::snprintf(name, sizeof name, "BINARY/T_%05d.BIN", n);
    std::FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr) << name;
    std::fclose(f);
  }
  screenDump(kDumpKey);
  EXPECT_EQ(readFile("BINARY/T_64999.BIN").size(), 4000u);
  EXPECT_TRUE(readFile("BINARY/T_64998.BIN").empty());
  // The numbering ends at 64999; it neither goes on to 65000 nor gives up.
  EXPECT_FALSE(std::filesystem::exists("BINARY/T_65000.BIN"));
}

TEST_F(ScreenToolsTest, DumpFailuresAreReportedAndWriteNothing) {
  // The free space must exceed the 4000 bytes of the page: exactly 4000 is refused and 4001
  // passes. A negative figure is refused like a full disk. The last case has the room but no
  // directory, and so gets the other message.
  struct Case {
    std::int64_t freeBytes;
    bool makeDir;
    const char* line1;
  } cases[] = {
      {4000, true, "Cannot save screen to file"},
      {-1, true, "Cannot save screen to file"},
      {4001, false, "Problem creating file"},  // no BINARY directory
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all("BINARY");
    if (c.makeDir) std::filesystem::create_directory("BINARY");
    platform::setDiskFreeOverride(c.freeBytes);
    pressLaterAndPicture(1, 'k');  // arrives while the message box waits
    screenDump(kDumpKey);
    ASSERT_TRUE(pictureTaken()) << c.freeBytes;
    // Row 11 carries the first line of the message box and row 12 the second.
    EXPECT_NE(pictureRow(11, 23, 57).find(c.line1), std::string::npos) << c.freeBytes;
    if (c.makeDir) {
      EXPECT_TRUE(std::filesystem::is_empty("BINARY"));
    }
    // No key may be left in the queue for the next case's message box.
    platform::resetKeyboard();
  }
  // The last case ran without the directory, so it has to be made before the successful dump.
  std::filesystem::create_directory("BINARY");
  platform::setDiskFreeOverride(4001);
  pressLaterAndPicture(1, 'k');
  screenDump(kDumpKey);
  EXPECT_NE(pictureRow(11, 23, 57).find("Screen saved to binary file"), std::string::npos);
  EXPECT_NE(pictureRow(12, 23, 57).find("T_00001.BIN"), std::string::npos);
}

TEST_F(ScreenToolsTest, AsciiChartPicksWithTheArrowsAndRestoresTheScreen) {
  ScreenImage page;
  saveOrRestoreScreen(page, true);
  // The character is 128 + row * 16 + column, both from 0. Three rights and one left give column
  // 2, two downs and one up give row 1: 128 + 16 + 2 = 146. Twenty rights and ten downs stop at
  // column 15 and row 7, which is 255.
  struct Case {
    int rights, downs, lefts, ups;
    const char* end;
    bool chosen;
    std::uint8_t character;
  } cases[] = {
      {0, 0, 0, 0, "\r", true, 128},
      {15, 7, 0, 0, "\r", true, 255},
      {20, 10, 0, 0, "\r", true, 255},  // no wrap past the edges
      {3, 2, 1, 1, "\r", true, 128 + 16 + 2},
      {0, 0, 5, 5, "\r", true, 128},
      {4, 4, 0, 0, "\x1B", false, 0},
  };
  for (const Case& c : cases) {
    // Rights and downs go first, lefts and ups after them, so the case with 5 and 5 pushes against
    // the top left corner from the start.
    for (int i = 0; i < c.rights; ++i) platform::keyboardPushExtended(sc::right);
    for (int i = 0; i < c.downs; ++i) platform::keyboardPushExtended(sc::down);
    for (int i = 0; i < c.lefts; ++i) platform::keyboardPushExtended(sc::left);
    for (int i = 0; i < c.ups; ++i) platform::keyboardPushExtended(sc::up);
    platform::keyboardPushText("x");  // other keys are ignored
    platform::keyboardPushText(c.end);
    std::uint8_t chosen = 0;
    EXPECT_EQ(asciiChart(kChartKey, chosen), c.chosen);
    if (c.chosen) {
      EXPECT_EQ(chosen, c.character) << c.rights << "/" << c.downs;
    }
    // The page comes back after Escape as well as after Enter.
    EXPECT_EQ(std::memcmp(page.bytes, platform::textPage, 4000), 0);
  }
}

TEST_F(ScreenToolsTest, AsciiChartDrawsTheCrossOverTheChart) {
  // One right and one down lead from 128 to 128 + 16 + 1 = 145. Both keys are already waiting, so
  // the chart has settled there when the picture is taken a second later.
  platform::keyboardPushExtended(sc::right);
  platform::keyboardPushExtended(sc::down);
  pressLaterAndPicture(1000, 0x1B);
  std::uint8_t chosen = 0;
  asciiChart(kChartKey, chosen);
  ASSERT_TRUE(pictureTaken());
  EXPECT_EQ(pictureRow(2, 60, 61), "\xDA\xC4");
  // The dividing line below the eight chart rows, 3 to 10; the values and key hints follow under
  // it.
  EXPECT_EQ(pictureRow(11, 60, 79), "\xC3" + std::string(18, '\xC4') + "\xB4");
  EXPECT_EQ(pictureRow(3, 62, 77), std::string("\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"));
  EXPECT_EQ(pictureRow(10, 77, 77), "\xFF");
  EXPECT_EQ(pictureRow(12, 62, 72), "Value: 145 ");
  EXPECT_EQ(pictureAttr(12, 69), 0x0E);
  EXPECT_EQ(pictureRow(13, 62, 76), "Send : [Enter ]");
  EXPECT_EQ(pictureRow(14, 62, 76), "Quit : [Escape]");
  const std::uint8_t bar = 0x3F, normal = 0x07, current = 0x31;
  // Row r, column c shows 128 + (r - 3) * 16 + (c - 62).
  EXPECT_EQ(pictureAttr(4, 63), current);  // row 4, column 63: 145
  EXPECT_EQ(pictureAttr(4, 62), bar);      // the current row
  EXPECT_EQ(pictureAttr(4, 77), bar);
  EXPECT_EQ(pictureAttr(3, 63), bar);      // the current column
  EXPECT_EQ(pictureAttr(10, 63), bar);
  // This cell was the current one when the chart opened, so it shows whether moving the cross
  // cleans up behind it.
  EXPECT_EQ(pictureAttr(3, 62), normal);   // the old row and column are back to normal
  EXPECT_EQ(pictureAttr(5, 62), normal);
  EXPECT_EQ(pictureAttr(3, 64), normal);
}

TEST_F(ScreenToolsTest, GrabStoresTheMarkedCharactersOfTheRow) {
  writeAt("The number is 555-0199 today", 7, 1, 0x1E);
  // setCursorPosition counts from 0, unlike writeAt. "The number is " has 14 characters, so the
  // digits begin at column 15.
  platform::setCursorPosition(6, 14);  // row 7, column 15: the first digit
  platform::keyboardPushText(" ");
  // The cell where marking starts belongs to the grab, so eight characters need seven moves.
  for (int i = 0; i < 7; ++i) platform::keyboardPushExtended(sc::right);
  platform::keyboardPushText("\r");
  ScreenImage page;
  saveOrRestoreScreen(page, true);
  grabText(kGrabKey);
  // The slot is 0 before the first grab, and the first text goes into slot 1.
  EXPECT_EQ(grabSlot, 1);
  EXPECT_EQ(grabRing[1].view(), "555-0199");
  EXPECT_EQ(std::memcmp(page.bytes, platform::textPage, 4000), 0);
  EXPECT_EQ(platform::cursorRow(), 6);
  EXPECT_EQ(platform::cursorColumn(), 14);
}

TEST_F(ScreenToolsTest, GrabMovesTheMarkerAndKeysThatStoreNothing) {
  writeAt("abcdefghijklmnopqrstuvwxyz", 25, 1, 0x07);
  writeAt("0123456789", 1, 71, 0x07);
  // Each case starts on the '2' at row 1, column 73. In the first, Up wraps to row 25, Home goes
  // to column 1 and nine rights reach 'j' in column 10; Space marks there and five more rights
  // extend the text to 'o'. A second Space ends the marking, so the Enter after it stores nothing.
  // In the last case four lefts against two rights stop at the mark and leave the single '2'.
  struct Case {
    std::string name;
    std::vector<std::uint16_t> keys;
    bool stores;
    std::string text;
  } cases[] = {
      {"space at 10, five rights", {platform::biosKey(sc::up, 0), platform::biosKey(sc::home, 0), 0, 0, 0, 0, 0, 0, 0, 0, 0, ' ', 0, 0, 0, 0, 0, '\r'}, true, "jklmno"},
      {"marking on and off", {' ', 0, ' ', '\r'}, false, ""},
      {"escape", {' ', 0, 0, 0x1B}, false, ""},
      {"up from row 1 wraps to row 25", {platform::biosKey(sc::up, 0), platform::biosKey(sc::home, 0), ' ', 0, 0, '\r'}, true, "abc"},
      {"down from row 25 wraps to row 1", {platform::biosKey(sc::up, 0), platform::biosKey(sc::down, 0), ' ', 0, '\r'}, true, "23"},
      {"end while marking", {' ', platform::biosKey(sc::end, 0), '\r'}, true, "23456789"},
      {"left stops at the mark", {' ', 0, 0, platform::biosKey(sc::left, 0), platform::biosKey(sc::left, 0), platform::biosKey(sc::left, 0), platform::biosKey(sc::left, 0), '\r'}, true, "2"},
  };
  for (const Case& c : cases) {
    // Empties the ring, so each case that stores uses slot 1 and the others must leave it blank.
    resetScreenTools();
    platform::setCursorPosition(0, 72);  // row 1, column 73
    // A 0 in the table is short for the right arrow.
    for (std::uint16_t k : c.keys) platform::keyboardPush(k == 0 ? platform::biosKey(sc::right, 0) : k);
    grabText(kGrabKey);
    EXPECT_EQ(grabSlot, c.stores ? 1 : 0) << c.name;
    EXPECT_EQ(grabRing[1].view(), c.text) << c.name;
    EXPECT_EQ(platform::keyboardPending(), 0) << c.name;
  }
}

TEST_F(ScreenToolsTest, GrabShowsTheMarkerAndTheHighlight) {
  paint(3, 1, "abcdefgh", 0x07);
  paint(3, 9, "ij", 0x4F);
  platform::setCursorPosition(2, 2);  // row 3, column 3
  // Space is the key of the picture, which is therefore taken just before marking starts. Escape a
  // second later ends the grab without storing.
  pressLaterAndPicture(1000, ' ');
  platform::keyboardPushAt(platform::monotonicMs() + 2000, 0x1B);
  grabText(kGrabKey);  // the picture: the marker, before marking
  ASSERT_TRUE(pictureTaken());
  // The marker replaces the character under it: column 3 held 'c'.
  EXPECT_EQ(pictureRow(3, 3, 3), "\x12");
  EXPECT_EQ(pictureAttr(3, 3), 0x31 + 0x80);  // blinking blue on cyan

  platform::resetKeyboard();
  // Starts two cells before the change of attribute, so one highlight covers both 0x07 and 0x4F.
  platform::setCursorPosition(2, 6);  // column 7
  platform::keyboardPushText(" ");
  platform::keyboardPushExtended(sc::right);
  platform::keyboardPushExtended(sc::right);
  platform::keyboardPushExtended(sc::right);
  pressLaterAndPicture(1000, '\r');
  grabText(kGrabKey);
  EXPECT_EQ(pictureRow(3, 7, 10), "ghij");  // no marker while marking
  EXPECT_EQ(pictureAttr(3, 6), 0x07);
  // Below 36 the highlight adds 18: 7 becomes 25. For 0x4F, 79 - 18 = 61.
  EXPECT_EQ(pictureAttr(3, 7), 0x07 + 18);
  EXPECT_EQ(pictureAttr(3, 8), 0x07 + 18);
  EXPECT_EQ(pictureAttr(3, 9), 0x4F - 18);  // 36 or more: moved down instead
  EXPECT_EQ(pictureAttr(3, 10), 0x4F - 18);
  EXPECT_EQ(grabRing[grabSlot].view(), "ghij");
}

TEST_F(ScreenToolsTest, TheEleventhGrabOverwritesSlotOne) {
  for (int n = 1; n <= 11; ++n) {
    writeAt("grab" + std::to_string(n) + "  ", 1, 1, 0x07);
    platform::setCursorPosition(0, 0);
    platform::keyboardPushText(" ");
    // "grab1" to "grab9" have five characters and need four moves; "grab10" and "grab11" need
    // five.
    for (int i = 0; i < (n < 10 ? 4 : 5); ++i) platform::keyboardPushExtended(sc::right);
    platform::keyboardPushText("\r");
    grabText(kGrabKey);
  }
  // The slots run from 1 to 10, and after 10 comes 1 again. Slot 2 still holds the second grab, so
  // just the oldest text was lost.
  EXPECT_EQ(grabSlot, 1);
  EXPECT_EQ(grabRing[1].view(), "grab11");
  EXPECT_EQ(grabRing[2].view(), "grab2");
  EXPECT_EQ(grabRing[10].view(), "grab10");
}

TEST_F(ScreenToolsTest, StampOverwritesAsFarAsFieldAndGrabReach) {
  // Positions count from 1. At 3 the five characters replace "cdefg"; at 8 three cells are left of
  // the field's ten, so "45" is dropped and the field does not grow.
  struct Case {
    int position;
    std::string result;
  } cases[] = {{3, "ab12345hij"}, {8, "abcdefg123"}, {1, "12345fghij"}};
  // Filled directly, without a grab: the stamp takes the text from the slot that grabSlot names.
  grabRing[4] = "12345";
  grabSlot = 4;
  for (const Case& c : cases) {
    PString<255> field = "abcdefghij";
    EXPECT_TRUE(stampText(field, kStampKey, c.position, 10));
    EXPECT_EQ(field.view(), c.result) << c.position;
  }
  resetScreenTools();  // before any grab: nothing changes, still true
  PString<255> field = "abcdefghij";
  // The result says that the key was the stamp key, not that the field changed.
  EXPECT_TRUE(stampText(field, kStampKey, 3, 10));
  EXPECT_EQ(field.view(), "abcdefghij");
}

TEST_F(ScreenToolsTest, ScreenFilesFillThePageUntilAKeyOrAMinute) {
  std::string image(4000, '\0');
  // The file has the layout of the page, character and attribute in turn. A period of 251 does not
  // fit the 160 bytes of a row, so a picture shifted by a row would differ.
  for (std::size_t i = 0; i < 4000; ++i) image[i] = static_cast<char>(i % 251);
  writeFile("TELVOR.HLP", image + "extra bytes are not read");
  ScreenImage page;
  saveOrRestoreScreen(page, true);
  const std::uint64_t start = platform::monotonicMs();
  pressLaterAndPicture(5000, 'q');
  showScreenFile("telvor.hlp", true);
  ASSERT_TRUE(pictureTaken());
  // Characters are at the even bytes 0, 2 and 4. The length is given because the text begins with
  // a zero byte.
  EXPECT_EQ(pictureRow(1, 1, 3), std::string("\x00\x02\x04", 3));
  EXPECT_EQ(pictureAttr(25, 80), 3999 % 251);
  EXPECT_EQ(platform::monotonicMs() - start, 5000u);
  EXPECT_EQ(std::memcmp(page.bytes, platform::textPage, 4000), 0);
  EXPECT_FALSE(platform::cursorHidden());

  // Left alone, it closes after 61 changes of the seconds: about a minute.
  const std::uint64_t second = platform::monotonicMs();
  showScreenFile("TELVOR.HLP", true);
  // The first change of the seconds can come at once or almost a second later, hence a range and
  // not an exact time.
  EXPECT_GE(platform::monotonicMs() - second, 59000u);
  EXPECT_LE(platform::monotonicMs() - second, 61000u);
}

TEST_F(ScreenToolsTest, WithoutTheWaitTheFileStaysOnTheScreen) {
  writeFile("SHORT.BIN", "AbCd");  // shorter than a screen: only the start changes
  const std::uint8_t third = charAt(1, 3);
  // No key is queued: with false the call returns without waiting and does not put the old page
  // back.
  showScreenFile("SHORT.BIN", false);
  EXPECT_EQ(charAt(1, 1), 'A');
  EXPECT_EQ(attrAt(1, 1), 'b');
  EXPECT_EQ(charAt(1, 2), 'C');
  EXPECT_EQ(attrAt(1, 2), 'd');
  EXPECT_EQ(charAt(1, 3), third);
}

TEST_F(ScreenToolsTest, AMissingScreenFileIsReportedInUpperCase) {
  pressLaterAndPicture(1, 'k');
  showScreenFile("telvor.hlp", true);
  ASSERT_TRUE(pictureTaken());
  EXPECT_NE(pictureRow(11, 23, 57).find("You are missing"), std::string::npos);
  EXPECT_NE(pictureRow(12, 23, 57).find("TELVOR.HLP"), std::string::npos);
}

TEST_F(ScreenToolsTest, KeysOnAScreenFileReachTheGrabAndTheDump) {
  std::filesystem::create_directory("BINARY");
  writeFile("TELVOR.HLP", std::string(4000, 'H'));
  // The key is already waiting when the file is shown, so the dump must hold the file's picture
  // and not the page behind it.
  platform::keyboardPushExtended(kDumpKey);
  showScreenFile("TELVOR.HLP", true);
  EXPECT_EQ(readFile("BINARY/T_00001.BIN"), std::string(4000, 'H'));
  EXPECT_EQ(platform::keyboardPending(), 0);
}
