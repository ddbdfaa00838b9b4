// The converter's screen driven headless by keys: its layout, the menu, the
// two name fields and the shut-down.
#include "dirconv/converter_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dirconv/converter_state.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/pc/text_page.h"
#include "tests/dirconv/dirconv_fixture.h"
#include "ui/screen.h"

namespace {

using Rows = std::vector<std::string>;

const std::string kDirFile = "PHONE/TELVOR.DIR";

void pressEnter() { platform::keyboardPush(platform::biosKey(0x1C, 0x0D)); }
void pressEsc() { platform::keyboardPush(platform::biosKey(0x01, 0x1B)); }

class ConverterScreenTest : public DirconvTest {
 protected:
  // The base set-up runs first, then free disk space is pinned at 10,000,000 bytes, so the "enough
  // diskspace available" line the tests expect does not depend on the machine they run on.
  void SetUp() override {
    DirconvTest::SetUp();
    platform::setDiskFreeOverride(10'000'000);
  }
};

// Each text starts at its cell and every one of its cells has the attribute.
void expectCells(const std::vector<LayoutCell>& cells, bool monochrome = false) {
  for (const LayoutCell& c : cells) {
    SCOPED_TRACE("row " + std::to_string(c.row) + " column " + std::to_string(c.column));
    // Screen columns count from 1 and string positions from 0, hence the column - 1: a text at
    // column 3 is compared from position 2.
    EXPECT_EQ(rowText(c.row).substr(static_cast<std::size_t>(c.column - 1), c.text.size()), c.text);
    for (std::size_t i = 0; i < c.text.size(); ++i)
      EXPECT_EQ(attrAt(c.row, c.column + static_cast<int>(i)), monochrome ? 0x07 : c.attr) << "cell " << i;
  }
}

TEST_F(ConverterScreenTest, TheLayoutOnAColourDisplay) {
  startConverter();
  expectCells(converterLayout());
  // Position 44 for 35 characters is columns 45 to 79 of row 2, the top row of the log.
  EXPECT_EQ(rowText(2).substr(44, 35), std::string(35, ' '));  // the log starts empty
  EXPECT_TRUE(colourDisplay);
  EXPECT_EQ(videoSegment, 0xB800);
}

TEST_F(ConverterScreenTest, TheLayoutOnAMonochromeDisplay) {
  // The mode has to be set before start-up, since the layout is already on the screen when
  // startConverter returns.
  platform::setVideoMode(platform::VideoMode::monochrome);
  startConverter();
  expectCells(converterLayout(), true);
  EXPECT_FALSE(colourDisplay);
  EXPECT_EQ(videoSegment, 0xB000);
}

TEST_F(ConverterScreenTest, StartUpEmptiesTheKeyMacrosAndTheClock) {
  // A value other than 0 goes in first; otherwise the check for 0 below would pass even if
  // start-up left the clock alone.
  clockShown = 1;
  startConverter();
  for (int key = 0; key < kKeyMacroCount; ++key) EXPECT_TRUE(KeyMacroTable[key].empty()) << "key " << key;
  EXPECT_EQ(clockShown, 0);
}

TEST_F(ConverterScreenTest, EnterThroughBothFieldsConvertsInPlace) {
  writeFile(kDirFile, oldDirectory(3));
  startConverter();
  // The keys are queued ahead and taken in this order by the single menu pass below, so one Enter
  // too few would leave a field waiting.
  pressEnter();  // the menu
  pressEnter();  // the input name as it is
  pressEnter();  // the output name as it is
  std::uint8_t selection = 1;
  EXPECT_TRUE(converterMenuPass(selection));

  // Input and output have the same name here, so the order matters: the new records go to a temp
  // file, the old file is kept under its .D75 name, and the temp file takes over the output name
  // last.
  EXPECT_EQ(logRows(), (Rows{"enough diskspace available", "input file found", "input file opened",
                             "temp file created", "wrote entry 3", "temp file found",
                             "old file kept as PHONE\\TELVOR.D75", "output already exists, deleting",
                             "rename temp file to output file", "output file created"}));
  EXPECT_EQ(readFile(kDirFile).size(), 3u * 723u);
  EXPECT_TRUE(sameBytes(readFile("PHONE/TELVOR.D75"), oldDirectory(3)));
  // The fields are blank again, white on black.
  expectCells({{21, 11, std::string(40, ' '), 0x0F}, {24, 11, std::string(40, ' '), 0x0F}});
}

TEST_F(ConverterScreenTest, EscInEitherFieldAbortsAndTouchesNothing) {
  for (int field = 1; field <= 2; ++field) {
    SCOPED_TRACE(field == 1 ? "input field" : "output field");
    writeFile(kDirFile, oldDirectory(2));
    startConverter();
    pressEnter();
    // The input field needs its own Enter before the Esc can reach the output field.
    if (field == 2) pressEnter();
    pressEsc();
    std::uint8_t selection = 1;
    EXPECT_TRUE(converterMenuPass(selection));
    EXPECT_EQ(logRows(), Rows{"user aborted"});
    EXPECT_EQ(logRowAttr(1), kErrorAttr);
    EXPECT_TRUE(sameBytes(readFile(kDirFile), oldDirectory(2)));
  }
}

TEST_F(ConverterScreenTest, UpDownPgUpOrPgDnInTheInputFieldSkipsTheOutputField) {
  const std::pair<const char*, std::uint8_t> keys[] = {
      {"Up", platform::scan::up}, {"Down", platform::scan::down},
      {"PgUp", platform::scan::pgUp}, {"PgDn", platform::scan::pgDn}};
  for (const auto& [name, scanCode] : keys) {
    SCOPED_TRACE(name);
    // Without this, the directory file written in one round would still be there in the next, and
    // the size check at the end could pass on the old file.
    std::filesystem::remove_all("PHONE");
    std::filesystem::create_directory("PHONE");
    writeFile("OLD.DIR", oldDirectory(2));
    // The names outlive a run, so without the reset the second round would start with OLD.DIR as
    // its input name.
    resetConverterState();
    startConverter();
    pressEnter();
    platform::keyboardPushExtended(platform::scan::ctrlHome);  // clear the field
    platform::keyboardPushText("old.dir");                     // upper-cased as typed
    // This is the last key queued. No Enter follows for the output field, so a finished conversion
    // with nothing pending shows that the field was passed over.
    platform::keyboardPushExtended(scanCode);
    std::uint8_t selection = 1;
    EXPECT_TRUE(converterMenuPass(selection));

    EXPECT_EQ(platform::keyboardPending(), 0);
    EXPECT_EQ(inputName.view(), "OLD.DIR");
    EXPECT_EQ(outputName.view(), "PHONE\\TELVOR.DIR");
    EXPECT_EQ(logRows().back(), "output file created");
    EXPECT_TRUE(sameBytes(readFile("OLD.DIR"), oldDirectory(2)));
    EXPECT_EQ(readFile(kDirFile).size(), 2u * 723u);
  }
}

TEST_F(ConverterScreenTest, NamesKeepTheirValuesAndEachRunStartsAFreshLog) {
  writeFile(kDirFile, oldDirectory(2));
  startConverter();
  // First run: a new output name, then Esc in the input field of the second.
  pressEnter();
  pressEnter();
  platform::keyboardPushExtended(platform::scan::ctrlHome);
  platform::keyboardPushText("phone\\copy.dir");
  pressEnter();
  // The second run starts here: Enter leaves the menu and the Esc after it aborts in the input
  // field. The output name typed in the first run must survive that abort.
  pressEnter();
  pressEsc();
  pressEsc();  // the menu: the end
  runConverterMenu();

  EXPECT_EQ(outputName.view(), "PHONE\\COPY.DIR");
  EXPECT_TRUE(sameBytes(readFile(kDirFile), oldDirectory(2)));
  EXPECT_EQ(readFile("PHONE/COPY.DIR").size(), 2u * 723u);
  EXPECT_EQ(logRows(), Rows{"user aborted"});
}

// The screen each time the converter waited for a key with none there, and
// the keys then given to it, one list for each such stop.
struct Stops {
  // keys[i] answers the stop recorded in screens[i]; a test fills the keys and the hook adds the
  // screens.
  std::vector<std::vector<std::uint16_t>> keys;
  std::vector<std::vector<LayoutCell>> screens;  // rows 1..25, attributes of row 7's cells
};
Stops stops;

void stopAndAnswer() {
  // Keys still pending mean the converter is not really stopped, so an answer of several keys
  // counts as one stop. Once the answers are used up, nothing more is recorded or pushed.
  if (platform::keyboardPending() != 0 || stops.screens.size() >= stops.keys.size()) return;
  std::vector<LayoutCell> screen;
  // One attribute is kept per row, that of column 45, where the log begins.
  for (int row = 1; row <= 25; ++row) screen.push_back({row, 1, rowText(row), attrAt(row, 45)});
  stops.screens.push_back(screen);
  // The screen was added just above, so its index, size - 1, is also the index of its answer.
  for (std::uint16_t key : stops.keys[stops.screens.size() - 1]) platform::keyboardPush(key);
}

// The two lines of keys at the foot of the conversion list.
std::vector<LayoutCell> keyCells(const char* key1, const char* does1, const char* key2, const char* does2) {
  auto cell = [](int row, int column, std::string text, int width, std::uint8_t attr) {
    // Padding to the full width makes leftovers show: "quit" drawn over "next / start" must have
    // blanked the other eight cells.
    text.resize(static_cast<std::size_t>(width), ' ');
    return LayoutCell{row, column, text, attr};
  };
  return {cell(17, 3, key1, 6, 0x0E), cell(17, 9, does1, 12, 0x07), cell(18, 3, key2, 6, 0x0E),
          cell(18, 9, does2, 12, 0x07)};
}

void expectKeysOn(const std::vector<LayoutCell>& screen, const std::vector<LayoutCell>& keys) {
  // Texts alone are compared, because a recorded screen does not hold the attributes of these
  // columns.
  for (const LayoutCell& k : keys)
    EXPECT_EQ(screen[static_cast<std::size_t>(k.row - 1)].text.substr(static_cast<std::size_t>(k.column - 1), k.text.size()),
              k.text)
        << "row " << k.row;
}

TEST_F(ConverterScreenTest, TheKeysOfTheMenuAndTheFieldsAreShown) {
  startConverter();
  expectCells(keyCells("Enter", "convert", "Esc", "quit"));

  writeFile(kDirFile, oldDirectory(1));
  stops = {};
  stops.keys = {{platform::biosKey(0x1C, 0x0D)}, {platform::biosKey(0x1C, 0x0D)}, {platform::biosKey(0x1C, 0x0D)}};
  platform::setBeforeWaitHook(stopAndAnswer);
  std::uint8_t selection = 1;
  EXPECT_TRUE(converterMenuPass(selection));
  // The hook comes off before the ASSERT below, which would leave the test at once on failure and
  // keep the hook in place for later tests.
  platform::setBeforeWaitHook(nullptr);

  ASSERT_EQ(stops.screens.size(), 3u);
  expectKeysOn(stops.screens[0], keyCells("Enter", "convert", "Esc", "quit"));
  expectKeysOn(stops.screens[1], keyCells("Enter", "next / start", "Esc", "abort"));  // the input field
  expectKeysOn(stops.screens[2], keyCells("Enter", "next / start", "Esc", "abort"));  // the output field
  EXPECT_EQ(logRows().back(), "output file created");
  expectCells(keyCells("Enter", "convert", "Esc", "quit"));  // the menu's again
}

TEST_F(ConverterScreenTest, AConvertedLookingDirectoryIsAskedAboutOnTheScreen) {
  // Two converted entries: 1446 bytes, a multiple of 723 and not of 691.
  std::string newer(2 * 723, '\0');
  // The name is stored as a length byte, 5, followed by its characters. The second record stays
  // all zeros.
  newer[0] = 5;
  newer.replace(1, 5, "BOARD");
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Y" : "N");
    std::filesystem::remove_all("PHONE");
    writeFile(kDirFile, newer);
    resetConverterState();
    startConverter();
    stops = {};
    const std::uint16_t enter = platform::biosKey(0x1C, 0x0D);
    // The first three stops are the menu and the two fields; the fourth is the question.
    stops.keys = {{enter}, {enter}, {enter}, {yes ? platform::biosKey(0x15, 'y') : platform::biosKey(0x31, 'n')}};
    platform::setBeforeWaitHook(stopAndAnswer);
    std::uint8_t selection = 1;
    EXPECT_TRUE(converterMenuPass(selection));
    platform::setBeforeWaitHook(nullptr);

    ASSERT_EQ(stops.screens.size(), 4u);
    const std::vector<LayoutCell>& asked = stops.screens[3];
    const Rows question = {"enough diskspace available", "input file found", "input probably converted already",
                           "(size fits v8.5 records, not v7.5)", "convert it anyway?", " N  no, leave it as it is",
                           " Y  yes, convert it"};
    for (std::size_t row = 0; row < question.size(); ++row) {
      std::string text = asked[row + 1].text.substr(44, 35);
      // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole text is erased
      // and an empty string remains.
      text.erase(text.find_last_not_of(' ') + 1);
      EXPECT_EQ(text, question[row]) << "log row " << row + 1;
    }
    EXPECT_EQ(asked[6].attr, 0x70);  // the bar on "no"
    EXPECT_EQ(asked[7].attr, 0x0B);
    expectKeysOn(asked, keyCells("Y", "convert", "N Esc", "leave it"));

    const Rows rows = logRows();
    ASSERT_GE(rows.size(), 6u);
    if (yes) {
      // The two choice lines have left the log by now: the outcome stands at index 5, where " N
      // no, leave it as it is" was.
      EXPECT_EQ(rows[5], "converting it anyway");
      EXPECT_EQ(rows.back(), "output file created");
      // Read as 691-byte records, 1446 bytes are two whole ones and 64 bytes over; the remainder
      // becomes a third record, giving 3 * 723 = 2169 bytes.
      EXPECT_EQ(readFile(kDirFile).size(), 3u * 723u);
      EXPECT_TRUE(sameBytes(readFile("PHONE/TELVOR.D75"), newer));
    } else {
      // Comparing the whole tail also proves that no line follows the refusal.
      EXPECT_EQ(Rows(rows.begin() + 5, rows.end()), Rows{"not converted, nothing changed"});
      EXPECT_TRUE(sameBytes(readFile(kDirFile), newer));
      // Neither a temp file nor a .D75 copy may be left after a refusal.
      EXPECT_EQ(filesPresent(), Rows{"PHONE/TELVOR.DIR"});
    }
    expectCells(keyCells("Enter", "convert", "Esc", "quit"));
  }
}

TEST_F(ConverterScreenTest, ShutDownLeavesTheNameOnACleanScreen) {
  startConverter();
  pressEsc();
  runConverterMenu();
  shutDownConverter();

  // The name takes 26 cells, and 54 blanks fill the row to 80.
  EXPECT_EQ(rowText(1), "Telvor directory converter" + std::string(54, ' '));
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(rowText(row), std::string(80, ' ')) << "row " << row;
  EXPECT_EQ(attrAt(1, 1), 0x0F);
  EXPECT_FALSE(platform::cursorHidden());
  EXPECT_EQ(platform::cursorRow(), 1);
  EXPECT_EQ(platform::cursorColumn(), 0);
}

}  // namespace
