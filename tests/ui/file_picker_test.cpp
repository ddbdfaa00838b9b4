/*
 * Runs pickFile on small sets of files and checks both the string it returns and the cells it
 * draws. Keys are queued before the calls that open a list, because the picker does not return
 * until it has read a choice. To see the list while it is open, a test delays the last key and
 * adds a wait source whose second callback copies cells from the text page while that key is still
 * unread.
 */
#include <string>

#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "tests/ui/ui_fixture.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace sc = platform::scan;
using FilePickerTest = UiTest;

TEST_F(FilePickerTest, NothingMatchingReturnsTheDefaultWithoutDrawing) {
  writeFile("SCRIPT/README.TXT", "x");
  PString<25> result = "junk";
  pickFile(result, 14, 14, "SCRIPT\\*.scr", "DEFAULT");
  EXPECT_EQ(result.view(), "DEFAULT");
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(rowText(r), std::string(80, ' '));
}

TEST_F(FilePickerTest, TheNewFileEntryComesFirstAndTheChoiceLosesItsExtension) {
  writeFile("SCRIPT/ZED.SCR", "x");
  writeFile("SCRIPT/ALPHA.SCR", "x");
  paint(14, 14, std::string(16, '#'), 0x2A);
  PString<25> result;
  platform::keyboardPushExtended(sc::down);
  platform::keyboardPushText("\r");
  pickFile(result, 14, 14, "SCRIPT\\*.scr", "");
  EXPECT_EQ(result.view(), "ALPHA");
  EXPECT_EQ(cellsText(14, 14, 29), std::string(16, '#'));  // what it covered is back
  EXPECT_EQ(attrAt(14, 14), 0x2A);

  struct Case {
    int downs;
    const char* endKey;
    const char* result;
  } cases[] = {{0, "\r", "DEF"}, {2, "\r", "ZED"}, {5, "\r", "ZED"}, {1, "\x1B", "DEF"}};
  // Enter on the first entry gives the default, and five Downs stop at ZED, the last of three
  // entries. Escape gives the default even with the bar on ALPHA.
  for (const Case& c : cases) {
    for (int i = 0; i < c.downs; ++i) platform::keyboardPushExtended(sc::down);
    platform::keyboardPushText(c.endKey);
    pickFile(result, 14, 14, "SCRIPT\\*.scr", "DEF");
    EXPECT_EQ(result.view(), c.result) << c.downs;
  }
}

// The list as it shows while the picker waits for its last key.
namespace {
std::string visibleRows[3];
std::uint8_t currentAttr[3];
int collectNothing(void*, pollfd*, int, std::uint64_t*) { return 0; }
void look(void*, const pollfd*, int) {
  // A pending key means the picker has not yet read it, so the list is still on the screen. Each
  // such call overwrites the rows, leaving the last picture.
  if (platform::keyboardPending() == 0) return;
  for (int i = 0; i < 3; ++i) {
    visibleRows[i] = cellsText(11 + i, 2, 15);
    currentAttr[i] = attrAt(11 + i, 2);
  }
}
}  // namespace

TEST_F(FilePickerTest, ShowsThreeEntriesScrollingWithTheCurrentOne) {
  for (const char* name : {"A.SCR", "B.SCR", "C.SCR", "D.SCR"}) writeFile(std::string("SCRIPT/") + name, "x");
  // The new-file entry, A, B, C, D: the fourth entry scrolls the first away.
  for (int i = 0; i < 3; ++i) platform::keyboardPushExtended(sc::down);
  platform::keyboardPushAt(platform::monotonicMs() + 1000, '\r');  // before our source: released first
  const int source = platform::addWaitSource({nullptr, collectNothing, look});
  PString<25> result;
  pickFile(result, 1, 10, "SCRIPT\\*.SCR", "");
  platform::removeWaitSource(source);
  EXPECT_EQ(result.view(), "C");
  EXPECT_EQ(visibleRows[0], " A.SCR        ");
  EXPECT_EQ(visibleRows[1], " B.SCR        ");
  EXPECT_EQ(visibleRows[2], " C.SCR        ");
  EXPECT_EQ(currentAttr[0], 0x07);
  EXPECT_EQ(currentAttr[2], 0x1F);  // the current entry, white on blue
}

TEST_F(FilePickerTest, TheFrameAndTitleAreDrawnWhileChoosing) {
  writeFile("ONE.SCR", "x");
  std::string top;
  // The callback captures nothing, so it reaches the local string through a static pointer, set
  // before the source is added.
  static std::string* captured;
  captured = &top;
  platform::keyboardPushAt(platform::monotonicMs() + 1000, 0x1B);
  const int source = platform::addWaitSource(
      {nullptr, collectNothing, [](void*, const pollfd*, int) {
         if (platform::keyboardPending() > 0 && captured->empty()) *captured = cellsText(5, 10, 25);
       }});
  PString<25> result;
  pickFile(result, 10, 5, "*.SCR", "X");
  platform::removeWaitSource(source);
  // The literal is split after B4 because the E of Esc would be read as another hex digit. Title
  // and frame fill 16 cells, columns 10 to 25.
  EXPECT_EQ(top, "\xDA\xC4\xB4" "Esc,CR,\x18\x19" "\xC3\xC4\xC4\xBF");
  EXPECT_EQ(result.view(), "X");
}

TEST_F(FilePickerTest, AtMostFiftyNamesAreListed) {
  for (int i = 0; i < 60; ++i) writeFile('F' + std::to_string(100 + i) + ".SCR", "x");
  // 50 names and the new-file entry: from the bottom, 50 steps up reach
  // the new-file entry, 49 the first name.
  struct Case {
    int ups;
    bool defaultExpected;
  } cases[] = {{50, true}, {49, false}};
  for (const Case& c : cases) {
    // Sixty Downs are more than the list needs, so the Ups are counted from its last entry. With
    // all 60 names listed, 50 Ups would end on the tenth name.
    for (int i = 0; i < 60; ++i) platform::keyboardPushExtended(sc::down);
    for (int i = 0; i < c.ups; ++i) platform::keyboardPushExtended(sc::up);
    platform::keyboardPushText("\r");
    PString<25> result;
    pickFile(result, 1, 1, "*.SCR", "DEFAULT");
    EXPECT_EQ(result.view() == "DEFAULT", c.defaultExpected) << c.ups << ": " << result.str();
  }
}

TEST_F(FilePickerTest, OnlyFilesWithDosNamesAreListed) {
  writeFile("GOOD.SCR", "x");
  writeFile("muchtoolongname.SCR", "x");
  writeFile("DIR.SCR/INNER", "x");  // a directory is not a file
  platform::keyboardPushExtended(sc::down);
  // The second Down has nowhere to go when GOOD is the last entry; the long name, if listed after
  // it, would be chosen instead.
  platform::keyboardPushExtended(sc::down);
  platform::keyboardPushText("\r");
  PString<25> result;
  pickFile(result, 1, 1, "*.SCR", "");
  EXPECT_EQ(result.view(), "GOOD");
}
