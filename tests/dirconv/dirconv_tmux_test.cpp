// The built dirconv in a real terminal: tmux at 80 x 25 runs it on a home
// directory holding a 40-entry directory in the old layout; keys go in with
// send-keys and the screen comes back, with its colours, from capture-pane.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal/cp437.h"
#include "platform/terminal/renderer.h"
#include "tests/dirconv/dirconv_fixture.h"
#include "tests/support/needed_tools.h"

namespace {

namespace fs = std::filesystem;

struct ScreenCell {
  std::uint8_t ch = ' ';
  std::int64_t fore = -1, back = -1;  // 0xRRGGBB, -1 for the terminal's default
};
using Screen = std::vector<std::vector<ScreenCell>>;  // [row 0..24][column 0..79]

// What capture-pane -e prints: text with SGR sequences. Only the 24-bit
// forms matter, since the program runs with COLORTERM=truecolor.
Screen parseCapture(const std::string& capture) {
  Screen screen(25, std::vector<ScreenCell>(80));
  std::istringstream lines(capture);
  std::string line;
  ScreenCell pen;
  for (int row = 0; row < 25 && std::getline(lines, line); ++row) {
    int column = 0;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        const std::size_t end = line.find('m', i);
        if (end == std::string::npos) break;
        std::vector<long> params;
        std::stringstream list(line.substr(i + 2, end - i - 2));
        for (std::string p; std::getline(list, p, ';');) params.push_back(p.empty() ? 0 : std::stol(p));
        if (params.empty()) params.push_back(0);
        for (std::size_t k = 0; k < params.size(); ++k) {
          const long p = params[k];
          if (p == 0) {
            pen = {};
          } else if ((p == 38 || p == 48) && k + 4 < params.size() && params[k + 1] == 2) {
            const std::int64_t rgb = params[k + 2] << 16 | params[k + 3] << 8 | params[k + 4];
            (p == 38 ? pen.fore : pen.back) = rgb;
            k += 4;
          } else if (p == 39) {
            pen.fore = -1;
          } else if (p == 49) {
            pen.back = -1;
          }
        }
        i = end + 1;
        continue;
      }
      // One UTF-8 character.
      const auto lead = static_cast<unsigned char>(line[i]);
      const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      char32_t code = length == 1 ? lead : lead & (0x7F >> length);
      for (int b = 1; b < length && i + static_cast<std::size_t>(b) < line.size(); ++b)
        code = code << 6 | (static_cast<unsigned char>(line[i + static_cast<std::size_t>(b)]) & 0x3F);
      i += static_cast<std::size_t>(length);
      if (column < 80) {
        const int byte = platform::unicodeToCp437(code);
        screen[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = {
            static_cast<std::uint8_t>(byte < 0 ? '?' : byte), pen.fore, pen.back};
      }
      ++column;
    }
  }
  return screen;
}

std::string rowOf(const Screen& screen, int row) {  // 1-based
  std::string text;
  for (const ScreenCell& c : screen[static_cast<std::size_t>(row - 1)]) text.push_back(static_cast<char>(c.ch));
  return text;
}

std::int64_t foreOf(std::uint8_t attr) { return platform::vgaColour(attr & 0x0F); }
std::int64_t backOf(std::uint8_t attr) { return platform::vgaColour(attr >> 4 & 0x07); }

// Runs a command through the shell and returns what it printed.
std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  const int result = pclose(pipe);
  if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return out;
}

// The text as one word for the shell, whatever it holds.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// One tmux server of our own on a socket in the test's directory, gone
// when the test ends however it ends.
class Tmux {
 public:
  explicit Tmux(const std::string& socket) : socket_(socket) {}
  ~Tmux() { run(base() + " kill-server 2>/dev/null"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  bool start(const std::string& shellCommand) {
    int status = -1;
    run(base() + " -f /dev/null new-session -d -x 80 -y 25 " + quoted(shellCommand) + " 2>&1", &status);
    return status == 0;
  }
  void keys(const std::string& names) { run(base() + " send-keys " + names); }
  std::string capture() { return run(base() + " capture-pane -p -e 2>/dev/null"); }
  std::string cursor() { return run(base() + " display -p '#{cursor_x} #{cursor_y} #{cursor_flag}'"); }

  // Captures until the screen satisfies the check, for at most five seconds.
  bool waitFor(const std::function<bool(const Screen&)>& check, Screen* screen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      *screen = parseCapture(capture());
      if (check(*screen)) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  std::string base() const { return "tmux -S " + quoted(socket_); }
  std::string socket_;
};

std::string printable(const Screen& screen) {
  std::string all;
  for (int row = 1; row <= 25; ++row) all += rowOf(screen, row) + "\n";
  return all;
}

std::string logRowOf(const Screen& screen, int row) {  // 1-based within the log
  std::string text = rowOf(screen, row + 1).substr(44, 35);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

class DirconvTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TELVOR_NEED_PROGRAMS("tmux");
    const char* buildDir = std::getenv("TELVOR_BUILD_DIR");
    ASSERT_NE(buildDir, nullptr) << "TELVOR_BUILD_DIR is not set (CTest sets it)";
    program = fs::path(buildDir) / "dirconv" / "dirconv";
    ASSERT_TRUE(fs::exists(program)) << program;
    char pattern[] = "/tmp/dirconv-tmux-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    fs::create_directories(dir / "home" / "PHONE");
    std::ofstream(dir / "home" / "PHONE" / "TELVOR.DIR", std::ios::binary) << oldDirectory(40);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }

  // The pane's shell: notes the terminal's mode, runs the program (which
  // leaves its process id behind), notes the mode again and says how the
  // program ended; then it stays, so the screen can still be read.
  std::string paneCommand() const {
    const std::string runProgram = "echo $$ > " + quoted((dir / "pid").string()) + "; exec \"$0\"";
    return "stty -g > " + quoted((dir / "stty.before").string()) + "; env TELVOR_HOME=" +
           quoted((dir / "home").string()) + " COLORTERM=truecolor sh -c " + quoted(runProgram) + " " +
           quoted(program.string()) + "; status=$?; stty -g > " + quoted((dir / "stty.after").string()) +
           "; echo \"dirconv exit $status\"; exec sleep 60";
  }
  std::string fileText(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  fs::path program, dir;
};

TEST_F(DirconvTmuxTest, ConvertsFortyEntriesInPlaceAndEndsOnEsc) {
  Tmux tmux((dir / "tmux.sock").string());
  ASSERT_TRUE(tmux.start(paneCommand()));
  Screen screen;

  // The layout, with the menu's bar on its one item and no cursor.
  ASSERT_TRUE(tmux.waitFor([](const Screen& s) { return rowOf(s, 24).find("Output [") != std::string::npos; }, &screen))
      << printable(screen);
  for (const LayoutCell& cell : converterLayout()) {
    if (cell.row == 2 && cell.column == 3) continue;  // under the bar, below
    for (std::size_t i = 0; i < cell.text.size(); ++i) {
      const ScreenCell& got = screen[static_cast<std::size_t>(cell.row - 1)][static_cast<std::size_t>(cell.column) - 1 + i];
      SCOPED_TRACE("row " + std::to_string(cell.row) + " column " + std::to_string(cell.column + static_cast<int>(i)));
      EXPECT_EQ(got.ch, static_cast<std::uint8_t>(cell.text[i]));
      EXPECT_EQ(got.fore, foreOf(cell.attr));
      EXPECT_EQ(got.back, backOf(cell.attr));
    }
  }
  EXPECT_EQ(rowOf(screen, 2).substr(1, 19), " v7.5 to v8.5      ");
  for (int column = 2; column <= 20; ++column) {
    EXPECT_EQ(screen[1][static_cast<std::size_t>(column - 1)].fore, foreOf(0x70)) << column;
    EXPECT_EQ(screen[1][static_cast<std::size_t>(column - 1)].back, backOf(0x70)) << column;
  }
  EXPECT_EQ(tmux.cursor().substr(tmux.cursor().rfind(' ')), " 0\n");  // hidden
  // The menu's keys at the foot of the conversion list.
  EXPECT_EQ(rowOf(screen, 17).substr(2, 18), "Enter convert     ");
  EXPECT_EQ(rowOf(screen, 18).substr(2, 18), "Esc   quit        ");
  EXPECT_EQ(screen[16][2].fore, foreOf(0x0E));
  EXPECT_EQ(screen[16][8].fore, foreOf(0x07));

  // Enter on the menu: the input field, white on blue, the cursor after the name.
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor([](const Screen& s) { return s[20][10].back == backOf(0x1F); }, &screen)) << printable(screen);
  EXPECT_EQ(rowOf(screen, 21).substr(10, 40), "PHONE\\TELVOR.DIR" + std::string(24, ' '));
  EXPECT_EQ(screen[20][10].fore, foreOf(0x1F));
  EXPECT_EQ(tmux.cursor(), "26 20 1\n");

  // Enter in the input field: the output field.
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor([](const Screen& s) { return s[23][10].back == backOf(0x1F); }, &screen)) << printable(screen);
  EXPECT_EQ(rowOf(screen, 24).substr(10, 40), "PHONE\\TELVOR.DIR" + std::string(24, ' '));

  // Enter in the output field: the conversion and its log.
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor([](const Screen& s) { return logRowOf(s, 10) == "output file created"; }, &screen))
      << printable(screen);
  const std::vector<std::string> expected = {"enough diskspace available", "input file found", "input file opened",
                                             "temp file created", "wrote entry 40", "temp file found",
                                             "old file kept as PHONE\\TELVOR.D75", "output already exists, deleting",
                                             "rename temp file to output file", "output file created"};
  for (int row = 1; row <= 10; ++row) {
    EXPECT_EQ(logRowOf(screen, row), expected[static_cast<std::size_t>(row - 1)]);
    EXPECT_EQ(screen[static_cast<std::size_t>(row)][44].fore, foreOf(0x0B)) << "log row " << row;
  }
  EXPECT_EQ(logRowOf(screen, 11), "");
  EXPECT_EQ(rowOf(screen, 21).substr(10, 40), std::string(40, ' '));  // the fields are blank again
  EXPECT_EQ(rowOf(screen, 24).substr(10, 40), std::string(40, ' '));

  std::ifstream in(dir / "home" / "PHONE" / "TELVOR.DIR", std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  const std::string converted = all.str();
  ASSERT_EQ(converted.size(), 40u * 723u);
  for (int entry = 1; entry <= 40; ++entry) {
    const std::string original = oldRecord(entry, "");
    EXPECT_TRUE(sameBytes(converted.substr(static_cast<std::size_t>(entry - 1) * 723, 681), original.substr(0, 681)))
        << "entry " << entry;
    EXPECT_EQ(static_cast<std::uint8_t>(converted[static_cast<std::size_t>(entry - 1) * 723 + 681]),
              expectedTollCode(entry));
  }
  EXPECT_FALSE(fs::exists(dir / "home" / "!!!!!!!!.!!!"));
  EXPECT_TRUE(sameBytes(fileText("home/PHONE/TELVOR.D75"), oldDirectory(40)));

  // Esc on the menu ends the program; its name is left on a clear screen.
  tmux.keys("Escape");
  ASSERT_TRUE(tmux.waitFor([](const Screen& s) { return rowOf(s, 2).rfind("dirconv exit", 0) == 0; }, &screen))
      << printable(screen);
  EXPECT_EQ(rowOf(screen, 1), "Telvor directory converter" + std::string(54, ' '));
  EXPECT_EQ(rowOf(screen, 2), "dirconv exit 0" + std::string(66, ' '));
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(rowOf(screen, row), std::string(80, ' ')) << "row " << row;
  EXPECT_FALSE(fileText("stty.before").empty());
  EXPECT_EQ(fileText("stty.after"), fileText("stty.before"));
}

TEST_F(DirconvTmuxTest, ASecondRunAsksAndNoLeavesTheDirectoryAsItIs) {
  Tmux tmux((dir / "tmux.sock").string());
  ASSERT_TRUE(tmux.start(paneCommand()));
  Screen screen;
  ASSERT_TRUE(tmux.waitFor([](const Screen& s) { return rowOf(s, 24).find("Output [") != std::string::npos; }, &screen))
      << printable(screen);

  // The first run converts and keeps the old file.
  tmux.keys("Enter Enter Enter");
  ASSERT_TRUE(tmux.waitFor([](const Screen& s) { return logRowOf(s, 10) == "output file created"; }, &screen))
      << printable(screen);
  const std::string converted = fileText("home/PHONE/TELVOR.DIR");
  ASSERT_EQ(converted.size(), 40u * 723u);

  // The second run asks, with the bar on "no" and the answers' keys shown.
  tmux.keys("Enter Enter Enter");
  ASSERT_TRUE(tmux.waitFor([](const Screen& s) { return logRowOf(s, 7) == " Y  yes, convert it"; }, &screen))
      << printable(screen);
  const std::vector<std::string> question = {"enough diskspace available", "input file found",
                                             "input probably converted already", "(size fits v8.5 records, not v7.5)",
                                             "convert it anyway?", " N  no, leave it as it is"};
  for (int row = 1; row <= 6; ++row) EXPECT_EQ(logRowOf(screen, row), question[static_cast<std::size_t>(row - 1)]);
  EXPECT_EQ(screen[3][44].fore, foreOf(0x0C));  // log row 3, in red
  EXPECT_EQ(screen[6][44].back, backOf(0x70));  // the bar
  EXPECT_EQ(screen[7][44].back, backOf(0x0B));
  EXPECT_EQ(rowOf(screen, 17).substr(2, 18), "Y     convert     ");
  EXPECT_EQ(rowOf(screen, 18).substr(2, 18), "N Esc leave it    ");

  tmux.keys("n");
  ASSERT_TRUE(tmux.waitFor([](const Screen& s) { return logRowOf(s, 6) == "not converted, nothing changed"; }, &screen))
      << printable(screen);
  EXPECT_EQ(logRowOf(screen, 7), "");
  EXPECT_EQ(rowOf(screen, 17).substr(2, 18), "Enter convert     ");
  EXPECT_TRUE(sameBytes(fileText("home/PHONE/TELVOR.DIR"), converted));
  EXPECT_TRUE(sameBytes(fileText("home/PHONE/TELVOR.D75"), oldDirectory(40)));
  EXPECT_FALSE(fs::exists(dir / "home" / "!!!!!!!!.!!!"));
  EXPECT_FALSE(fs::exists(dir / "home" / "PHONE" / "TELVOR.001"));

  // Yes converts it again, and the first run's copy stays as it was.
  tmux.keys("Enter Enter Enter");
  ASSERT_TRUE(tmux.waitFor([](const Screen& s) { return logRowOf(s, 7) == " Y  yes, convert it"; }, &screen))
      << printable(screen);
  tmux.keys("y");
  ASSERT_TRUE(tmux.waitFor(
      [](const Screen& s) {
        for (int row = 1; row <= 17; ++row)
          if (logRowOf(s, row) == "output file created") return true;
        return false;
      },
      &screen))
      << printable(screen);
  EXPECT_EQ(logRowOf(screen, 6), "converting it anyway");
  EXPECT_TRUE(sameBytes(fileText("home/PHONE/TELVOR.D75"), oldDirectory(40)));
  EXPECT_TRUE(sameBytes(fileText("home/PHONE/TELVOR.001"), converted));
  EXPECT_EQ(fileText("home/PHONE/TELVOR.DIR").size(), (converted.size() + 690) / 691 * 723);

  tmux.keys("Escape");
  ASSERT_TRUE(tmux.waitFor([](const Screen& s) { return rowOf(s, 2).rfind("dirconv exit", 0) == 0; }, &screen))
      << printable(screen);
  EXPECT_EQ(rowOf(screen, 2), "dirconv exit 0" + std::string(66, ' '));
}

TEST_F(DirconvTmuxTest, SigtermGivesTheTerminalBackAndTouchesNoFile) {
  Tmux tmux((dir / "tmux.sock").string());
  ASSERT_TRUE(tmux.start(paneCommand()));
  Screen screen;
  ASSERT_TRUE(tmux.waitFor([](const Screen& s) { return rowOf(s, 24).find("Output [") != std::string::npos; }, &screen))
      << printable(screen);
  // In the input field, the raw mode's most telling moment.
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor([](const Screen& s) { return s[20][10].back == backOf(0x1F); }, &screen)) << printable(screen);

  const std::string pid = fileText("pid");
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(std::system(("kill -TERM " + pid.substr(0, pid.find('\n'))).c_str()), 0);
  ASSERT_TRUE(tmux.waitFor([](const Screen& s) { return rowOf(s, 1).rfind("dirconv exit", 0) == 0; }, &screen))
      << printable(screen);
  EXPECT_EQ(rowOf(screen, 1), "dirconv exit 143" + std::string(64, ' '));  // 128 + SIGTERM
  EXPECT_EQ(fileText("stty.after"), fileText("stty.before"));
  EXPECT_TRUE(sameBytes(fileText("home/PHONE/TELVOR.DIR"), oldDirectory(40)));
  EXPECT_FALSE(fs::exists(dir / "home" / "!!!!!!!!.!!!"));
}

}  // namespace
