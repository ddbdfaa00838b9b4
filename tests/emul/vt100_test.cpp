// The VT100 emulation: ESC commands, character sets with SO/SI, the
// scrolling region and the scroll-back rows it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emul/emulation.h"
#include "emul/state.h"
#include "ground/session.h"
#include "tests/emul/emul_fixture.h"
#include "ui/screen.h"

namespace {
const std::string E = "\x1b";
const std::string CSI = "\x1b[";

class Vt100Test : public EmulTest {
 protected:
  void SetUp() override {
    EmulTest::SetUp();
    setKind(terminalVt100);
  }
  // Row r holds its own number in columns 1..2, in attribute 1Eh.
  void numberRows() {
    for (int r = 1; r <= 25; ++r) {
      std::string text = std::to_string(r);
      writeAt(text + std::string(80 - text.size(), '.'), r, 1, 0x1E);
    }
  }
  static std::string label(int row) { return rowText(row).substr(0, 2); }
};

TEST_F(Vt100Test, LineDrawingSetShowsBoxCharacters) {
  feed(E + "(0lqqkABC");
  const std::vector<std::uint8_t> want = {0xDA, 0xC4, 0xC4, 0xBF, 'A', 'B', 'C'};
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(charAt(1, int(i) + 1), want[i]) << i;
  feed(E + "(B" + "lq");
  EXPECT_EQ(rowText(1).substr(7, 2), "lq");
}

TEST_F(Vt100Test, EveryLineDrawingByteAndItsControlMeanings) {
  feed(E + "(0" + "_`abcfghijklmnopqrstuvwxyz{|}\x7f");
  const std::vector<std::uint8_t> want = {0x20, 0x04, 0xB0, 0x09, 0x0C, 0xF8, 0xF1, 0x12, 0x0B, 0xD9,
                                          0xBF, 0xDA, 0xC0, 0xC5, 0xC4, 0xC4, 0xC4, 0xC4, 0xC4, 0xC3,
                                          0xB4, 0xC1, 0xC2, 0xB3, 0xF3, 0xF2, 0xE3, 0xD8, 0x9C, 0x03};
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(charAt(1, int(i) + 1), want[i]) << i;
  // "d" is 0Dh and "e" 0Ah through the console writer: CR and LF.
  feed(E + "[5;10Hxyd" + "e");
  EXPECT_EQ(cursorX(), 1);
  EXPECT_EQ(cursorY(), 6);
}

TEST_F(Vt100Test, G1WithShiftOutAndTheUnitedKingdomSet) {
  feed(E + ")0" + E + "(A" + "#q\x0e" + "q#\x0f" + "q");
  EXPECT_EQ(charAt(1, 1), 0x9C);  // G0 is the UK set: "#" is the pound sign
  EXPECT_EQ(charAt(1, 2), 'q');
  EXPECT_EQ(charAt(1, 3), 0xC4);  // SO: G1, line drawing
  EXPECT_EQ(charAt(1, 4), '#');
  EXPECT_EQ(charAt(1, 5), 'q');  // SI: back to G0
  EXPECT_EQ(g0Set, charsetUk);
  EXPECT_EQ(g1Set, charsetLineDrawing);
}

TEST_F(Vt100Test, CsiMShowsTheLetterAndTheSequenceStaysOpen) {
  feed(CSI + "2M");
  EXPECT_EQ(charAt(1, 1), 'M');
  EXPECT_TRUE(sequenceCollecting);
  EXPECT_FALSE(musicCollecting);
  feed("C");  // still the open sequence's final byte: 2 to the right
  EXPECT_EQ(cursorX(), 4);
}

TEST_F(Vt100Test, LetterCommandsInsideASequenceAreTextAndTheSequenceGoesOn) {
  feed(CSI + "3E=>ZC");
  EXPECT_EQ(rowText(1).substr(0, 4), "E=>Z");
  EXPECT_EQ(cursorX(), 8);  // 5 plus 3
  EXPECT_TRUE(answers.empty());
}

TEST_F(Vt100Test, ControlBytesNeverEndASequence) {
  feed(CSI + "10;10H" + CSI + "2\x07\x0e\x0f" + std::string(1, '\0') + "C");
  EXPECT_EQ(cursorX(), 12);
  feed(CSI + "2\tD");  // the tab moves to 17, then D moves 2 left
  EXPECT_EQ(cursorX(), 15);
}

TEST_F(Vt100Test, SaveRestoreIndexAndTabStop) {
  feed(CSI + "4;6H" + E + "7" + CSI + "H" + E + "8");
  EXPECT_EQ(cursorX(), 6);
  EXPECT_EQ(cursorY(), 4);
  feed(CSI + "3g" + CSI + "1;30H" + E + "H" + CSI + "1;1H\t");  // HTS at 30
  EXPECT_EQ(cursorX(), 30);
  feed(E + "=");
  EXPECT_FALSE(keypadNumeric);
  feed(E + ">");
  EXPECT_TRUE(keypadNumeric);
  feed(E + "c" + E + "<" + "c<");  // RIS and VT52 exit do nothing; without ESC they are text
  EXPECT_EQ(rowText(1).substr(29, 2), "c<");
}

TEST_F(Vt100Test, DeviceAttributesForEscZOnlyInThisEmulation) {
  feed(E + "Z");
  EXPECT_EQ(answers, "\x1b[?1;0c");
  answers.clear();
  feed(terminalAnsi, E + "Z");
  EXPECT_EQ(answers, "");
  feed(CSI + "c");
  EXPECT_EQ(answers, "\x1b[?1;0c");
}

TEST_F(Vt100Test, LineSizeAndAlignmentCommandsAreIgnored) {
  feed(E + "#3" + E + "#8" + "8");
  EXPECT_EQ(charAt(1, 1), '8');
  EXPECT_EQ(cursorX(), 2);
  EXPECT_FALSE(sequenceCollecting);
}

TEST_F(Vt100Test, LineFeedInTheRegionScrollsOnlyTheRegionAndBlanksIn07) {
  numberRows();
  feed(CSI + "5;20r" + CSI + "20;7H\n");
  EXPECT_EQ(scrollTop, 5);
  EXPECT_EQ(scrollBottom, 20);
  EXPECT_TRUE(scrollRegionSet);
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(std::stoi(label(r)), r) << r;
  for (int r = 5; r <= 19; ++r) EXPECT_EQ(std::stoi(label(r)), r + 1) << r;  // rows 6..20 moved up
  EXPECT_EQ(rowText(20), std::string(80, ' '));
  EXPECT_EQ(attrAt(20, 1), 0x07);
  for (int r = 21; r <= 25; ++r) EXPECT_EQ(std::stoi(label(r)), r) << r;
  EXPECT_EQ(cursorY(), 20);
  EXPECT_EQ(cursorX(), 7);
}

TEST_F(Vt100Test, LineFeedBelowTheRegionScrollsTheWholeWindow) {
  numberRows();
  feed(CSI + "5;20r" + CSI + "24;1H\n");
  EXPECT_EQ(std::stoi(label(1)), 2);
  EXPECT_EQ(std::stoi(label(23)), 24);
  EXPECT_EQ(rowText(24), std::string(80, ' '));
  EXPECT_EQ(std::stoi(label(25)), 25);  // below the window
}

TEST_F(Vt100Test, FormFeedAndVerticalTabAreLineFeedsThatReportTheRowAbove) {
  numberRows();
  feed(CSI + "10;1H\x0c");
  EXPECT_EQ(cursorY(), 11);
  EXPECT_EQ(finishedLineRow, 9);  // the cursor row less one
  EXPECT_EQ(std::stoi(label(1)), 1);  // no clearing
  finishedLineRow = 0;
  feed("\n");
  EXPECT_EQ(finishedLineRow, 0);  // plain LF: the main loop copies that row itself
  feed("\x0b" + E + "D");
  EXPECT_EQ(cursorY(), 14);
  EXPECT_EQ(finishedLineRow, 12);
}

TEST_F(Vt100Test, NextLineAndReverseIndexAtTheRegionEdges) {
  numberRows();
  feed(CSI + "5;20r" + CSI + "20;9H" + E + "E");
  EXPECT_EQ(cursorX(), 1);
  EXPECT_EQ(cursorY(), 20);
  EXPECT_EQ(std::stoi(label(19)), 20);
  EXPECT_EQ(rowText(20), std::string(80, ' '));
  EXPECT_EQ(finishedLineRow, 19);

  numberRows();
  feed(CSI + "5;9H" + E + "M");  // RI at the top of the region inserts a blank row
  EXPECT_EQ(cursorY(), 5);
  EXPECT_EQ(cursorX(), 9);
  EXPECT_EQ(rowText(5), std::string(80, ' '));
  EXPECT_EQ(attrAt(5, 1), 0x07);
  for (int r = 6; r <= 20; ++r) EXPECT_EQ(std::stoi(label(r)), r - 1) << r;
  EXPECT_EQ(std::stoi(label(21)), 21);
  EXPECT_EQ(std::stoi(label(4)), 4);

  feed(CSI + "8;3H" + E + "M" + E + "E");  // away from the edges: up one row; CR LF
  EXPECT_EQ(cursorY(), 8);
  EXPECT_EQ(cursorX(), 1);
  feed(CSI + "1;3H" + E + "M");  // row 1 outside a region starting at 5: nothing to go up to
  EXPECT_EQ(cursorY(), 1);
}

TEST_F(Vt100Test, ScrollingRegionParameters) {
  struct Case {
    std::string params;
    int top, bottom;
    bool set;
  };
  const std::vector<Case> cases = {
      {"5;20", 5, 20, true}, {"5;3", 1, 24, false},  {"", 1, 24, false},   {";10", 1, 10, true},
      {"3;", 3, 24, false},  {"0;30", 1, 24, false}, {"7;7", 7, 7, true},  {"2;24", 2, 24, false},
  };
  for (const Case& c : cases) {
    feed(CSI + "2;3r" + CSI + "9;9H" + CSI + c.params + "r");
    EXPECT_EQ(scrollTop, c.top) << c.params;
    EXPECT_EQ(scrollBottom, c.bottom) << c.params;
    EXPECT_EQ(scrollRegionSet, c.set) << c.params;
    EXPECT_EQ(cursorY(), 9);
  }
  feed(CSI + "5;20r" + CSI + "7r" + CSI + "1;2;3r");  // one or three parameters: no change
  EXPECT_EQ(scrollTop, 5);
  EXPECT_EQ(scrollBottom, 20);
}

TEST_F(Vt100Test, InsertRegionLinesMovesRowsDownByTheCount) {
  numberRows();
  insertRegionLines(3, 5, 12);
  for (int r = 5; r <= 7; ++r) EXPECT_EQ(rowText(r), std::string(80, ' ')) << r;
  for (int r = 8; r <= 12; ++r) EXPECT_EQ(std::stoi(label(r)), r - 3) << r;
  EXPECT_EQ(std::stoi(label(13)), 13);
}

// The border of vttest's first screen: "*" along rows 1 and 24 and down
// columns 1 and 80, "+" inside it, each cell addressed and then written, the
// corners included. A character in row 24, column 80 must not scroll, and
// the moves of 42 columns stop at the margins. The backspaces only move.
TEST_F(Vt100Test, TheCursorMovementBorderComesOutWhole) {
  terminalOptions.destructiveBackspace = false;
  std::string bytes = CSI + "2J";
  for (int col = 1; col <= 80; ++col)
    bytes += CSI + "24;" + std::to_string(col) + "f*" + CSI + "1;" + std::to_string(col) + "f*";
  bytes += CSI + "2;2H";
  for (int row = 2; row <= 23; ++row) bytes += "+" + CSI + "1D" + E + "D";
  bytes += CSI + "23;79H";
  for (int row = 23; row >= 2; --row) bytes += "+" + CSI + "1D" + E + "M";
  bytes += CSI + "2;1H";
  for (int row = 2; row <= 23; ++row)
    bytes += "*" + CSI + std::to_string(row) + ";80H*" + CSI + "10D" + (row < 10 ? E + "E" : std::string("\r\n"));
  bytes += CSI + "2;10H" + CSI + "42D" + CSI + "2C";
  for (int col = 3; col <= 78; ++col) bytes += "+" + CSI + "0C" + CSI + "2D" + CSI + "1C";
  bytes += CSI + "23;70H" + CSI + "42C" + CSI + "2D";
  for (int col = 78; col >= 3; --col) bytes += "+" + CSI + "1D" + CSI + "1C" + CSI + "0D\b";
  writeAt("status", 25, 1, 0x70);
  feed(bytes);

  const std::string stars(80, '*');
  const std::string pluses = "*" + std::string(78, '+') + "*";
  const std::string sides = "*+" + std::string(76, ' ') + "+*";
  for (int row = 1; row <= 24; ++row) {
    const std::string& want = row == 1 || row == 24 ? stars : row == 2 || row == 23 ? pluses : sides;
    EXPECT_EQ(rowText(row), want) << row;
  }
  EXPECT_EQ(rowText(25).substr(0, 6), "status");
  EXPECT_EQ(attrAt(25, 1), 0x70);
}

// The VT100 stops a relative move at the margin instead of ignoring it;
// inside a scrolling region the region's edges are the margins.
TEST_F(Vt100Test, RelativeMovesStopAtTheMargins) {
  struct Case {
    std::string region, from, move;
    int x, y;
  };
  const std::vector<Case> cases = {
      {"", "3;10", "5A", 10, 1},        {"", "20;10", "9B", 10, 24},     {"", "3;70", "42C", 80, 3},
      {"", "3;10", "42D", 1, 3},        {"", "3;10", "0A", 10, 2},       {"", "3;10", "D", 9, 3},
      {"5;20", "8;4", "9A", 4, 5},      {"5;20", "18;4", "9B", 4, 20},   {"5;20", "3;4", "9A", 4, 1},
      {"5;20", "22;4", "9B", 4, 24},    {"5;20", "22;4", "30A", 4, 5},   {"5;20", "2;4", "30B", 4, 20},
  };
  for (const Case& c : cases) {
    feed(CSI + c.region + "r" + CSI + c.from + "H" + CSI + c.move);
    EXPECT_EQ(cursorX(), c.x) << c.region << " " << c.from << " " << c.move;
    EXPECT_EQ(cursorY(), c.y) << c.region << " " << c.from << " " << c.move;
  }
  feed(terminalAnsi, CSI + "r" + CSI + "3;10H" + CSI + "5A" + CSI + "99C");  // ANSI: ignored
  EXPECT_EQ(cursorX(), 10);
  EXPECT_EQ(cursorY(), 3);
}

// From a character just written in column 80, what the next bytes do: a
// character shown wraps first (scrolling the region or the window on their
// last row); moves, CR, LF, BS, HT and erasing cancel the wrap; attributes,
// character sets, answers and the bell leave it pending.
TEST_F(Vt100Test, AWrapAtTheRightMarginWaitsForTheNextCharacter) {
  enum Scroll { none, window, region };  // region: 5..20
  struct Case {
    const char* what;
    std::string setup;  // after the rows are numbered; then "x", the bytes, "y"
    std::string bytes;
    Scroll scroll;
    int xRow;  // where "x" is afterwards in column 80; 0: erased
    int yRow, yCol;
  };
  const std::vector<Case> cases = {
      {"the next character", CSI + "10;80H", "", none, 10, 11, 1},
      {"CR", CSI + "10;80H", "\r", none, 10, 10, 1},
      {"LF", CSI + "10;80H", "\n", none, 10, 11, 80},
      {"BS", CSI + "10;80H", "\b", none, 10, 10, 79},
      {"HT", CSI + "10;80H", "\t", none, 0, 10, 80},
      {"CUF, ignored at the margin", CSI + "10;80H", CSI + "C", none, 0, 10, 80},
      {"CUB", CSI + "10;80H", CSI + "2D", none, 10, 10, 78},
      {"CUU", CSI + "10;80H", CSI + "A", none, 10, 9, 80},
      {"CUD", CSI + "10;80H", CSI + "B", none, 10, 11, 80},
      {"CUP to the same cell", CSI + "10;80H", CSI + "10;80H", none, 0, 10, 80},
      {"EL", CSI + "10;80H", CSI + "K", none, 0, 10, 80},
      {"IND", CSI + "10;80H", E + "D", none, 10, 11, 80},
      {"NEL", CSI + "10;80H", E + "E", none, 10, 11, 1},
      {"RI", CSI + "10;80H", E + "M", none, 10, 9, 80},
      {"the line-drawing CR", CSI + "10;80H", E + "(0d" + E + "(B", none, 10, 10, 1},
      {"SCORC", CSI + "10;80H", CSI + "s" + CSI + "H" + CSI + "u", none, 0, 10, 80},
      {"SGR", CSI + "10;80H", CSI + "1m" + CSI + "m", none, 10, 11, 1},
      {"BEL, NUL, SO, SI, SCS", CSI + "10;80H", std::string("\x07\0\x0e\x0f", 4) + E + ")0", none, 10, 11, 1},
      {"DSR and DA", CSI + "10;80H", CSI + "6n" + CSI + "c", none, 10, 11, 1},
      {"DECSC, a move, DECRC", CSI + "10;80H", E + "7" + CSI + "H" + E + "8", none, 10, 11, 1},
      {"the bottom row", CSI + "24;80H", "", window, 23, 24, 1},
      {"the bottom row, then CR", CSI + "24;80H", "\r", none, 24, 24, 1},
      {"the region's last row", CSI + "5;20r" + CSI + "20;80H", "", region, 19, 20, 1},
      {"below the region, the bottom row", CSI + "5;20r" + CSI + "24;80H", "", window, 23, 24, 1},
      {"a region set while pending", CSI + "20;80H", CSI + "5;20r", region, 19, 20, 1},
  };
  for (const Case& c : cases) {
    resetTerminal();
    setKind(terminalVt100);
    numberRows();
    feed(c.setup + "x");
    EXPECT_TRUE(wrapPending) << c.what;
    EXPECT_EQ(cursorX(), 80) << c.what;
    feed(c.bytes + "y");
    for (int r = 1; r <= 25; ++r) {
      int want = r;
      if (c.scroll == window && r <= 24) want = r == 24 ? 0 : r + 1;
      if (c.scroll == region && r >= 5 && r <= 20) want = r == 20 ? 0 : r + 1;
      if (r == c.yRow && c.yCol <= 2) continue;  // "y" covers the number
      const std::string wantLabel = want == 0 ? "  " : (std::to_string(want) + ".").substr(0, 2);
      EXPECT_EQ(label(r), wantLabel) << c.what << ": row " << r;
    }
    if (c.xRow != 0) {
      EXPECT_EQ(charAt(c.xRow, 80), 'x') << c.what;
    }
    EXPECT_EQ(charAt(c.yRow, c.yCol), 'y') << c.what;
    EXPECT_EQ(cursorY(), c.yRow) << c.what;
    EXPECT_EQ(cursorX(), c.yCol == 80 ? 80 : c.yCol + 1) << c.what;
    EXPECT_EQ(wrapPending, c.yCol == 80) << c.what;
  }
}

TEST_F(Vt100Test, TheWrapTakesTheAttributeAndTheSavedCursorItsOwnFlag) {
  feed(CSI + "1;80H" + CSI + "1;44mx" + CSI + "0;31my");
  EXPECT_EQ(attrAt(1, 80), 0x1F);
  EXPECT_EQ(charAt(2, 1), 'y');
  EXPECT_EQ(attrAt(2, 1), 0x04);

  // Saved where nothing was pending, the cursor comes back with nothing
  // pending; a save over one made with a wrap pending does not keep its flag.
  feed(CSI + "5;80H" + E + "7" + CSI + "3;80Hx" + E + "8" + "a");
  EXPECT_EQ(charAt(5, 80), 'a');
  feed(CSI + "7;80Hx" + E + "7" + CSI + "9;80H" + E + "7" + CSI + "H" + E + "8" + "b");
  EXPECT_EQ(charAt(9, 80), 'b');
  EXPECT_EQ(charAt(10, 1), ' ');
}

// The ANSI and AVATAR emulations keep the console writer's wrap: BBS screens
// are drawn for a character in column 80 taking the cursor to the next line.
TEST_F(Vt100Test, AnsiAndAvatarStillWrapAtOnce) {
  for (std::uint8_t kind : {terminalAnsi, terminalAvatar}) {
    resetTerminal();
    numberRows();
    feed(kind, CSI + "10;80Hx");
    EXPECT_EQ(cursorX(), 1) << int(kind);
    EXPECT_EQ(cursorY(), 11) << int(kind);
    feed(kind, "\ry");
    EXPECT_EQ(charAt(11, 1), 'y') << int(kind);
    feed(kind, CSI + "24;80Hz");
    EXPECT_EQ(charAt(23, 80), 'z') << int(kind);  // the window scrolled at once
    EXPECT_EQ(label(1), "2.") << int(kind);
    EXPECT_EQ(cursorY(), 24) << int(kind);
    EXPECT_FALSE(wrapPending) << int(kind);
  }
}

TEST_F(Vt100Test, BracketWithoutEscIsTextAndEndsCollecting) {
  feed(CSI + "3(#)[");
  EXPECT_EQ(rowText(1).substr(0, 4), "(#)[");
  EXPECT_FALSE(sequenceCollecting);
}

}  // namespace
