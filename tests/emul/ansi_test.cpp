// The ANSI emulation: plain text, control bytes, and the CSI sequences
// (cursor, erase, SGR, reports) as a BBS host sends them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emul/emulation.h"
#include "emul/state.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/terminal/host_bell.h"
#include "tests/emul/emul_fixture.h"
#include "ui/screen.h"

namespace {
const std::string E = "\x1b";
const std::string CSI = "\x1b[";

class AnsiTest : public EmulTest {};

TEST_F(AnsiTest, TextWrapsAtColumn80AndScrollsOnlyTheTerminalWindow) {
  writeAt("status", 25, 1, 0x70);
  feed(std::string(80, 'a') + "b");
  EXPECT_EQ(rowText(1), std::string(80, 'a'));
  EXPECT_EQ(charAt(2, 1), 'b');
  EXPECT_EQ(cursorX(), 2);
  EXPECT_EQ(cursorY(), 2);
  feed(CSI + "24;1Hlast\nnext");
  EXPECT_EQ(rowText(23).substr(0, 4), "last");  // scrolled up one row
  EXPECT_EQ(rowText(24).substr(0, 8), "    next");
  EXPECT_EQ(rowText(25).substr(0, 6), "status");  // row 25 is not part of the window
}

TEST_F(AnsiTest, EscFollowedByAnythingButBracketShowsOnlyTheSecondByte) {
  feed(E + "A" + E + "7" + E + "(0");
  EXPECT_EQ(rowText(1).substr(0, 4), "A7(0");
  EXPECT_FALSE(sequenceCollecting);
  feed(std::string(1, '\0') + E);  // NUL and ESC show nothing
  EXPECT_EQ(cursorX(), 5);
}

TEST_F(AnsiTest, BracketWithoutEscIsTextAndAbandonsASequence) {
  feed("[x");
  EXPECT_EQ(rowText(1).substr(0, 2), "[x");
  feed(CSI + "5[C");  // "[" ends the collecting, so "C" is text
  EXPECT_EQ(rowText(1).substr(0, 4), "[x[C");
  EXPECT_FALSE(sequenceCollecting);
}

TEST_F(AnsiTest, EscInsideASequenceDoesNotEndItButAFollowingBracketStartsAfresh) {
  feed(CSI + "10;10H" + CSI + "5" + E + "C");  // ESC dropped: C moves 5 right
  EXPECT_EQ(cursorX(), 15);
  feed(CSI + "3" + E + "[2C");  // fresh sequence: 2 right, not 3
  EXPECT_EQ(cursorX(), 17);
}

TEST_F(AnsiTest, CarriageReturnAndLineFeedInsideASequenceEndItAndAreDropped) {
  feed(CSI + "4;4H" + CSI + "2\rX" + CSI + "1\nY");
  EXPECT_EQ(charAt(4, 4), 'X');
  EXPECT_EQ(charAt(4, 5), 'Y');
  EXPECT_EQ(cursorY(), 4);
}

TEST_F(AnsiTest, CursorMovesThatWouldLeaveTheWindowAreIgnored) {
  struct Case {
    std::string seq;
    int x, y;  // expected, starting from column 10 of row 3
  };
  const std::vector<Case> cases = {
      {"A", 10, 2},   {"2A", 10, 1},  {"0A", 10, 2},  {"5A", 10, 3},  {"B", 10, 4},  {"21B", 10, 24},
      {"22B", 10, 3}, {"C", 11, 3},   {"70C", 80, 3}, {"71C", 10, 3}, {"D", 9, 3},   {"9D", 1, 3},
      {"10D", 10, 3}, {"?D", 9, 3},   {";4C", 11, 3},
  };
  for (const Case& c : cases) {
    feed(CSI + "3;10H" + CSI + c.seq);
    EXPECT_EQ(cursorX(), c.x) << c.seq;
    EXPECT_EQ(cursorY(), c.y) << c.seq;
  }
}

TEST_F(AnsiTest, CursorPosition) {
  struct Case {
    std::string seq;
    int x, y;
  };
  const std::vector<Case> cases = {
      {"H", 1, 1},       {"5;10H", 10, 5}, {";5H", 5, 1},   {"7H", 1, 7},     {"0;0f", 1, 1},
      {"12;80f", 80, 12}, {"?3;4H", 4, 1},  {"3;4;5H", 4, 3}, {"24;1H", 1, 24},
      // Only three digits are kept: row 123 is outside the window, the cursor stays.
      {"1234H", 30, 20}, {"25;1H", 30, 20}, {"1;81H", 30, 20},
  };
  for (const Case& c : cases) {
    feed(CSI + "20;30H" + CSI + c.seq);
    EXPECT_EQ(cursorX(), c.x) << c.seq;
    EXPECT_EQ(cursorY(), c.y) << c.seq;
  }
}

TEST_F(AnsiTest, SevenOrMoreParametersKeepTheFirstSix) {
  feed(CSI + "0;0;0;0;0;44;31mx");  // the 31 is a seventh parameter and is ignored
  EXPECT_EQ(attrAt(1, 1), 0x17);     // grey on blue: neither red nor bold
  feed(CSI + "0;0;0;0;0;0;0;0;0;0;0;0;1mx");
  EXPECT_EQ(attrAt(1, 2), 0x07);
}

TEST_F(AnsiTest, EraseInDisplayClearsWholeRowsIn07AndKeepsTheColours) {
  for (int r = 1; r <= 24; ++r) writeAt(std::string(80, '#'), r, 1, 0x1E);
  feed(CSI + "1;33;44m" + CSI + "10;40H" + CSI + "J");
  EXPECT_EQ(rowText(9), std::string(80, '#'));
  for (int r : {10, 24}) {
    EXPECT_EQ(rowText(r), std::string(80, ' ')) << r;
    EXPECT_EQ(attrAt(r, 1), 0x07);
    EXPECT_EQ(attrAt(r, 80), 0x07);
  }
  EXPECT_EQ(cursorX(), 40);
  EXPECT_EQ(cursorY(), 10);
  feed("t");
  EXPECT_EQ(attrAt(10, 40), 0x1E);

  feed(CSI + "5;7H" + CSI + "1J");
  for (int r : {1, 5}) EXPECT_EQ(rowText(r), std::string(80, ' ')) << r;
  EXPECT_EQ(rowText(6), std::string(80, '#'));
  EXPECT_EQ(cursorX(), 7);

  feed(CSI + "3J");  // no such value: nothing
  EXPECT_EQ(rowText(6), std::string(80, '#'));
  feed(CSI + "2J");
  EXPECT_EQ(rowText(6), std::string(80, ' '));
  EXPECT_EQ(attrAt(6, 1), 0x07);
  EXPECT_EQ(cursorX(), 1);
  EXPECT_EQ(cursorY(), 1);
}

TEST_F(AnsiTest, EraseInLineUsesBlanksIn07AndLeavesTheCursor) {
  struct Case {
    std::string seq;
    int firstBlank, lastBlank;  // with the cursor in column 30
  };
  const std::vector<Case> cases = {{"K", 30, 80}, {"0K", 30, 80}, {"1K", 1, 30}, {"2K", 1, 80}, {"4K", 0, -1}};
  for (const Case& c : cases) {
    writeAt(std::string(80, '#'), 3, 1, 0x4E);
    feed(CSI + "1;31m" + CSI + "3;30H" + CSI + c.seq);
    for (int col = 1; col <= 80; ++col) {
      const bool blank = col >= c.firstBlank && col <= c.lastBlank;
      ASSERT_EQ(charAt(3, col), blank ? ' ' : '#') << c.seq << " column " << col;
      ASSERT_EQ(attrAt(3, col), blank ? 0x07 : 0x4E) << c.seq << " column " << col;
    }
    EXPECT_EQ(cursorX(), 30);
  }
}

TEST_F(AnsiTest, SelectGraphicRendition) {
  struct Case {
    std::string params;
    std::uint8_t attr;  // of the next character, from 7 on 0
  };
  const std::vector<Case> cases = {
      {"1;31", 0x0C}, {";34", 0x09},   {"", 0x07},     {"0", 0x07},  {"256", 0x07}, {"5", 0x87},
      {"7", 0x70},    {"4", 0x03},     {"44", 0x17},   {"1;5;33;41", 0xCE},          {"32;40", 0x02},
      {"37;47", 0x77}, {"22;24;27", 0x07}, {"?", 0x0F}, {"30;1", 0x08}, {"1;0;32", 0x02},
  };
  for (const Case& c : cases) {
    feed(CSI + "0m" + CSI + c.params + "m" + CSI + "1;1Hx");
    EXPECT_EQ(attrAt(1, 1), c.attr) << "ESC [ " << c.params << " m";
  }
}

TEST_F(AnsiTest, SgrHasNoWayBackButZero) {
  feed(CSI + "1;5;7mx" + CSI + "22;25;27;37mx" + CSI + "0mx");
  EXPECT_EQ(attrAt(1, 1), 0xF8);  // bold black on grey, blinking
  EXPECT_EQ(attrAt(1, 2), 0xFF);  // 37 sets grey; bold and blink stay
  EXPECT_EQ(attrAt(1, 3), 0x07);
}

TEST_F(AnsiTest, SgrBlinkWithNoBlinkAndSgrOnMonochrome) {
  noBlink = true;
  feed(CSI + "5;31mx");
  EXPECT_EQ(attrAt(1, 1), 0x04);
  noBlink = false;
  colourDisplay = false;
  feed(CSI + "0;1;31;44mx" + CSI + "0;4m");
  EXPECT_EQ(attrAt(1, 2), 0x07);
  EXPECT_TRUE(sgrBold);  // underline on monochrome is bold and blink
  EXPECT_TRUE(sgrBlink);
  EXPECT_EQ(termForeground, 7 + 8 + 128);
}

TEST_F(AnsiTest, AnswersToTheHostAreByteExact) {
  struct Case {
    std::string seq;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"c", "\x1b[?1;0c"}, {"0c", "\x1b[?1;0c"}, {"?c", "\x1b[?1;0c"}, {"1c", ""},  {"5n", "\x1b[0n"},
      {"6n", "\x1b[5;10R"}, {"?6n", ""},          {"7n", ""},           {"n", ""},
  };
  for (const Case& c : cases) {
    answers.clear();
    feed(CSI + "5;10H" + CSI + c.seq);
    EXPECT_EQ(answers, c.answer) << c.seq;
  }
  answers.clear();
  feed(CSI + "24;80H" + CSI + "6n");
  EXPECT_EQ(answers, "\x1b[24;80R");
}

TEST_F(AnsiTest, SaveAndRestoreCursor) {
  feed(CSI + "u");  // nothing saved yet: (0, 0) is outside the window
  EXPECT_EQ(cursorX(), 1);
  feed(CSI + "7;12H" + CSI + "s" + CSI + "H" + CSI + "u");
  EXPECT_EQ(cursorX(), 12);
  EXPECT_EQ(cursorY(), 7);
  EXPECT_EQ(savedCursorX, 12);
  EXPECT_EQ(savedCursorY, 7);
}

TEST_F(AnsiTest, TabStopsAndClearingThem) {
  feed("\t");
  EXPECT_EQ(cursorX(), 9);
  feed("\t");
  EXPECT_EQ(cursorX(), 17);
  feed(CSI + "g" + CSI + "1;1H\t\t");  // the stop at 17 is gone
  EXPECT_EQ(cursorX(), 25);
  feed(CSI + "3g" + CSI + "1;1H\t");
  EXPECT_EQ(cursorX(), 80);
  feed("\t");
  EXPECT_EQ(cursorX(), 80);
  EXPECT_EQ(cursorY(), 1);  // the tab never leaves the row
}

TEST_F(AnsiTest, BuildTabStopsFromTheInterval) {
  struct Case {
    std::uint8_t interval;
    std::vector<int> stops;
  };
  const std::vector<Case> cases = {
      {8, {9, 17, 25, 33, 41, 49, 57, 65, 73}}, {0, {1}}, {79, {80}}, {40, {41}}, {80, {}}, {255, {}},
  };
  for (const Case& c : cases) {
    setupRecord.tabInterval = c.interval;
    buildTabStops();
    std::vector<int> got;
    for (int x = 1; x <= 80; ++x)
      if (tabStops[x]) got.push_back(x);
    EXPECT_EQ(got, c.stops) << int(c.interval);
  }
  setupRecord.tabInterval = 0;
  buildTabStops();
  feed("\t");
  EXPECT_EQ(cursorX(), 80);  // no stop to the right: column 80
}

TEST_F(AnsiTest, FormFeedClearsIn07AndLaterTextKeepsTheTerminalColours) {
  feed("junk" + CSI + "1;33;44m\fx");
  EXPECT_EQ(charAt(1, 1), 'x');
  EXPECT_EQ(attrAt(1, 1), 0x1E);
  EXPECT_EQ(attrAt(1, 2), 0x07);
  EXPECT_EQ(attrAt(24, 80), 0x07);
}

TEST_F(AnsiTest, AudibleBellRingsTheHostBellAndDrawsNothing) {
  platform::takePendingBells();
  feed("a\x07");
  EXPECT_EQ(platform::takePendingBells(), 1);
  EXPECT_EQ(cursorX(), 2);
  EXPECT_EQ(charAt(1, 2), ' ');
}

TEST_F(AnsiTest, VisibleBellBlinksTheCellInTheSecondRandomColourWhenRungTwice) {
  audibleBell = false;
  feed("ab" + CSI + "1;2H\x07\x07");
  seedRandom(1);
  randomBelow(7);
  const int second = 9 + randomBelow(7);
  EXPECT_EQ(attrAt(1, 2), 0x80 + 0x40 + second);
  EXPECT_EQ(charAt(1, 2), 'b');
  EXPECT_EQ(attrAt(1, 1), 0x07);
  EXPECT_EQ(cursorX(), 2);
  EXPECT_EQ(platform::takePendingBells(), 0);
  colourDisplay = false;
  feed("\x07");
  EXPECT_EQ(attrAt(1, 2), 0x87);
}

TEST_F(AnsiTest, RandomColoursOfTheBellStayBright) {
  std::vector<bool> seen(16);
  for (int i = 0; i < 200; ++i) seen[9 + randomBelow(7)] = true;
  for (int c = 9; c <= 15; ++c) EXPECT_TRUE(seen[c]) << c;
}

TEST_F(AnsiTest, BackspaceErasesOnlyWhenDestructive) {
  terminalOptions.destructiveBackspace = true;
  feed("ab\b");
  EXPECT_EQ(charAt(1, 2), ' ');
  EXPECT_EQ(cursorX(), 2);
  terminalOptions.destructiveBackspace = false;
  feed("\rcd\b");
  EXPECT_EQ(charAt(1, 2), 'd');
  EXPECT_EQ(cursorX(), 2);
  feed("\r\b");
  EXPECT_EQ(cursorX(), 1);
}

// What start-up and a new connection reset, from a terminal a host has
// left in a VT100 state with a wrap pending, a region, blink, G0/G1, SO and
// half a sequence.
TEST_F(AnsiTest, SessionAndConnectionResets) {
  terminalRows = 20;
  auto dirty = [this] {
    feed(terminalVt100, CSI + "1;80Hx" + E + "7" + E + "(0" + E + ")0" + CSI + "5;10r" + CSI + "1;5;44m" + CSI +
                            "3g" + CSI + "7");
    ASSERT_TRUE(wrapPending);
    ASSERT_TRUE(savedWrapPending);
    ASSERT_TRUE(sequenceCollecting);
    ASSERT_EQ(seqParamCount, 1);
  };
  dirty();
  resetEmulationForSession();
  EXPECT_EQ(seqParamCount, 0);
  EXPECT_FALSE(sequenceCollecting);
  EXPECT_EQ(emulationState, 0);
  EXPECT_EQ(g0Set, charsetAscii);
  EXPECT_EQ(g1Set, charsetAscii);
  EXPECT_FALSE(shiftOut);
  EXPECT_FALSE(sgrBlink);
  EXPECT_TRUE(sgrBold);  // not on the list
  EXPECT_EQ(scrollTop, 1);
  EXPECT_EQ(scrollBottom, 24);  // 24 whatever the window
  EXPECT_FALSE(scrollRegionSet);
  EXPECT_FALSE(wrapPending);
  EXPECT_FALSE(savedWrapPending);

  dirty();
  resetEmulationForConnection();
  EXPECT_EQ(g0Set, charsetAscii);
  EXPECT_EQ(g1Set, charsetAscii);
  EXPECT_FALSE(shiftOut);
  EXPECT_FALSE(sgrBlink);
  EXPECT_EQ(scrollTop, 1);
  EXPECT_EQ(scrollBottom, 20);
  EXPECT_FALSE(scrollRegionSet);
  EXPECT_FALSE(wrapPending);
  EXPECT_FALSE(savedWrapPending);
  EXPECT_EQ(termForeground, 7);
  EXPECT_EQ(termBackground, 0);
  EXPECT_TRUE(tabStops[9]);  // rebuilt from the interval
  EXPECT_TRUE(sequenceCollecting);  // a connection leaves the parser alone
}

TEST_F(AnsiTest, PassThroughShowsEveryByteButTheConsoleControls) {
  feed(terminalRaw, "\x1b[2J");
  EXPECT_EQ(charAt(1, 1), 0x1B);  // the code page 437 arrow glyph
  EXPECT_EQ(rowText(1).substr(1, 3), "[2J");
  feed(4, "\r\nz");
  EXPECT_EQ(charAt(2, 1), 'z');
}

}  // namespace
