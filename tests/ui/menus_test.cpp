/*
 * Tests the menu routines around two shared globals, menuLayout and menuItems. readFieldData fills
 * both from a named section of a file, drawMenuItems draws the labels and leaves the hints in
 * menuItems, and menuSelect moves a bar over cells already on the screen until a hot key ends it.
 * menuSelect takes the selection by reference and returns the hot key, so the tests can check
 * both. Keys are queued before the call; where the look of the running menu matters, the closing
 * key arrives later and a picture is taken while the menu waits.
 */
#include "ui/menus.h"

#include <string>

#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "tests/ui/ui_fixture.h"
#include "ui/screen.h"
#include "ui/screen_tools.h"

namespace sc = platform::scan;

class MenusTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Column 5, top row 3, 4 items, 10 cells wide, then the bar and item attributes.
    menuLayout = {5, 3, 4, 10, 0x70, 0x1F};
    // The text is 11 characters, one more than the bar, so column 15 shows where the bar ends.
    for (int r = 3; r <= 6; ++r) paint(r, 5, "item " + std::to_string(r - 2) + "     ", 0x1F);
  }
};

TEST_F(MenusTest, HotKeysEndTheMenuInEitherCase) {
  struct Case {
    std::string keys;
    char result;
  } cases[] = {{"\x1B", 0x1B}, {"\r", 0x0D}, {"c", 'C'}, {"C", 'C'}, {"xq!E", 'E'}};
  // A hot key typed in lower case comes back in upper case, as c gives C; x, q and ! are read and
  // dropped.
  for (const Case& c : cases) {
    std::uint8_t selection = 2;
    platform::keyboardPushText(c.keys);
    EXPECT_EQ(menuSelect("\x1B\rCE", selection), c.result);
    EXPECT_EQ(selection, 2);
    EXPECT_EQ(platform::keyboardPending(), 0);  // keys before the hot key were ignored
  }
}

TEST_F(MenusTest, CursorKeysMoveTheBarWithinTheItems) {
  struct Case {
    std::uint8_t start;
    std::uint8_t scans[3];
    std::uint8_t end;
  } cases[] = {
      {1, {sc::up, 0, 0}, 1},            // Up on item 1 is ignored
      {4, {sc::down, 0, 0}, 4},          // Down on the last item is ignored
      {2, {sc::down, sc::down, 0}, 4},
      {3, {sc::home, 0, 0}, 1},
      {1, {sc::end, sc::up, 0}, 3},
      {2, {sc::pgDn, sc::f1, 0}, 2},      // other keys do nothing
  };
  for (const Case& c : cases) {
    std::uint8_t selection = c.start;
    for (std::uint8_t s : c.scans)
      if (s) platform::keyboardPushExtended(s);
    platform::keyboardPushText("\r");
    EXPECT_EQ(menuSelect("\r", selection), '\r');
    EXPECT_EQ(selection, c.end) << int(c.start);
  }
}

TEST_F(MenusTest, TheBarAndHintShowWhileRunningAndTheCellsArePutBack) {
  menuHintShown = 1;
  menuHintRow = 20;
  menuHintColumn = 1;
  menuHintAttr = 0x4E;
  menuItems[2] = "hint two  ";
  menuItems[3] = "hint three";
  std::uint8_t selection = 2;
  platform::keyboardPushExtended(sc::down);
  // Down is queued already, while Enter comes 1000 ms later, so the picture shows the bar at rest
  // on item 3, in row 3 + 3 - 1 = 5.
  pressLaterAndPicture(1000, '\r');
  EXPECT_EQ(menuSelect("\r", selection), '\r');
  EXPECT_EQ(selection, 3);
  ASSERT_TRUE(pictureTaken());
  for (int c = 5; c <= 14; ++c) {
    EXPECT_EQ(pictureAttr(5, c), 0x70) << c;  // the bar on item 3, 10 cells wide
    EXPECT_EQ(pictureAttr(4, c), 0x1F) << c;  // item 2 got its cells back
  }
  EXPECT_EQ(pictureAttr(5, 15), 0x1F);
  EXPECT_EQ(pictureRow(5, 5, 10), "item 3");
  EXPECT_EQ(pictureRow(20, 1, 10), "hint three");
  EXPECT_EQ(pictureAttr(20, 1), 0x4E);
  // Afterwards every cell of the items is as it was; the cursor stays hidden.
  for (int r = 3; r <= 6; ++r)
    for (int c = 5; c <= 14; ++c) EXPECT_EQ(attrAt(r, c), 0x1F) << r << "," << c;
  EXPECT_TRUE(platform::cursorHidden());
}

TEST_F(MenusTest, LeftAndRightEndTheMenuOnlyWhenAsked) {
  std::uint8_t selection = 1;
  platform::keyboardPushExtended(sc::left);
  platform::keyboardPushExtended(sc::right);
  platform::keyboardPushText("\r");
  EXPECT_EQ(menuSelect("\r", selection), '\r');
  EXPECT_EQ(platform::keyboardPending(), 0);
  // With 11h and 10h among the hot keys, Left and Right return those characters; without them,
  // above, they were read and ignored.
  platform::keyboardPushExtended(sc::left);
  EXPECT_EQ(menuSelect("\r\x11\x10", selection), '\x11');
  platform::keyboardPushExtended(sc::right);
  EXPECT_EQ(menuSelect("\r\x11\x10", selection), '\x10');
}

TEST_F(MenusTest, MonochromeBarsAreReverseVideo) {
  colourDisplay = false;
  menuLayout.menuBarAttr = 0x4E;
  std::uint8_t selection = 1;
  platform::keyboardPushText("\r");
  menuSelect("\r", selection);
  // menuSelect changes the layout itself: the 0x4E set above is replaced by 0x70.
  EXPECT_EQ(menuLayout.menuBarAttr, 0x70);
}

TEST_F(MenusTest, ScreenToolKeysWorkInsideTheMenu) {
  bind(sc::f1, "@GRABTEXT");
  platform::setCursorPosition(2, 4);  // row 3, column 5: "item 1"
  std::uint8_t selection = 1;
  platform::keyboardPushExtended(sc::f1);
  platform::keyboardPushText(" ");
  // Five steps from column 5 reach column 10, so six cells are taken.
  for (int i = 0; i < 5; ++i) platform::keyboardPushExtended(sc::right);
  platform::keyboardPushText("\r\r");  // ends the grab, then the menu
  EXPECT_EQ(menuSelect("\r", selection), '\r');
  EXPECT_EQ(grabSlot, 1);
  EXPECT_EQ(grabRing[1].view(), "item 1");
}

TEST_F(MenusTest, FieldDataSectionsAreFoundByExactName) {
  // A section is its name, a line of six numbers, then as many item lines as the third number
  // says. The break after the first AD keeps the F of First from being read as a hex digit.
  writeFile("FIELDS.DAT",
            "menu\r\n1 1 1 1 1 1\r\nwrong\r\n"
            "MAIN\r\n2 3 3 20 112 31\r\nOne\xAD" "First hint\r\nTwo\xAD" "Second\r\nno label\r\nafter\r\n");
  EXPECT_TRUE(readFieldData("FIELDS.DAT", "MAIN"));
  EXPECT_EQ(menuLayout.menuColumn, 2);
  EXPECT_EQ(menuLayout.menuTopRow, 3);
  EXPECT_EQ(menuLayout.menuCount, 3);
  EXPECT_EQ(menuLayout.menuWidth, 20);
  EXPECT_EQ(menuLayout.menuBarAttr, 112);
  EXPECT_EQ(menuLayout.menuItemAttr, 31);
  // Items count from 1 and still hold the AD mark here; drawMenuItems does the split.
  EXPECT_EQ(menuItems[1].view(), "One\xAD" "First hint");
  EXPECT_EQ(menuItems[3].view(), "no label");

  menuLayout = {};
  EXPECT_FALSE(readFieldData("FIELDS.DAT", "Menu"));  // case counts
  EXPECT_FALSE(readFieldData("FIELDS.DAT", "main"));
  EXPECT_EQ(menuLayout.menuCount, 0);
}

TEST_F(MenusTest, AMissingFieldDataFileIsReported) {
  menuLayout = {};
  pressLaterAndPicture(1, 'k');  // arrives while the message box shows
  EXPECT_FALSE(readFieldData("NOFILE.DAT", "MAIN"));
  EXPECT_EQ(menuLayout.menuCount, 0);
  ASSERT_TRUE(pictureTaken());
  EXPECT_NE(pictureRow(11, 23, 57).find("Could not read field data"), std::string::npos);
  EXPECT_NE(pictureRow(12, 23, 57).find("Missing NOFILE.DAT file"), std::string::npos);
}

TEST_F(MenusTest, ASectionAskingForMoreItemsThanTheTableIsCut) {
  std::string file = "BIG\n1 1 200 10 7 7\n";
  for (int i = 1; i <= 200; ++i) file += "item" + std::to_string(i) + "\n";
  writeFile("BIG.DAT", file);
  EXPECT_TRUE(readFieldData("BIG.DAT", "BIG"));
  // Items start at index 1, so the last one kept sits at kMenuItemCapacity itself.
  EXPECT_EQ(menuLayout.menuCount, kMenuItemCapacity);
  EXPECT_EQ(menuItems[kMenuItemCapacity].view(), "item" + std::to_string(kMenuItemCapacity));
}

TEST_F(MenusTest, ItemsAreDrawnAndSplitIntoPaddedHints) {
  menuLayout = {10, 4, 3, 20, 0x70, 0x1E};
  menuItems[1] = "Open\xAD" "Opens a file";
  menuItems[2] = "no mark here";
  menuItems[3] = "Quit\xAD" "Leave\xAD" "now";
  paint(5, 10, "untouched", 0x07);
  drawMenuItems();
  EXPECT_EQ(cellsText(4, 10, 14), "Open ");
  EXPECT_EQ(attrAt(4, 10), 0x1E);
  EXPECT_EQ(cellsText(5, 10, 18), "untouched");  // no label
  EXPECT_EQ(cellsText(6, 10, 14), "Quit ");
  // The first AD ends the label, and the rest is padded to 70 characters: 12 + 58, or 9 + 61 for
  // the third item, whose second AD stays.
  EXPECT_EQ(menuItems[1].view(), "Opens a file" + std::string(58, ' '));
  EXPECT_EQ(menuItems[2].view(), "no mark here" + std::string(58, ' '));
  EXPECT_EQ(menuItems[3].view(), "Leave\xAD" "now" + std::string(61, ' '));

  // Without colour, drawMenuItems puts 7 into the layout in place of 0x1E.
  colourDisplay = false;
  drawMenuItems();
  EXPECT_EQ(menuLayout.menuItemAttr, 7);
}
