// The demo program in a real terminal: tmux at 80 x 25 runs it, and what
// tmux shows (capture-pane with its colours, the cursor's place) must be the
// page the program drew. After the program ends, by "q" or by SIGTERM, the
// terminal must be as it was: the normal screen, the same stty mode.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal/cp437.h"
#include "platform/terminal/renderer.h"
#include "tests/support/needed_tools.h"

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a command line (the test's own, fixed strings) and returns its output.
std::string run(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// One cell as tmux reports it.
struct Cell {
  std::string glyph = " ";
  long fg = -1, bg = -1;  // 0xRRGGBB, -1 the default
  bool blink = false;
};

// Reads capture-pane -e output: text with SGR sequences, rows ended by LF.
std::vector<std::vector<Cell>> parseCapture(const std::string& text) {
  std::vector<std::vector<Cell>> rows(25, std::vector<Cell>(80));
  long fg = -1, bg = -1;
  bool blink = false;
  int row = 0, column = 0;
  for (std::size_t i = 0; i < text.size() && row < 25;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++row;
      column = 0;
      ++i;
      continue;
    }
    if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      const std::size_t end = text.find('m', i);
      std::vector<long> p;
      std::stringstream params(text.substr(i + 2, end - i - 2));
      std::string item;
      while (std::getline(params, item, ';')) p.push_back(item.empty() ? 0 : std::stol(item));
      if (p.empty()) p.push_back(0);
      for (std::size_t k = 0; k < p.size(); ++k) {
        if (p[k] == 0) fg = bg = -1, blink = false;
        else if (p[k] == 5) blink = true;
        else if (p[k] == 25) blink = false;
        else if (p[k] == 39) fg = -1;
        else if (p[k] == 49) bg = -1;
        else if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() && p[k + 1] == 2) {
          (p[k] == 38 ? fg : bg) = p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
          k += 4;
        }
      }
      i = end + 1;
      continue;
    }
    const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (column < 80) rows[row][column] = Cell{text.substr(i, length), fg, bg, blink};
    ++column;
    i += length;
  }
  return rows;
}

class TmuxDemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TELVOR_NEED_PROGRAMS("tmux");
    const char* build = std::getenv("TELVOR_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "run through ctest, which sets TELVOR_BUILD_DIR";
    demo_ = std::string(build) + "/tests/toolkit_demo";
    ASSERT_EQ(access(demo_.c_str(), X_OK), 0) << demo_;
    char pattern[] = "/tmp/telvor-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    tmux_ = "tmux -S " + dir_ + "/socket -f /dev/null";
  }
  void TearDown() override {
    if (!dir_.empty()) {
      run(tmux_ + " kill-server 2>/dev/null");
      run("rm -rf " + dir_);
    }
  }

  // Starts the demo in a new 80 x 25 session, stty's mode saved around it;
  // the pane stays open after the demo so the screen it left can be seen.
  void startDemo() {
    const std::string script = dir_ + "/pane.sh";
    std::ofstream(script) << "stty -g > " << dir_ << "/before\n"
                          << "COLORTERM=truecolor " << demo_ << " " << dir_ << "\n"
                          << "echo $? > " << dir_ << "/status.tmp\n"
                          // The mode is saved before the status appears, which tells the test it may look.
                          << "stty -g > " << dir_ << "/after\n"
                          << "mv " << dir_ << "/status.tmp " << dir_ << "/status\n"
                          << "exec sleep 30\n";
    ASSERT_EQ(run(tmux_ + " new-session -d -x 80 -y 25 -s demo 'sh " + script + "' && echo started"), "started\n");
    ASSERT_TRUE(waitFor([&] { return capture(false).find("Hello, BBS world") != std::string::npos; }))
        << capture(false);
  }

  std::string capture(bool colours) {
    return run(tmux_ + " capture-pane -p -N " + (colours ? "-e " : "") + "-t demo");
  }
  std::string display(const char* format) { return run(tmux_ + " display -p -t demo '" + format + "'"); }

  template <class Check>
  bool waitFor(Check check) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      if (check()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return check();
  }

  void expectTerminalRestored() {
    EXPECT_EQ(readAll(dir_ + "/before"), readAll(dir_ + "/after")) << "stty mode changed";
    EXPECT_EQ(display("#{alternate_on}"), "0\n");
    EXPECT_EQ(capture(false).find("Hello, BBS world"), std::string::npos) << "the picture is left on screen";
  }

  std::string demo_, dir_, tmux_;
};

TEST_F(TmuxDemoTest, TerminalShowsExactlyThePageAndGetsItBack) {
  startDemo();
  const std::string page = readAll(dir_ + "/page.bin");
  ASSERT_EQ(page.size(), 4000u);
  EXPECT_EQ(display("#{alternate_on}"), "1\n");

  const auto cells = parseCapture(capture(true));
  int wrong = 0;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const std::size_t at = static_cast<std::size_t>(row * 80 + column) * 2;
      const auto ch = static_cast<std::uint8_t>(page[at]), attr = static_cast<std::uint8_t>(page[at + 1]);
      const Cell& got = cells[row][column];
      const long fg = platform::vgaColour(attr & 0x0F), bg = platform::vgaColour((attr >> 4) & 0x07);
      if ((got.glyph != std::string(platform::cp437Utf8(ch)) || got.fg != fg || got.bg != bg ||
           got.blink != ((attr & 0x80) != 0)) &&
          ++wrong <= 5)
        ADD_FAILURE() << "cell " << row + 1 << "," << column + 1 << ": '" << got.glyph << "' fg " << std::hex << got.fg
                      << " bg " << got.bg << " blink " << got.blink << ", page has char " << int(ch) << " attr "
                      << int(attr);
    }
  }
  EXPECT_EQ(wrong, 0);
  // What the page holds, seen by eye: the frame's corners, the title, the
  // font's glyphs and the blinking word.
  EXPECT_EQ(cells[2][9].glyph, "\xE2\x95\x94");   // ╔
  EXPECT_EQ(cells[11][48].glyph, "\xE2\x95\x9D");  // ╝
  EXPECT_EQ(cells[6][13].glyph, "\xE2\x98\xBA");   // ☺
  EXPECT_EQ(cells[6][24].glyph, "\xE2\x8C\x82");   // ⌂
  EXPECT_EQ(cells[4][13].fg, 0xFFFFFF);
  EXPECT_EQ(cells[4][13].bg, 0xAA0000);
  EXPECT_TRUE(cells[8][13].blink);
  EXPECT_EQ(display("#{cursor_x} #{cursor_y}"), "19 9\n");

  // Keys typed in the terminal reach the program as BIOS keys.
  run(tmux_ + " send-keys -t demo F1 S-F1 F12 M-d M-1 C-Home Up PPage NPage DC IC BSpace Enter C-a x q");
  ASSERT_TRUE(waitFor([&] { return access((dir_ + "/status").c_str(), F_OK) == 0; }));
  EXPECT_EQ(readAll(dir_ + "/keys.txt"), "3B00 5400 8600 2000 7800 7700 4800 4900 5100 5300 5200 0E08 1C0D 1E01 0078 0071 ");
  EXPECT_EQ(readAll(dir_ + "/status"), "0\n");
  expectTerminalRestored();
}

TEST_F(TmuxDemoTest, TerminalIsRestoredAfterSigterm) {
  startDemo();
  const int pid = std::atoi(readAll(dir_ + "/pid").c_str());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(waitFor([&] { return access((dir_ + "/status").c_str(), F_OK) == 0; }));
  EXPECT_EQ(readAll(dir_ + "/status"), "143\n");
  expectTerminalRestored();
}

}  // namespace
