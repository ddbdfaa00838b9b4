// Real ANSI art through the ANSI emulation, compared with what the
// `ansilove` renderer draws from the same file. Our page is turned into a
// binary screen (.BIN, 160 bytes a row) and rendered by `ansilove` too, so
// both pictures come from the same font and palette and can be compared
// cell by cell (tests/emul/png_cells.py decodes the two PNGs).
//
// The art is taller than the terminal window. Each row that scrolls off the
// top of the window is kept before the byte that scrolls it is handled, so
// the whole art is put together as tall as it was drawn.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "emul/emulation.h"
#include "emul/state.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/pc/text_page.h"
#include "tests/emul/emul_fixture.h"
#include "tests/support/needed_tools.h"

namespace {

namespace fs = std::filesystem;
const char* kExamples = "/usr/share/doc/ansilove/examples";

std::string run(const std::string& command) {
  std::string out;
  std::FILE* pipe = popen(("timeout 60 " + command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The art itself: the bytes before the DOS end-of-file mark (SUB), after
// which a SAUCE record describes the file rather than being part of it.
std::string artOf(const std::string& file) {
  std::string bytes = readAll(file);
  const std::size_t sub = bytes.find('\x1a');
  return sub == std::string::npos ? bytes : bytes.substr(0, sub);
}

std::string pageRow(int row) {
  return std::string(reinterpret_cast<const char*>(platform::textPage) + (row - 1) * 160, 160);
}

// The row reached the bottom of the window and this byte will scroll it.
bool scrollsTheWindow(std::uint8_t b) {
  if (sequenceCollecting || platform::consoleWhereY() != terminalRows) return false;
  if (b == 10) return true;
  if (b == '[' && emulationState == 27) return false;
  switch (b) {
    case 0: case 7: case 8: case 9: case 12: case 13: case 27:
      return false;
    default:
      return platform::consoleWhereX() == 80;
  }
}

struct Art {
  std::vector<std::string> rows;  // 160 bytes each
};

// Feeds the art to emulateAnsi and returns every row it drew, the rows that
// scrolled away first. Rows below the lowest one the cursor reached are not
// part of the picture.
Art drawArt(const std::string& art) {
  Art out;
  int lowest = 1;
  for (char c : art) {
    const auto b = static_cast<std::uint8_t>(c);
    if (scrollsTheWindow(b)) out.rows.push_back(pageRow(1));
    emulateAnsi(b);
    lowest = std::max(lowest, platform::consoleWhereY());
  }
  // A last line end leaves the cursor on an empty row below the art.
  if (lowest > 1 && platform::consoleWhereX() == 1 && platform::consoleWhereY() == lowest) --lowest;
  for (int r = 1; r <= lowest; ++r) out.rows.push_back(pageRow(r));
  return out;
}

struct CellDiff {
  int rowsOurs = 0, rowsTheirs = 0;
  std::vector<std::pair<int, int>> cells;  // 1-based row, column
};

std::string sourceDir() { return TELVOR_SOURCE_PATH; }

CellDiff compare(const std::string& ours, const std::string& theirs) {
  const std::string script = sourceDir() + "/tests/emul/png_cells.py";
  std::istringstream out(run("python3 " + quoted(script) + " " + quoted(ours) + " " + quoted(theirs) + " 8 16"));
  CellDiff diff;
  std::string word;
  while (out >> word) {
    if (word == "size") {
      int w1, h1, w2, h2;
      out >> w1 >> h1 >> w2 >> h2;
      diff.rowsOurs = h1 / 16;
      diff.rowsTheirs = h2 / 16;
    } else if (word == "cell") {
      int r, c;
      out >> r >> c;
      diff.cells.push_back({r, c});
    } else {
      ADD_FAILURE() << "png_cells.py: " << word << out.rdbuf();
      break;
    }
  }
  return diff;
}

// Our rows as a binary screen, drawn by ansilove with iCE colours: the
// blink bit becomes a bright background, as ansilove draws SGR 5 with -i.
void renderBin(const Art& art, const std::string& png) {
  const std::string bin = png + ".bin";
  std::string all;
  for (const auto& row : art.rows) all += row;
  std::ofstream(bin, std::ios::binary) << all;
  run("ansilove -q -i -t bin -c 80 -o " + quoted(png) + " " + quoted(bin));
}

class AnsiloveTest : public EmulTest {
 protected:
  CellDiff drawAndCompare(const std::string& file) {
    // A caller with the status line off: the window is the whole page.
    resetTerminal();
    terminalRows = 25;
    platform::consoleSetWindow(1, 1, 80, 25);
    const Art art = drawArt(artOf(file));
    const std::string ours = home + "/ours.png", theirs = home + "/theirs.png";
    renderBin(art, ours);
    run("ansilove -q -i -o " + quoted(theirs) + " " + quoted(file));
    return compare(ours, theirs);
  }

  void SetUp() override {
    EmulTest::SetUp();
    TELVOR_NEED_PROGRAMS("ansilove", "python3");
  }
};

TEST_F(AnsiloveTest, ExampleArtLooksAsAnsiloveDrawsIt) {
  TELVOR_NEED(fs::exists(kExamples), std::string("ansilove's examples are not installed: no ") + kExamples);
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(kExamples))
    if (entry.path().extension() == ".ans") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    const CellDiff diff = drawAndCompare(file);
    EXPECT_GT(diff.rowsOurs, 20) << file;
    EXPECT_EQ(diff.rowsOurs, diff.rowsTheirs) << file;
    std::ostringstream where;
    for (const auto& [r, c] : diff.cells) where << " " << r << ":" << c;
    EXPECT_TRUE(diff.cells.empty()) << file << ": " << diff.cells.size() << " cells differ:" << where.str();
  }
}

// Where our picture knowingly differs from ansilove's, one feature a row
// (tests/emul/fixtures/differences.ans). Every other row must match.
TEST_F(AnsiloveTest, KnownDifferencesAreExactlyTheListedRows) {
  const std::map<int, std::string> expected = {
      {2, "SGR 4 shows cyan on a colour display; ansilove ignores underline"},
      {3, "SGR 7 sets black on grey; ansilove swaps the current colours"},
      {5, "an empty SGR parameter counts as 1 (bold); ansilove reads it as 0"},
      {6, "HT goes to the next tab stop (9); ansilove moves 8 columns on"},
      {8, "EL 0 clears to the end of the row in 07h; ansilove leaves the row"},
      {9, "BEL rings instead of drawing its glyph, and NUL is not shown"},
      {11, "an ANSI music text is played, not shown"},
      {12, "backspace erases (destructiveBackspace on); ansilove only moves"},
  };
  const CellDiff diff = drawAndCompare(sourceDir() + "/tests/emul/fixtures/differences.ans");
  EXPECT_EQ(diff.rowsOurs, 16);
  EXPECT_EQ(diff.rowsOurs, diff.rowsTheirs);
  std::set<int> rows;
  for (const auto& cell : diff.cells) rows.insert(cell.first);
  for (const auto& [row, why] : expected) EXPECT_TRUE(rows.count(row)) << "row " << row << " should differ: " << why;
  for (int row : rows) EXPECT_TRUE(expected.count(row)) << "row " << row << " differs from ansilove unexpectedly";
}

TEST_F(AnsiloveTest, TheComparisonSeesASingleChangedCell) {
  resetTerminal();
  terminalRows = 25;
  platform::consoleSetWindow(1, 1, 80, 25);
  const std::string text = "\x1b[1;33;44mabc\r\n\x1b[0mdef\r\n";
  writeFile("one.ans", text);
  Art art = drawArt(text);
  art.rows[1][2 * 1] = 'X';  // "dXf"
  const std::string ours = home + "/ours.png", theirs = home + "/theirs.png";
  renderBin(art, ours);
  run("ansilove -q -i -o " + quoted(theirs) + " " + quoted(home + "/one.ans"));
  const CellDiff diff = compare(ours, theirs);
  ASSERT_EQ(diff.cells.size(), 1u);
  EXPECT_EQ(diff.cells[0], std::make_pair(2, 2));
}

}  // namespace
