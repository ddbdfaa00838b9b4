// AVATAR level 0: ^L, ^Y, the ^V commands and the prefix rules, with
// everything else going to the ANSI emulation.
#include <gtest/gtest.h>

#include <string>

#include "emul/emulation.h"
#include "emul/state.h"
#include "ground/session.h"
#include "tests/emul/emul_fixture.h"
#include "ui/screen.h"

namespace {
const std::string CSI = "\x1b[";
const std::string V = "\x16";  // ^V

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

class AvatarTest : public EmulTest {
 protected:
  void SetUp() override {
    EmulTest::SetUp();
    setKind(terminalAvatar);
  }
};

TEST_F(AvatarTest, ClearScreenIsCyanOnBlackAndStaysSo) {
  feed("junk" + CSI + "1;33;44m\x0c" + "x");
  EXPECT_EQ(charAt(1, 1), 'x');
  EXPECT_EQ(attrAt(1, 1), 0x03);
  EXPECT_EQ(attrAt(24, 80), 0x03);
  EXPECT_EQ(termForeground, 3);
  EXPECT_EQ(termBackground, 0);
}

TEST_F(AvatarTest, RepeatCharacter) {
  feed(bytes({25, 0x2A, 5}));
  EXPECT_EQ(rowText(1).substr(0, 6), "***** ");
  EXPECT_EQ(emulationState, 0x2A);
  EXPECT_FALSE(sequenceCollecting);
  feed(bytes({25, 'z', 0}));
  EXPECT_EQ(charAt(1, 6), ' ');
  EXPECT_EQ(emulationState, 'z');
  feed(bytes({25, 10, 3}));  // a repeated line feed moves down three rows
  EXPECT_EQ(cursorY(), 4);
  EXPECT_EQ(cursorX(), 6);
}

TEST_F(AvatarTest, GotoTakesRowThenColumnAndOverwritesTheSavedPosition) {
  feed(CSI + "3;3H" + CSI + "s");
  feed(V + bytes({8, 10, 20}));
  EXPECT_EQ(cursorY(), 10);
  EXPECT_EQ(cursorX(), 20);
  EXPECT_EQ(savedCursorX, 20);
  EXPECT_EQ(savedCursorY, 10);
  feed(V + bytes({8, 30, 5}));  // row 30 is outside the window: the cursor stays
  EXPECT_EQ(cursorY(), 10);
  EXPECT_EQ(cursorX(), 20);
  EXPECT_FALSE(sequenceCollecting);
}

TEST_F(AvatarTest, SetAttribute) {
  struct Case {
    int attr;
    bool colour;
    std::uint8_t shown;
  };
  for (const Case& c : {Case{0x1F, true, 0x1F}, Case{0x9F, true, 0x9F}, Case{0x9F, false, 0x07}, Case{0x4E, true, 0x4E}}) {
    colourDisplay = c.colour;
    feed(CSI + "1;1H" + V + bytes({1, c.attr}) + "x");
    EXPECT_EQ(attrAt(1, 1), c.shown) << std::hex << c.attr;
  }
}

TEST_F(AvatarTest, BlinkOnFromTheNextCharacterUnlessNoBlink) {
  feed(V + bytes({1, 0x1F}) + "a" + V + bytes({2}) + "b" + V + bytes({2}) + "c");
  EXPECT_EQ(attrAt(1, 1), 0x1F);
  EXPECT_EQ(attrAt(1, 2), 0x9F);
  EXPECT_EQ(attrAt(1, 3), 0x9F);  // a second ^V^B keeps it blinking
  noBlink = true;
  feed(V + bytes({1, 0x1F}) + V + bytes({2}) + "d");
  EXPECT_EQ(attrAt(1, 4), 0x1F);
}

TEST_F(AvatarTest, CursorCommandsStopAtTheWindowEdges) {
  struct Case {
    std::string start;
    int command;
    int x, y;
  };
  const Case cases[] = {
      {"1;5H", 3, 5, 1},    {"2;5H", 3, 5, 1},    {"24;5H", 4, 5, 24}, {"23;5H", 4, 5, 24},
      {"7;1H", 5, 1, 7},    {"7;2H", 5, 1, 7},    {"7;80H", 6, 80, 7}, {"7;79H", 6, 80, 7},
  };
  for (const Case& c : cases) {
    feed(CSI + c.start + V + bytes({c.command}) + bytes({0}));
    EXPECT_EQ(cursorX(), c.x) << c.start << " ^V " << c.command;
    EXPECT_EQ(cursorY(), c.y) << c.start << " ^V " << c.command;
  }
}

TEST_F(AvatarTest, ThePrefixStaysInForceAfterACursorCommand) {
  feed(CSI + "5;5H" + V + bytes({4, 3}));  // down, then up again
  EXPECT_EQ(cursorY(), 5);
  feed(bytes({6, 6, 6}));  // still ^V commands: three to the right
  EXPECT_EQ(cursorX(), 8);
  feed('A' + bytes({6}));  // text ends the prefix: 06h is now a glyph
  EXPECT_EQ(charAt(5, 8), 'A');
  EXPECT_EQ(charAt(5, 9), 0x06);
}

TEST_F(AvatarTest, ClearToEndOfLineUsesTheCurrentColours) {
  writeAt(std::string(80, '#'), 2, 1, 0x07);
  feed(V + bytes({1, 0x4E}) + CSI + "2;70H" + V + bytes({7}));
  EXPECT_EQ(charAt(2, 69), '#');
  for (int col = 70; col <= 80; ++col) {
    EXPECT_EQ(charAt(2, col), ' ');
    EXPECT_EQ(attrAt(2, col), 0x4E);
  }
  EXPECT_EQ(cursorX(), 70);
  feed(CSI + "2;75H" + CSI + "K");  // the ANSI erase in line uses 07h
  EXPECT_EQ(attrAt(2, 75), 0x07);
}

TEST_F(AvatarTest, ControlBytesOutsideACommand) {
  feed(bytes({1, 2, 3, 4, 5, 6}));
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(charAt(1, i), i);
  terminalOptions.destructiveBackspace = true;
  feed("\b\t");
  EXPECT_EQ(charAt(1, 6), ' ');
  EXPECT_EQ(cursorX(), 9);
}

TEST_F(AvatarTest, AnsiSequencesWorkInside) {
  feed(CSI + "1;31mx");
  EXPECT_EQ(attrAt(1, 1), 0x0C);
  feed(CSI + "6n");
  EXPECT_EQ(answers, "\x1b[1;2R");
}

TEST_F(AvatarTest, AnUnknownByteAfterThePrefixIsTheFinalByteOfTheLastSequence) {
  feed(CSI + "10;10H" + CSI + "3B" + V + "A");  // "A" with the parameters CSI 3 B left: up 3
  EXPECT_EQ(cursorY(), 10);
  EXPECT_EQ(cursorX(), 10);
  EXPECT_FALSE(sequenceCollecting);
  feed(V + "x");  // no rule for "x": dropped
  EXPECT_EQ(charAt(10, 10), ' ');
  feed(V + "[y");  // "[" is shown and ends the collecting
  EXPECT_EQ(rowText(10).substr(9, 2), "[y");
}

TEST_F(AvatarTest, TabAfterThePrefixLeavesItCollecting) {
  feed(V + "\t");
  EXPECT_EQ(cursorX(), 9);
  EXPECT_TRUE(sequenceCollecting);
  feed(bytes({2}));  // emulationState is still ^V: blink on, and the command is done
  EXPECT_FALSE(sequenceCollecting);
  EXPECT_EQ(termForeground & 0x80, 0x80);
}

// A host that breaks off a tune with an AVATAR command: the command ends
// the music text, so the next CSI is a sequence again, not more music.
TEST_F(AvatarTest, ACommandInsideAMusicTextEndsIt) {
  feed(CSI + "MFC" + V + bytes({1, 0x1F}));
  EXPECT_FALSE(musicCollecting);
  feed("x" + CSI + "31my");
  EXPECT_EQ(rowText(1).substr(0, 2), "xy");
  EXPECT_EQ(attrAt(1, 2), 0x14);  // red on the blue of ^V^A
  feed(CSI + "MFD" + V + bytes({4}));  // ^V^D: one of the commands done at once
  EXPECT_FALSE(musicCollecting);
  EXPECT_FALSE(sequenceCollecting);
  EXPECT_EQ(noteQueue.count, 0u);
}

TEST_F(AvatarTest, UnknownArgumentStateDropsTheByte) {
  emulationState = 99;
  avatarArgsPending = true;
  sequenceCollecting = true;
  feed("q");
  EXPECT_EQ(charAt(1, 1), ' ');
  EXPECT_FALSE(avatarArgsPending);
  EXPECT_FALSE(sequenceCollecting);
  EXPECT_EQ(emulationState, 0);
}

}  // namespace
