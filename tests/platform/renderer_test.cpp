/*
 * Draws the text page through the renderer, feeds the bytes to a model terminal and compares the
 * model's cells, cursor and bells with what the page asks for. The renderer remembers what it has
 * sent and sends only differences, so a model must get its frames in order, starting from one
 * drawn in full after a reset. The page and cursor are shared state that the tests change through
 * the page and console calls before they ask for a frame. The last test needs neither page nor
 * model and checks how the terminal's abilities are read from the environment.
 */
#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/dos/console.h"
#include "platform/pc/text_page.h"
#include "platform/terminal/cp437.h"
#include "tests/platform/renderer_vterm_model.h"
#include "tests/support/headless.h"

using namespace platform;

namespace {

// PC colours keep blue in bit 0 and red in bit 2, ANSI colours the other way round, so the two
// bits trade places: PC 1 is ANSI 4 and PC 6 is ANSI 3, while 0, 2, 5 and 7 stay.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Byte offset of a cell, 1-based as the toolkit counts.
std::size_t cellAt(int row, int column) { return static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2); }

class RendererTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // Full colour lets expectHostShowsPage compare exact RGB values. Tests of other depths reset
    // the renderer again.
    rendererReset(r, ColourDepth::trueColour);
  }

  // Renders a frame into the model host and returns the bytes sent.
  std::string frame(int bells = 0, int columns = 80, int rows = 25) {
    std::string out;
    // The size given here only tells the renderer how large the terminal is. It does not resize
    // the host, so tests of other sizes bring a model of their own.
    renderFrame(r, FrameInput{textPage, cursorRow(), cursorColumn(), cursorShape(), bells}, columns, rows, out);
    host.feed(out);
    return out;
  }

  void fillPage(unsigned seed) {
    for (int i = 0; i < 2000; ++i) {
      // The same seed gives the same page, and the unsigned product wraps by definition. The cells
      // use the upper bytes because the low bits of such a generator repeat quickly: the lowest
      // merely alternates.
      seed = seed * 1103515245u + 12345u;
      pokePage(static_cast<std::size_t>(i) * 2, static_cast<std::uint8_t>(seed >> 16));
      pokePage(static_cast<std::size_t>(i) * 2 + 1, static_cast<std::uint8_t>(seed >> 24));
    }
  }

  // Every cell of the model host shows the page's glyph in its colours.
  void expectHostShowsPage(const char* when) {
    // Counting stops at five wrong cells, so a frame that is wrong throughout does not report all
    // 2000.
    int wrong = 0;
    for (int row = 0; row < 25 && wrong < 5; ++row) {
      for (int column = 0; column < 80 && wrong < 5; ++column) {
        const std::size_t at = static_cast<std::size_t>(row * 80 + column) * 2;
        const std::uint8_t ch = peekPage(at), attr = peekPage(at + 1);
        const VTermScreenCell c = host.cell(row, column);
        // Bit 7 of the attribute is blink, which leaves three bits for the background: 9Eh is
        // colour 14 on colour 1, blinking.
        const std::uint32_t fg = vgaColour(attr & 0x0F), bg = vgaColour((attr >> 4) & 0x07);
        // The kind of colour is tested before its parts are read, since libvterm keeps RGB values
        // and palette indexes in one union.
        const bool ok = host.glyph(row, column) == cp437ToUnicode(ch) && c.width == 1 && VTERM_COLOR_IS_RGB(&c.fg) &&
                        c.fg.rgb.red == (fg >> 16) && c.fg.rgb.green == ((fg >> 8) & 0xFF) &&
                        c.fg.rgb.blue == (fg & 0xFF) && VTERM_COLOR_IS_RGB(&c.bg) && c.bg.rgb.red == (bg >> 16) &&
                        c.bg.rgb.green == ((bg >> 8) & 0xFF) && c.bg.rgb.blue == (bg & 0xFF) &&
                        static_cast<bool>(c.attrs.blink) == static_cast<bool>(attr & 0x80);
        if (!ok) {
          ++wrong;
          ADD_FAILURE() << when << ": cell " << row + 1 << "," << column + 1 << " char " << int(ch) << " attr "
                        << int(attr) << " shows U+" << std::hex << int(host.glyph(row, column));
        }
      }
    }
  }

  Renderer r;
  VtermModel host;
};

TEST_F(RendererTest, FirstFrameShowsEveryGlyphColourAndTheBlinkBit) {
  for (int i = 0; i < 2000; ++i) {
    pokePage(static_cast<std::size_t>(i) * 2, static_cast<std::uint8_t>(i));
    // Seven is odd, so i * 7 takes all 256 attribute values in 256 cells. Adding i / 256 changes
    // the pairing on each pass: character 0 has attribute 0 at cell 0 and 1 at cell 256.
    pokePage(static_cast<std::size_t>(i) * 2 + 1, static_cast<std::uint8_t>(i * 7 + i / 256));
  }
  setCursorPosition(4, 9);
  frame();
  expectHostShowsPage("first frame");
  EXPECT_EQ(host.cursor().row, 4);
  EXPECT_EQ(host.cursor().col, 9);
  EXPECT_EQ(host.glyph(0, 0), U' ');  // 00h shows as a space
}

TEST_F(RendererTest, OnlyChangedCellsAreSent) {
  fillPage(1);
  frame();
  std::string none;
  // Called directly because the return value matters here: false says that there was nothing to
  // send.
  EXPECT_FALSE(renderFrame(r, FrameInput{textPage, cursorRow(), cursorColumn(), cursorShape(), 0}, 80, 25, none));
  EXPECT_TRUE(none.empty());

  pokePage(cellAt(12, 40), 0xDB);
  pokePage(cellAt(12, 40) + 1, 0x1E);
  const std::string one = frame();
  // Cursor hidden and shown again (12 bytes), two cursor moves (16), one
  // 24-bit colour change (at most 37) and a three-byte glyph.
  EXPECT_LE(one.size(), 68u) << "one cell cost " << one.size() << " bytes";
  expectHostShowsPage("one cell");

  setCursorPosition(20, 3);  // a cursor move alone is a cursor move
  const std::string moved = frame();
  // The page counts rows and columns from 0 and the escape sequence from 1, so 20,3 becomes 21;4.
  // The exact match also rules out hiding and showing the cursor around a mere move.
  EXPECT_EQ(moved, "\x1b[21;4H");
  EXPECT_EQ(host.cursor().row, 20);
}

TEST_F(RendererTest, ChangingFramesKeepTheHostEqualToThePage) {
  fillPage(7);
  frame();
  unsigned seed = 99;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  consoleSetAttr(0x1F);
  for (int f = 0; f < 150; ++f) {
    // Each frame makes one kind of change: scrolling text, scattered bytes, a cursor shape, or new
    // attributes for one row. The cursor then moves as well, so the next text starts somewhere
    // else.
    const unsigned kind = next() % 4;
    if (kind == 0) {
      // Teletype text with line feeds: scrolls, so every row changes.
      for (int i = 0; i < 120; ++i) consoleWrite(static_cast<std::uint8_t>(i % 37 == 0 ? '\n' : 'A' + i % 26));
    } else if (kind == 1) {
      // Offsets run over all 4000 bytes, so either half of a cell can change without the other.
      for (int i = 0; i < 30; ++i) pokePage(next() % 4000, static_cast<std::uint8_t>(next()));
    } else if (kind == 2) {
      setCursorShape(next() % 2 ? 0x0607 : next() % 2 ? 0x000D : 0x2607);
    } else {
      const std::size_t at = cellAt(static_cast<int>(next() % 25) + 1, 1);
      for (int i = 0; i < 160; i += 2) pokePage(at + static_cast<std::size_t>(i) + 1, static_cast<std::uint8_t>(next()));
    }
    setCursorPosition(static_cast<int>(next() % 25), static_cast<int>(next() % 80));
    frame();
    expectHostShowsPage(("frame " + std::to_string(f)).c_str());
    // A hidden cursor has no place to compare, only its visibility.
    if (!cursorHidden()) {
      EXPECT_EQ(host.cursor().row, cursorRow()) << "frame " << f;
      EXPECT_EQ(host.cursor().col, cursorColumn()) << "frame " << f;
    }
    EXPECT_EQ(host.cursorVisible, !cursorHidden()) << "frame " << f;
  }
}

TEST_F(RendererTest, ScrollingTextIsScrolledByTheHost) {
  // A status line at the foot stays put while the window above it scrolls.
  consoleSetWindow(1, 1, 80, 24);
  // Row 25 lies outside the window, so a host scroll that took in the whole screen would carry
  // this line away and fail the comparison.
  for (int c = 1; c <= 80; ++c) {
    pokePage(cellAt(25, c), static_cast<std::uint8_t>('0' + c % 10));
    pokePage(cellAt(25, c) + 1, 0x70);
  }
  consoleSetAttr(0x1E);
  auto writeLine = [](int n) {
    const std::string line = "line " + std::to_string(n) + " of a long listing\r\n";
    for (char c : line) consoleWrite(static_cast<std::uint8_t>(c));
  };
  // Thirty lines overfill the 24 rows, so the window is already scrolling before the first frame
  // and each later line moves it by exactly one row.
  for (int n = 0; n < 30; ++n) writeLine(n);
  frame();
  for (int round = 0; round < 20; ++round) {
    const int lines = 1 + round % 4;
    // A round writes at most four lines and the numbers advance by four, so no line repeats one
    // from an earlier round.
    for (int i = 0; i < lines; ++i) writeLine(100 + round * 4 + i);
    // One new line may cost 180 bytes, while the glyphs of 24 full rows alone would take 1920.
    const std::string out = frame();
    expectHostShowsPage(("round " + std::to_string(round)).c_str());
    // The new rows (80 cells and a cursor move each) and at most 90 bytes
    // for the scroll, the cursor and one 24-bit colour, where redrawing the
    // window would cost all of its 24 rows.
    EXPECT_LE(out.size(), static_cast<std::size_t>(lines * 90 + 90)) << "round " << round << ", " << lines << " lines";
  }
}

TEST_F(RendererTest, ColoursWithoutTwentyFourBits) {
  // Row 1 holds every foreground on black; row 2 every background with
  // grey; the 256-colour choices are the cube and ramp entries nearest VGA.
  for (int c = 0; c < 16; ++c) {
    pokePage(cellAt(1, c + 1) + 1, static_cast<std::uint8_t>(c));
    // From 8 up the shifted colour reaches bit 7, so it shows as colour c & 7 with blink: 12 gives
    // C7h, a blinking PC 4, which is ANSI 1.
    pokePage(cellAt(2, c + 1) + 1, static_cast<std::uint8_t>(c << 4 | 7));
  }
  {
    rendererReset(r, ColourDepth::ansi16);
    frame();
    for (int c = 0; c < 16; ++c) {
      const VTermScreenCell fg = host.cell(0, c), bg = host.cell(1, c);
      ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&fg.fg));
      // Bright colours keep their distance of 8 and swap only the lower three bits: PC 9 becomes 8
      // + 4 = 12.
      EXPECT_EQ(fg.fg.indexed.idx, c < 8 ? kAnsiOfPc[c] : 8 + kAnsiOfPc[c - 8]) << "fore " << c;
      ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&bg.bg));
      EXPECT_EQ(bg.bg.indexed.idx, kAnsiOfPc[c & 7]) << "back " << c;
      EXPECT_EQ(static_cast<bool>(bg.attrs.blink), c >= 8) << "back " << c;
    }
  }
  {
    // A new model has none of the colours from the 16-colour frame, so what it shows was sent
    // after the reset. frame() would feed the old host instead.
    VtermModel fresh;
    rendererReset(r, ColourDepth::palette256);
    std::string out;
    renderFrame(r, FrameInput{textPage, 0, 0, kDefaultCursorShape, 0}, 80, 25, out);
    fresh.feed(out);
    // The cube starts at 16 with levels 0, 95, 135, 175, 215 and 255. PC 6 is AA5500h, nearest to
    // levels 3, 1 and 0, so 16 + 3 * 36 + 6 = 130. PC 7 has 170 in each part, closer to the ramp's
    // 168 at 248 than to the cube's 175.
    const struct {
      int pc, index;
    } nearest[] = {{0, 16}, {1, 19}, {4, 124}, {6, 130}, {7, 248}, {8, 240}, {12, 203}, {14, 227}, {15, 231}};
    for (const auto& n : nearest) {
      const VTermScreenCell fg = fresh.cell(0, n.pc);
      ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&fg.fg));
      EXPECT_EQ(fg.fg.indexed.idx, n.index) << "PC colour " << n.pc;
    }
  }
}

TEST_F(RendererTest, CursorShapesAndVisibility) {
  // The high byte is the first scan line and the low byte the last: 0607h spans two lines and is
  // an underline, 0407h spans four and is a block. A first line past the last, as in 0706h, also
  // makes a block, and 20h in the high byte hides the cursor whatever the lines are.
  const struct {
    std::uint16_t shape;
    CursorStyle style;
  } shapes[] = {
      {0x0607, CursorStyle::underline}, {0x0D0E, CursorStyle::underline}, {0x0707, CursorStyle::underline},
      {0x000D, CursorStyle::block},     {0x0007, CursorStyle::block},     {0x0407, CursorStyle::block},
      {0x0706, CursorStyle::block},     {0x2607, CursorStyle::hidden},    {0x2000, CursorStyle::hidden},
  };
  for (const auto& s : shapes) {
    EXPECT_EQ(cursorStyleOf(s.shape), s.style) << std::hex << s.shape;
    setCursorShape(s.shape);
    setCursorPosition(3, 7);
    frame();
    EXPECT_EQ(host.cursorVisible, s.style != CursorStyle::hidden) << std::hex << s.shape;
    if (s.style == CursorStyle::hidden) continue;
    EXPECT_EQ(host.cursorShape, s.style == CursorStyle::block ? VTERM_PROP_CURSORSHAPE_BLOCK
                                                              : VTERM_PROP_CURSORSHAPE_UNDERLINE)
        << std::hex << s.shape;
    EXPECT_TRUE(host.cursorBlink);
    EXPECT_EQ(host.cursor().row, 3);
    EXPECT_EQ(host.cursor().col, 7);
  }
}

TEST_F(RendererTest, NoCursorShapesForTheLinuxConsole) {
  rendererReset(r, ColourDepth::ansi16, false);
  setCursorShape(0x000D);
  const std::string block = frame();
  setCursorShape(0x0607);
  // Gives the second frame something to send, since the new shape alone may send nothing here.
  pokePage(0, 'x');
  const std::string underline = frame();
  // The sequence that sets a cursor shape ends in a space and a q.
  EXPECT_EQ(block.find(" q"), std::string::npos);
  EXPECT_EQ(underline.find(" q"), std::string::npos);
  EXPECT_TRUE(host.cursorVisible);
}

TEST_F(RendererTest, TooSmallTerminalShowsANoticeUntilItGrows) {
  fillPage(3);
  VtermModel small(79, 25);
  std::string out;
  renderFrame(r, FrameInput{textPage, 0, 0, kDefaultCursorShape, 0}, 79, 25, out);
  small.feed(out);
  const std::string notice = "Telvor needs a terminal of at least 80 x 25; this one is 79x25";
  // The notice has 62 characters, which leaves 17 of the 79 columns: 8 before it and the odd one
  // with the 8 after it. Row 12, counted from 0, is the middle of 25.
  EXPECT_EQ(small.rowText(12, 79), std::string(8, ' ') + notice + std::string(9, ' '));
  EXPECT_FALSE(small.cursorVisible);

  out.clear();
  EXPECT_FALSE(renderFrame(r, FrameInput{textPage, 0, 0, kDefaultCursorShape, 0}, 79, 25, out))
      << "the notice is sent once, not every frame";

  small.resize(80, 25);
  out.clear();
  renderFrame(r, FrameInput{textPage, 0, 0, kDefaultCursorShape, 0}, 80, 25, out);
  // The host has received nothing so far, so it matches only if growing makes the renderer draw
  // the whole page again.
  host.feed(out);
  expectHostShowsPage("after growing");
}

TEST_F(RendererTest, NarrowTerminalGetsTheNoticeOnTwoLines) {
  VtermModel narrow(50, 10);
  std::string out;
  renderFrame(r, FrameInput{textPage, 0, 0, kDefaultCursorShape, 0}, 50, 10, out);
  narrow.feed(out);
  const std::string first = "Telvor needs a terminal of at least 80 x 25;";
  const std::string second = "this one is 50x10";
  // At 62 characters the notice does not fit 50 columns, so it breaks after the semicolon and
  // drops the space there. Each part is centred by itself, and the pair takes the middle rows 4
  // and 5 of 10.
  EXPECT_EQ(narrow.rowText(4, 50), std::string(3, ' ') + first + std::string(3, ' '));
  EXPECT_EQ(narrow.rowText(5, 50), std::string(16, ' ') + second + std::string(17, ' '));
}

TEST_F(RendererTest, BellsAreRungAsBel) {
  // Sends the page first, so that the next frame has only bells to send.
  frame();
  const std::string out = frame(3);
  EXPECT_EQ(out, "\a\a\a");
  EXPECT_EQ(host.bells, 3);
}

TEST(TerminalKindTest, ColoursAndCursorShapesFromTheEnvironment) {
  const char* oldColourTerm = std::getenv("COLORTERM");
  const char* oldTerm = std::getenv("TERM");
  // The values are copied because setenv may invalidate what getenv returned. The old pointers
  // serve afterwards only to tell an unset variable from an empty one.
  const std::string savedColourTerm = oldColourTerm ? oldColourTerm : "", savedTerm = oldTerm ? oldTerm : "";
  const struct {
    const char *colourTerm, *term;
    ColourDepth depth;
    bool cursorShapes;
  } table[] = {
      {"truecolor", "xterm", ColourDepth::trueColour, true},
      {"24bit", "screen", ColourDepth::trueColour, true},
      {nullptr, "xterm-256color", ColourDepth::palette256, true},
      {"", "tmux-256color", ColourDepth::palette256, true},
      {nullptr, "xterm", ColourDepth::ansi16, true},
      {nullptr, nullptr, ColourDepth::ansi16, true},
      {"yes", "linux", ColourDepth::ansi16, false},
      {nullptr, "linux-16color", ColourDepth::ansi16, false},
  };
  // A null entry means unset, which for COLORTERM must act like empty. A value such as "yes" does
  // not promise 24-bit colour, so TERM decides.
  for (const auto& t : table) {
    if (t.colourTerm) setenv("COLORTERM", t.colourTerm, 1);
    else unsetenv("COLORTERM");
    if (t.term) setenv("TERM", t.term, 1);
    else unsetenv("TERM");
    EXPECT_EQ(colourDepthFromEnvironment(), t.depth) << (t.colourTerm ? t.colourTerm : "-") << " "
                                                     << (t.term ? t.term : "-");
    EXPECT_EQ(cursorShapesFromEnvironment(), t.cursorShapes) << (t.term ? t.term : "-");
  }
  // The environment belongs to the whole process, so later tests would otherwise see the last
  // row's values.
  if (oldColourTerm) setenv("COLORTERM", savedColourTerm.c_str(), 1);
  else unsetenv("COLORTERM");
  if (oldTerm) setenv("TERM", savedTerm.c_str(), 1);
  else unsetenv("TERM");
}

}  // namespace
