/*
 * Runs editField on scripted keys and checks the text, exit code, cursor and screen cells it
 * leaves. A test queues its keys before it calls edit(), because the call returns only when a key
 * ends the field; a script without such a key would leave it waiting. type() and press() fill the
 * same queue, so the order of the calls is the order in which the keys are read. The text and the
 * cursor column go in and come out of each call: a column of 0 places the cursor after the text,
 * another value is where editing goes on. Keys pushed for a later time allow a look at the screen
 * in the middle of an edit.
 */
#include "ui/field_editor.h"

#include <initializer_list>
#include <string>

#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "tests/ui/ui_fixture.h"
#include "ui/screen_tools.h"

namespace sc = platform::scan;
constexpr std::uint8_t kF2 = 0x3C, kF3 = 0x3D;

namespace {
// A key for the script of a test: plain characters, or an extended key.
struct Key {
  std::uint16_t word;
  // The cast keeps characters above 7Fh from spreading their sign into the high byte, where the
  // scan code belongs: 82h becomes 0082h, not FF82h.
  Key(char c) : word(static_cast<std::uint8_t>(c)) {}  // NOLINT
  static Key ext(std::uint8_t scan) { return Key(platform::biosKey(scan, 0)); }

 private:
  explicit Key(std::uint16_t w) : word(w) {}
};
Key ext(std::uint8_t scan) { return Key::ext(scan); }

void press(std::initializer_list<Key> keys) {
  for (const Key& k : keys) platform::keyboardPush(k.word);
}
void type(const std::string& text) { platform::keyboardPushText(text); }
}  // namespace

class FieldEditorTest : public UiTest {
 protected:
  // Edits text at (row 5, column 11) and returns the exit code.
  std::uint8_t edit(int maxLength, int width) {
    // The column comes before the row in this call. The first argument is the colour attribute of
    // the field.
    return editField(0x1F, 11, 5, text, maxLength, width, cursorColumn);
  }
  PString<255> text;
  int cursorColumn = 0;
};

TEST_F(FieldEditorTest, EnterRightAwayKeepsTheTextAndPlacesTheCursorAfterIt) {
  text = "ABC";
  type("\r");
  EXPECT_EQ(edit(10, 10), fieldEnter);
  EXPECT_EQ(text.view(), "ABC");
  // Positions count from 1, so the place after three characters is 4.
  EXPECT_EQ(cursorColumn, 4);
  // Eleven cells are read, one more than the field has, to see that the cell behind it stays
  // blank.
  EXPECT_EQ(cellsText(5, 11, 21), "ABC        ");
  EXPECT_EQ(attrAt(5, 20), 0x1F);
  EXPECT_EQ(attrAt(5, 21), 0x07);  // the field is 10 cells
  EXPECT_EQ(platform::cursorColumn(), 11 + 4 - 1 - 1);  // 0-based: on position 4
  EXPECT_EQ(platform::cursorRow(), 4);
  EXPECT_FALSE(platform::cursorHidden());
}

TEST_F(FieldEditorTest, ExitKeysAndLettersThatLookLikeThem) {
  struct Case {
    std::uint8_t scan;
    std::uint8_t code;
  } cases[] = {{sc::up, 'U'}, {sc::down, 'D'}, {sc::pgUp, 'P'}, {sc::pgDn, 'N'}};
  for (const Case& c : cases) {
    text = "";
    cursorColumn = 0;
    // The exit codes are letters themselves, so the same letters are typed first: they have to
    // enter the text and not end the field.
    type("HUDPN");
    press({ext(c.scan)});
    EXPECT_EQ(edit(10, 10), c.code);
    EXPECT_EQ(text.view(), "HUDPN");
  }
  text = "x";
  type("\x1B");
  EXPECT_EQ(edit(10, 10), fieldEscape);
}

TEST_F(FieldEditorTest, CharacterClassesFilterTypedKeys) {
  struct Case {
    std::uint8_t letters, digits, punctuation, controls, high, upper;
    std::string typed, result;
  } cases[] = {
      {0, 1, 1, 0, 0, 0, "a[b{1", "[{1"},           // no letters: brackets and braces still pass
      {1, 0, 1, 0, 0, 0, "a1-2b", "a-b"},
      {1, 1, 0, 0, 0, 0, "a.b:c d", "abcd"},        // the space is punctuation too
      {1, 1, 1, 1, 0, 1, "ab\x01" "c", "AB\x01" "C"},
      {1, 1, 1, 0, 0, 0, "a\x01\x7F\x18z", "a\x18z"},  // 18h is in no class
      {1, 1, 1, 0, 0, 0, "a\x82z", "az"},
      {1, 1, 1, 0, 1, 0, "a\x82z", "a\x82z"},
      {0, 0, 0, 0, 0, 1, "aZ]~|\\", "]~|\\"},      // letters are upper-cased, then refused
  };
  for (const Case& c : cases) {
    // The order differs from that of the fields in Case. The second argument, 1 here, is the
    // switch for the editing keys.
    setFieldOptions(c.letters, 1, c.controls, c.digits, c.high, c.upper, c.punctuation);
    text = "";
    cursorColumn = 0;
    type(c.typed + "\r");
    EXPECT_EQ(edit(20, 20), fieldEnter);
    EXPECT_EQ(text.view(), c.result) << c.typed;
  }
}

TEST_F(FieldEditorTest, OverwriteAtTheLastPositionStaysThere) {
  text = "ABCDE";
  type("X");
  type("\r");
  edit(5, 5);
  EXPECT_EQ(text.view(), "ABCDX");
  EXPECT_EQ(cursorColumn, 5);
  text = "ABCDE";
  cursorColumn = 0;
  // The cursor starts on position 5, as a full field has no place after the text. X replaces E and
  // the cursor stays, so Y replaces X.
  type("XY\r");
  edit(5, 5);
  EXPECT_EQ(text.view(), "ABCDY");
}

TEST_F(FieldEditorTest, InsertModeShiftsTheTextAndDropsCharactersWhenFull) {
  text = "ABCDE";
  press({ext(sc::ins), ext(sc::home)});
  type("Z\r");
  edit(5, 5);
  EXPECT_EQ(text.view(), "ABCDE");  // full: nothing enters

  text = "ABCD";
  cursorColumn = 0;
  // Insert mode starts off in each call, so Ins is pressed again. If it were still on from the
  // edit before, this would turn it off and Z would replace A.
  press({ext(sc::ins), ext(sc::home)});
  type("Z\r");
  edit(6, 6);
  EXPECT_EQ(text.view(), "ZABCD");
  EXPECT_EQ(cursorColumn, 2);
}

TEST_F(FieldEditorTest, InsertModeShowsABlockCursorOnlyWhileOn) {
  platform::setCursorShape(0x0607);
  text = "";
  press({ext(sc::ins)});
  // Enter arrives a second later and the picture is taken then, while the field is still active;
  // on return the old shape is already back.
  pressLaterAndPicture(1000, '\r');
  edit(10, 10);
  ASSERT_TRUE(pictureTaken());
  EXPECT_EQ(pictureCursorShape(), 0x000D);  // visible, scan lines 0 to 13
  EXPECT_EQ(platform::cursorShape(), 0x0607);  // put back on exit

  press({ext(sc::ins), ext(sc::ins)});  // on and off again
  pressLaterAndPicture(1000, '\r');
  edit(10, 10);
  EXPECT_EQ(pictureCursorShape(), 0x0607);
  EXPECT_EQ(platform::cursorShape(), 0x0607);
}

TEST_F(FieldEditorTest, BackspaceInBothModes) {
  // In overwrite mode with two backspaces on a full "ABCDE", the first blanks E and stays on 5;
  // the second finds a blank there, moves to 4 and blanks D, which leaves "ABC".
  struct Case {
    bool insert;
    std::string start;
    int maxLength;
    int backspaces;
    std::string result;
  } cases[] = {
      {false, "ABCDE", 5, 1, "ABCD"},   // on the last position: blanked, the cursor stays
      {false, "ABCDE", 5, 2, "ABC"},
      {true, "ABCDE", 5, 1, "ABCD"},    // insert: the last character goes
      {true, "ABCDE", 5, 3, "AB"},
      {false, "AB", 5, 5, ""},           // at position 1 it blanks that one
      {true, "AB", 5, 5, ""},
  };
  for (const Case& c : cases) {
    text = c.start;
    cursorColumn = 0;
    if (c.insert) press({ext(sc::ins)});
    type(std::string(static_cast<std::size_t>(c.backspaces), '\b') + "\r");
    edit(c.maxLength, c.maxLength);
    EXPECT_EQ(text.view(), c.result) << c.start << " x" << c.backspaces << (c.insert ? " insert" : "");
  }
  // Insert-mode backspace in the middle closes the text up.
  text = "ABCDE";
  cursorColumn = 0;
  // The cursor is on position 3, so the backspace takes out B.
  press({ext(sc::ins), ext(sc::home), ext(sc::right), ext(sc::right)});
  type("\b\r");
  edit(10, 10);
  EXPECT_EQ(text.view(), "ACDE");
  // Overwrite-mode backspace leaves a hole.
  text = "ABCDE";
  cursorColumn = 0;
  press({ext(sc::home), ext(sc::right), ext(sc::right)});
  type("\b\r");
  edit(10, 10);
  EXPECT_EQ(text.view(), "A CDE");
}

TEST_F(FieldEditorTest, LongTextsScrollTheViewOneCellPerCharacter) {
  text = "";
  type("abcdefghijkl");
  pressLaterAndPicture(1000, platform::biosKey(sc::home, 0));
  // Enter comes a second after Home, so Home has moved the view back by the time the field ends.
  platform::keyboardPushAt(platform::monotonicMs() + 2000, '\r');
  // The picture is taken when Home arrives, with twelve characters typed.
  EXPECT_EQ(edit(40, 10), fieldEnter);
  ASSERT_TRUE(pictureTaken());
  EXPECT_EQ(pictureRow(5, 11, 20), "defghijkl ");  // positions 4..13, the cursor on 13
  EXPECT_EQ(cellsText(5, 11, 20), "abcdefghij");    // Home showed it from the start
  EXPECT_EQ(text.view(), "abcdefghijkl");
  EXPECT_EQ(cursorColumn, 1);
}

TEST_F(FieldEditorTest, HomeAndEndFindTheTextAndMoveTheView) {
  text = "    word";
  // Home goes to the first character that is not a blank, here position 5, so X replaces the w.
  press({ext(sc::home)});
  type("X\r");
  edit(40, 10);
  EXPECT_EQ(text.view(), "    Xord");

  text = std::string(30, 'a') + "bc";
  cursorColumn = 1;
  press({ext(sc::end)});
  type("Z\r");
  edit(40, 10);
  EXPECT_EQ(text.view(), std::string(30, 'a') + "bcZ");
  EXPECT_EQ(cellsText(5, 11, 20), "aaaaaabcZ ");  // End showed 24..33, Z moved it to 25..34
  // The column counts cells of the view, not positions in the text: position 34 in a view that
  // starts at 25 is 34 - 25 + 1 = 10.
  EXPECT_EQ(cursorColumn, 10);

  text = "ABCDE";  // full field: End lands on the last position
  cursorColumn = 1;
  press({ext(sc::end)});
  type("Z\r");
  edit(5, 5);
  EXPECT_EQ(text.view(), "ABCDZ");

  text = "";  // all blanks: both go to position 1
  // Starts away from position 1 to show that End moves the cursor. If End left it on 5, E and then
  // H would land there and the result would be four blanks and an H.
  cursorColumn = 5;
  press({ext(sc::end)});
  type("E");
  press({ext(sc::right), ext(sc::right), ext(sc::home)});
  type("H\r");
  edit(10, 10);
  EXPECT_EQ(text.view(), "H");
}

TEST_F(FieldEditorTest, HomeNearTheEndKeepsTheViewInsideTheField) {
  text = std::string(37, ' ') + "xyz";
  cursorColumn = 1;
  // The first character is at 38, but a view of 10 cells in a field of 40 can start no later than
  // 40 - 10 + 1 = 31.
  press({ext(sc::home)});
  type("\r");
  edit(40, 10);
  EXPECT_EQ(cellsText(5, 11, 20), std::string(7, ' ') + "xyz");  // view 31..40
  EXPECT_EQ(cursorColumn, 38 - 31 + 1);
}

TEST_F(FieldEditorTest, BackspaceOnTheFirstVisibleCellScrollsLeft) {
  text = "ABCDEFGHIJKLMNOPQRST";
  cursorColumn = 1;
  press({ext(sc::end)});  // cursor 21, view 12..21
  for (int i = 0; i < 9; ++i) press({ext(sc::left)});  // cursor 12, the first visible cell
  press({ext(sc::ins)});
  // Takes out K at position 11. The cursor moves there, one cell left of the view, and the view
  // has to follow it.
  type("\b\r");
  edit(40, 10);
  EXPECT_EQ(text.view(), "ABCDEFGHIJLMNOPQRST");
  EXPECT_EQ(cellsText(5, 11, 20), "LMNOPQRST ");  // the view starts at 11 now
  EXPECT_EQ(cursorColumn, 1);
}

TEST_F(FieldEditorTest, EditingKeysNeedTheirSwitchButCtrlHomeDoesNot) {
  // The second argument turns the editing keys off. Home, Left, Del and Ins are then ignored, and
  // D goes after the C.
  setFieldOptions(1, 0, 0, 1, 0, 0, 1);
  text = "ABC";
  press({ext(sc::home), ext(sc::left), ext(sc::del), ext(sc::ins)});
  type("D\r");
  edit(10, 10);
  EXPECT_EQ(text.view(), "ABCD");

  text = "ABC";
  cursorColumn = 0;
  // Ctrl-Home empties the field and puts the cursor at its start, so only X is left.
  press({ext(sc::ctrlHome)});
  type("X\r");
  edit(10, 10);
  EXPECT_EQ(text.view(), "X");
}

TEST_F(FieldEditorTest, DeleteClosesUpTheText) {
  text = "ABCDE";
  press({ext(sc::home), ext(sc::right), ext(sc::del), ext(sc::del)});
  type("\r");
  edit(10, 10);
  EXPECT_EQ(text.view(), "ADE");
}

TEST_F(FieldEditorTest, TrailingSpacesGoAndLongTextsAreCut) {
  text = "";
  type("  ab  \r");
  edit(10, 10);
  EXPECT_EQ(text.view(), "  ab");

  // Twelve characters in a field of ten: the text is cut even when no key but Enter is pressed.
  text = "ABCDEFGHIJKL";
  cursorColumn = 0;
  type("\r");
  edit(10, 10);
  EXPECT_EQ(text.view(), "ABCDEFGHIJ");
}

TEST_F(FieldEditorTest, TheCursorColumnCarriesOverToTheNextCall) {
  text = "hello world";
  cursorColumn = 0;
  press({ext(sc::home), ext(sc::right), ext(sc::right)});
  type("\r");
  edit(20, 20);
  EXPECT_EQ(cursorColumn, 3);
  // cursorColumn is not reset, so this call starts on position 3 and X replaces the first l.
  type("X\r");
  edit(20, 20);
  EXPECT_EQ(text.view(), "heXlo world");
}

TEST_F(FieldEditorTest, TheAsciiChartReplacesTheCharacterUnderTheCursor) {
  bind(kF2, "@ASCIICHART");
  text = "abc";
  press({ext(sc::home), ext(sc::right), ext(kF2)});
  type("\r");
  EXPECT_EQ(edit(10, 10), fieldEnter);  // high characters off: no chart, Enter ends the field
  EXPECT_EQ(text.view(), "abc");

  allowHighChars = true;
  cursorColumn = 0;
  press({ext(sc::home), ext(sc::right), ext(kF2)});
  type("\r");  // the chart's Enter: character 128
  press({ext(sc::ins), ext(kF2), ext(sc::right)});
  type("\r");  // 129, over the same position: insert mode does not apply
  // The two Enters before this one are taken by the chart; only this one reaches the field.
  type("\r");
  EXPECT_EQ(edit(10, 10), fieldEnter);
  EXPECT_EQ(text.view(), "a\x81" "c");
  // The chart leaves the cursor on position 2, which is why the second choice replaces the first.
  // An insertion would have made the text four characters long.
  EXPECT_EQ(cursorColumn, 2);
}

TEST_F(FieldEditorTest, StampedTextOverwritesFromTheCursor) {
  bind(kF3, "@STAMPTEXT");
  // grabSlot selects the entry of the ring that is stamped.
  grabRing[1] = "12345";
  grabSlot = 1;
  struct Case {
    int rights;
    std::string result;
  } cases[] = {{2, "ab12345hij"}, {7, "abcdefg123"}};
  // From position 3 all five digits fit and replace c to g. From position 8 only three places are
  // left, so 4 and 5 are dropped and the text does not grow past its ten characters.
  for (const Case& c : cases) {
    text = "abcdefghij";
    cursorColumn = 0;
    press({ext(sc::home)});
    for (int i = 0; i < c.rights; ++i) press({ext(sc::right)});
    press({ext(kF3)});
    type("\r");
    edit(10, 10);
    EXPECT_EQ(text.view(), c.result);
    EXPECT_EQ(cursorColumn, c.rights + 1);  // the cursor did not move
  }
}
