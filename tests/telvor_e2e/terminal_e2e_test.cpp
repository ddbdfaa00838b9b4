// telvor in a real terminal: tmux at 80 x 25, a fresh home directory, and a
// loopback host or a local program on COM1.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/needed_tools.h"
#include "tests/telvor_e2e/loopback_host.h"
#include "tests/telvor_e2e/tmux_session.h"

namespace {

namespace fs = std::filesystem;

std::string buildDir() {
  const char* dir = std::getenv("TELVOR_BUILD_DIR");
  return dir ? dir : ".";
}

class TerminalE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    TELVOR_NEED_PROGRAMS("tmux");
    char pattern[] = "/tmp/telvor-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    home = dir + "/home";
    fs::create_directories(home);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
  void writeConfig(const std::string& text) { std::ofstream(home + "/TELVOR.CFG") << text; }
  // The shell command that runs telvor with the arguments and leaves its
  // exit code in a file.
  std::string telvorCommand(const std::string& arguments, const std::string& program = "") const {
    const std::string exe = program.empty() ? buildDir() + "/telvor" : program;
    return "TELVOR_HOME=" + shellQuote(home) + " " + shellQuote(exe) + " " + arguments + "; echo $? > " +
           shellQuote(dir + "/exit") + "; sleep 60";
  }
  std::string exitCode() { return waitForFile(dir + "/exit"); }
  // Alt-X and Yes in the exit window it opens (no call up).
  static void leave(const TmuxSession& tmux) {
    tmux.sendKeys("M-x");
    EXPECT_TRUE(tmux.waitFor("Leave Telvor?")) << tmux.screen();
    tmux.sendLiteral("y");
  }
  std::uintmax_t sessionBlockSize() const {
    std::error_code error;
    return fs::file_size(home + "/TELVOR.LST", error);
  }

  std::string dir, home;
};

TEST_F(TerminalE2E, ATerminalSessionWithALoopbackHost) {
  LoopbackHost host;
  writeConfig("com1 = tcp:127.0.0.1:" + std::to_string(host.port()) +
              "\nadd_linefeed = on\nsend.97 = 65\nterminal = raw\n");
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start(telvorCommand("")));
  ASSERT_TRUE(host.waitConnected()) << tmux.screen();

  // The manual-connection status line, as a carrier is up without the dialer.
  EXPECT_TRUE(tmux.waitFor("Manual Connection with Telvor Term v")) << tmux.screen();

  host.send("Welcome to the loopback board\r\n");
  EXPECT_TRUE(tmux.waitFor("Welcome to the loopback board")) << tmux.screen();

  // "a" goes out as "A" (the send table), CR as CR LF (add_linefeed).
  tmux.sendLiteral("abc");
  tmux.sendKeys("Enter");
  EXPECT_TRUE(host.waitReceived("Abc\r\n")) << host.received();

  // The clock moves.
  const std::string first = tmux.screen().substr(0, std::string::npos);
  // "HH:MM:SS AM" or "... PM" on the status line.
  const auto clockOf = [](const std::string& screen) {
    for (std::size_t at = screen.find("M\xE2\x94\x82"); at != std::string::npos && at >= 10;
         at = screen.find("M\xE2\x94\x82", at + 1)) {
      const std::string clock = screen.substr(at - 10, 11);
      if (clock[2] == ':' && clock[5] == ':' && clock[8] == ' ') return clock;
    }
    return std::string();
  };
  const std::string clock1 = clockOf(first);
  ASSERT_FALSE(clock1.empty()) << first;
  bool moved = false;
  for (int i = 0; i < 60 && !moved; ++i) {
    pauseFor(std::chrono::milliseconds(50));
    moved = clockOf(tmux.screen()) != clock1;
  }
  EXPECT_TRUE(moved) << "the clock stayed at " << clock1;

  // Doorway mode: F4 is bound to @DOORWAY; F5 then reaches the host as 0
  // and its scan code (3Fh); F4 again ends the mode.
  tmux.sendKeys("F4");
  EXPECT_TRUE(tmux.waitFor("Activating DOORWAY")) << tmux.screen();
  tmux.sendKeys("F5");
  EXPECT_TRUE(host.waitReceived(std::string("\0\x3F", 2))) << host.received().size();
  tmux.sendKeys("F4");
  EXPECT_TRUE(tmux.waitFor("Deactivating DOORWAY")) << tmux.screen();
  // F5 is the world time now: its window, Esc, and the terminal again.
  const std::size_t before = host.received().size();
  tmux.sendKeys("F5");
  EXPECT_TRUE(tmux.waitFor("World time")) << tmux.screen();
  tmux.sendKeys("Escape");
  bool closed = false;
  for (int i = 0; i < 100 && !closed; ++i) {
    pauseFor(std::chrono::milliseconds(50));
    closed = tmux.screen().find("World time") == std::string::npos;
  }
  EXPECT_TRUE(closed) << tmux.screen();
  EXPECT_EQ(host.received().size(), before);

  // The cursor keys reach the board as the ANSI keys it reads.
  const struct {
    const char* key;
    const char* sent;
  } cursorKeys[] = {{"Up", "\x1b[A"}, {"Down", "\x1b[B"}, {"Right", "\x1b[C"}, {"Left", "\x1b[D"},
                    {"Home", "\x1b[H"}, {"End", "\x1b[K"},  {"IC", "\x1b[@"},    {"DC", "\x7f"}};
  for (const auto& k : cursorKeys) {
    const std::size_t sentBefore = host.received().size();
    tmux.sendKeys(k.key);
    EXPECT_TRUE(host.waitReceived(k.sent)) << k.key;
    pauseFor(std::chrono::milliseconds(50));
    EXPECT_EQ(host.received().substr(sentBefore), k.sent) << k.key << ": that and nothing else";
  }

  // Alt-X with the call up asks first: No keeps the call, Yes hangs up and
  // ends the program with exit code 0.
  tmux.sendKeys("M-x");
  EXPECT_TRUE(tmux.waitFor("A call is up.")) << tmux.screen();
  tmux.sendLiteral("n");
  EXPECT_TRUE(tmux.waitFor("Manual Connection with Telvor Term v")) << tmux.screen();
  tmux.sendLiteral("still here");
  EXPECT_TRUE(host.waitReceived("still here")) << host.received();
  EXPECT_FALSE(host.closed());
  tmux.sendKeys("M-x");
  EXPECT_TRUE(tmux.waitFor("Leaving Telvor hangs it up.")) << tmux.screen();
  tmux.sendLiteral("y");
  EXPECT_EQ(exitCode(), "0\n");
  EXPECT_EQ(sessionBlockSize(), 1069u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!host.closed() && std::chrono::steady_clock::now() < deadline) pauseFor(std::chrono::milliseconds(20));
  EXPECT_TRUE(host.closed());
}

// A host that sends faster than telvor takes it never lets the receive ring
// run empty; the keys still get their turn: typed text reaches the host and
// Alt-X ends the program at once, with the terminal given back as it was.
TEST_F(TerminalE2E, TheKeysStillWorkUnderAHostThatNeverStopsSending) {
  LoopbackHost host;
  writeConfig("com1 = tcp:127.0.0.1:" + std::to_string(host.port()) + "\nkey.alt-x = #0\n");
  TmuxSession tmux;
  const std::string stty = "stty -g 2>/dev/null";
  ASSERT_TRUE(tmux.start("sh -c " + shellQuote(stty + " > " + shellQuote(dir + "/before") + "; TELVOR_HOME=" +
                                               shellQuote(home) + " " + shellQuote(buildDir() + "/telvor") +
                                               "; echo $? > " + shellQuote(dir + "/exit") + "; " + stty + " > " +
                                               shellQuote(dir + "/after") + "; sleep 60")));
  ASSERT_TRUE(host.waitConnected()) << tmux.screen();
  ASSERT_TRUE(tmux.waitFor("Manual Connection")) << tmux.screen();
  host.flood("\x1b[1;33mA flood\x1b[0m of text that never ends, 0123456789 abcdefghijklmnop\r\n");
  ASSERT_TRUE(tmux.waitFor("A flood of text that never ends")) << tmux.screen();

  tmux.sendLiteral("typed under the flood");
  EXPECT_TRUE(host.waitReceived("typed under the flood")) << host.received();

  const auto pressed = std::chrono::steady_clock::now();
  tmux.sendKeys("M-x");
  const std::string code = waitForFile(dir + "/exit", std::chrono::seconds(10));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed);
  EXPECT_EQ(code, "0\n");
  EXPECT_LE(took.count(), 500) << "Alt-X took " << took.count() << " ms under the flood";
  const std::string before = waitForFile(dir + "/before");
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(waitForFile(dir + "/after"), before) << "the terminal's mode is given back";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (tmux.screen().find("flood") != std::string::npos && std::chrono::steady_clock::now() < deadline)
    pauseFor(std::chrono::milliseconds(40));
  EXPECT_EQ(tmux.screen().find("flood"), std::string::npos) << "the normal screen is back: " << tmux.screen();
}

TEST_F(TerminalE2E, DiallingAHostThroughTheVirtualModem) {
  LoopbackHost host;
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start(telvorCommand("")));
  ASSERT_TRUE(tmux.waitFor("Ready to Dial")) << tmux.screen();
  tmux.sendLiteral("ATDT tcp:127.0.0.1:" + std::to_string(host.port()));
  tmux.sendKeys("Enter");
  ASSERT_TRUE(host.waitConnected()) << tmux.screen();
  EXPECT_TRUE(tmux.waitFor("CONNECT")) << tmux.screen();
  EXPECT_TRUE(tmux.waitFor("Manual Connection")) << tmux.screen();
  host.send("Board says hi\r\n");
  EXPECT_TRUE(tmux.waitFor("Board says hi")) << tmux.screen();
  tmux.sendLiteral("x");
  EXPECT_TRUE(host.waitReceived("x"));
  // Alt-H hangs up: the modem lets the call go at once, so no box stands in
  // the way of its answer, and the idle status line comes back.
  tmux.sendKeys("M-h");
  EXPECT_TRUE(tmux.waitFor("NO CARRIER")) << tmux.screen();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!host.closed() && std::chrono::steady_clock::now() < deadline) pauseFor(std::chrono::milliseconds(20));
  EXPECT_TRUE(host.closed());
  EXPECT_TRUE(tmux.waitFor("Ready to Dial")) << tmux.screen();
  leave(tmux);
  EXPECT_EQ(exitCode(), "0\n");
}

TEST_F(TerminalE2E, TheIdleStatusLineAndTheExitCodeOfAHashMacro) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start(telvorCommand("")));
  EXPECT_TRUE(tmux.waitFor("Ready to Dial")) << tmux.screen();
  EXPECT_TRUE(tmux.waitFor("No Carrier")) << tmux.screen();
  // The new home's first start says where to begin.
  EXPECT_TRUE(tmux.waitFor("F1: the keys.  Alt-D: dialing directory.  To call a board: ATDT host:port"))
      << tmux.screen();
  EXPECT_TRUE(fs::exists(home + "/TELVOR.CFG")) << "a missing configuration is written";
  leave(tmux);
  EXPECT_EQ(exitCode(), "0\n");
  EXPECT_EQ(sessionBlockSize(), 1069u);

  std::ofstream(dir + "/exit", std::ios::trunc).close();
  fs::remove(dir + "/exit");
  TmuxSession second;
  ASSERT_TRUE(second.start(telvorCommand("/F '#3'")));
  EXPECT_EQ(exitCode(), "3\n");
  EXPECT_EQ(sessionBlockSize(), 1069u);

  // Later starts do not: the modem's answer to AT comes after where the
  // line would be.
  fs::remove(dir + "/exit");
  TmuxSession third;
  ASSERT_TRUE(third.start(telvorCommand("")));
  EXPECT_TRUE(third.waitFor("Ready to Dial")) << third.screen();
  third.sendLiteral("AT");
  third.sendKeys("Enter");
  EXPECT_TRUE(third.waitFor("OK")) << third.screen();
  EXPECT_EQ(third.screen().find("To call a board"), std::string::npos) << third.screen();
  leave(third);
  EXPECT_EQ(exitCode(), "0\n");
}

TEST_F(TerminalE2E, FunctionTextsFromTheCommandLineRunUpperCased) {
  LoopbackHost host;
  writeConfig("com1 = tcp:127.0.0.1:" + std::to_string(host.port()) + "\n");
  TmuxSession tmux;
  // "$hello^m" becomes "$HELLO^M": the text HELLO and a CR go to the host.
  ASSERT_TRUE(tmux.start(telvorCommand("/F '$hello^m'")));
  EXPECT_TRUE(host.waitReceived("HELLO\r")) << host.received();
  tmux.sendKeys("M-x");
  EXPECT_TRUE(tmux.waitFor("A call is up.")) << tmux.screen();
  tmux.sendLiteral("y");
  EXPECT_EQ(exitCode(), "0\n");
}

TEST_F(TerminalE2E, TheDosShellGetsTheTerminalAndGivesItBack) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start("SHELL=/bin/sh PS1=" + shellQuote("dos-shell> ") + " " + telvorCommand("")));
  ASSERT_TRUE(tmux.waitFor("Ready to Dial")) << tmux.screen();
  tmux.sendKeys("M-j");  // @DOSSHELL
  // Typing starts at the shell's prompt. Keys that come sooner are read by
  // telvor, which still has the terminal, or wait in its raw mode, where
  // Enter is not turned into the end of a line; the shell sees none of them.
  ASSERT_TRUE(tmux.waitFor("dos-shell>")) << tmux.screen();
  tmux.sendLiteral("echo SHELL-$((6*7))");
  tmux.sendKeys("Enter");
  EXPECT_TRUE(tmux.waitFor("SHELL-42")) << tmux.screen();
  tmux.sendLiteral("exit");
  tmux.sendKeys("Enter");
  EXPECT_TRUE(tmux.waitFor("Ready to Dial")) << tmux.screen();
  leave(tmux);
  EXPECT_EQ(exitCode(), "0\n");
}

TEST_F(TerminalE2E, EndedFromOutsideItStillLeavesTheSessionBlock) {
  TmuxSession tmux;
  // The shell's pid file names the process that becomes telvor (exec).
  const std::string pidFile = dir + "/pid";
  ASSERT_TRUE(tmux.start("sh -c " + shellQuote("echo $$ > " + shellQuote(pidFile) + "; exec env TELVOR_HOME=" +
                                               shellQuote(home) + " " + shellQuote(buildDir() + "/telvor")) +
                         "; echo $? > " + shellQuote(dir + "/exit") + "; sleep 60"));
  ASSERT_TRUE(tmux.waitFor("Ready to Dial")) << tmux.screen();
  const int pid = std::atoi(waitForFile(pidFile).c_str());
  ASSERT_GT(pid, 1);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(exitCode(), "143\n");
  EXPECT_EQ(sessionBlockSize(), 1069u);
}

// The first 24 rows of the screen, each without its trailing blanks.
std::vector<std::string> terminalRowsOf(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream lines(screen);
  for (std::string line; rows.size() < 24 && std::getline(lines, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(line);
  }
  rows.resize(24);
  return rows;
}

// Waits until the terminal's rows are these; false at the deadline.
bool waitForRows(const TmuxSession& tmux, const std::vector<std::string>& want) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (terminalRowsOf(tmux.screen()) == want) return true;
    pauseFor(std::chrono::milliseconds(40));
  }
  return false;
}

// vttest's cursor movement test as a VT100 host draws it: a border of "*"
// and "+" on every edge cell, the bottom right corner included, and the text
// in the middle. The frame of E's around the text is not there: it is what
// is left of DECALN (ESC # 8), which the emulation ignores. vttest is told
// that the terminal has no 132 columns, so its second screen, meant for
// 132 columns, is the same box again.
TEST_F(TerminalE2E, VttestDrawsItsCursorMovementScreensWhole) {
  TELVOR_NEED_PROGRAMS("vttest", "tmux");
  // The line's pty is a terminal's (LF out as CR LF, Enter ends a line),
  // which vttest's menu needs; a VT100 never erases on a received BS.
  writeConfig("com1 = exec:exec vttest 24x80.80\nterminal = vt100\ndestructive_backspace = off\n");
  std::vector<std::string> box(24, "*+" + std::string(76, ' ') + "+*");
  box[0] = box[23] = std::string(80, '*');
  box[1] = box[22] = "*" + std::string(78, '+') + "*";
  const char* text[] = {"The screen should be cleared,  and have an unbroken bor-",
                        "der of *'s and +'s around the edge,   and exactly in the",
                        "middle  there should be a frame of E's around this  text",
                        "with  one (1) free position around it.    Push <RETURN>"};
  for (int i = 0; i < 4; ++i) box[10 + i].replace(12, std::strlen(text[i]), text[i]);
  const std::string blank = "";

  TmuxSession tmux;
  ASSERT_TRUE(tmux.start(telvorCommand("")));
  ASSERT_TRUE(tmux.waitFor("Enter choice number", std::chrono::seconds(30))) << tmux.screen();
  tmux.sendLiteral("1");
  tmux.sendKeys("Enter");
  EXPECT_TRUE(waitForRows(tmux, box)) << tmux.screen();
  EXPECT_NE(tmux.screen().find("Manual Connection"), std::string::npos) << "the status line stays";

  // Alt-C clears the screen here, so the box seen next is the second screen.
  tmux.sendKeys("M-c");
  ASSERT_TRUE(waitForRows(tmux, std::vector<std::string>(24, blank))) << tmux.screen();
  tmux.sendKeys("Enter");
  EXPECT_TRUE(waitForRows(tmux, box)) << tmux.screen();

  // vttest's line is a call: the exit window asks before ending it.
  tmux.sendKeys("M-x");
  EXPECT_TRUE(tmux.waitFor("A call is up.")) << tmux.screen();
  tmux.sendLiteral("y");
  EXPECT_EQ(exitCode(), "0\n");
}

// Gone: no such process, or a zombie, whose life is over and whose parent
// (init, once its own parent ended) has yet to collect it.
bool processGone(int pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// A program on an exec: line, which leaves behind a process that ignores
// SIGHUP: Alt-H ends both and the line stays down, saying which key brings
// it back; Alt-D does; Alt-X leaves nothing of it running.
TEST_F(TerminalE2E, AnExecLineHungUpConnectedAgainAndEndedLeavesNothingBehind) {
  const std::string pidFile = dir + "/left.pid";
  writeConfig("com1 = exec:sh -c 'trap \"\" HUP; echo $$ > " + pidFile +
              "; exec sleep 300' & echo term=$TERM ready; wait\nterminal = vt100\n");
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start(telvorCommand("")));
  ASSERT_TRUE(tmux.waitFor("term=vt100 ready")) << tmux.screen();
  EXPECT_TRUE(tmux.waitFor("Manual Connection")) << tmux.screen();
  const int first = std::atoi(waitForFile(pidFile).c_str());
  ASSERT_GT(first, 1);
  EXPECT_FALSE(processGone(first));

  fs::remove(pidFile);
  tmux.sendKeys("M-h");
  EXPECT_TRUE(tmux.waitFor("Alt-D connects it again")) << tmux.screen();
  EXPECT_TRUE(tmux.waitFor("Ready to Dial")) << tmux.screen();
  EXPECT_TRUE(processGone(first)) << "what the program left running ends with the call";
  pauseFor(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(pidFile)) << "DTR up again after the hang-up does not start the program";

  tmux.sendKeys("M-d");
  const int second = std::atoi(waitForFile(pidFile).c_str());
  ASSERT_GT(second, 1) << tmux.screen();
  EXPECT_TRUE(tmux.waitFor("Manual Connection")) << tmux.screen();
  EXPECT_FALSE(processGone(second));

  tmux.sendKeys("M-x");
  EXPECT_TRUE(tmux.waitFor("A call is up.")) << tmux.screen();
  tmux.sendLiteral("y");
  EXPECT_EQ(exitCode(), "0\n");
  EXPECT_TRUE(processGone(second)) << "nothing outlives telvor";
  ::kill(first, SIGKILL);  // should the test fail, nothing stays behind
  ::kill(second, SIGKILL);
}

TEST_F(TerminalE2E, HelpAndVersionNeedNoTerminal) {
  const std::string exe = shellQuote(buildDir() + "/telvor");
  FILE* help = ::popen((exe + " --help").c_str(), "r");
  ASSERT_NE(help, nullptr);
  std::string text;
  char buffer[512];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, help)) > 0) text.append(buffer, n);
  EXPECT_EQ(::pclose(help), 0);
  for (const char* word : {"/L SCRIPT", "/F FUNCTION", "--version", "TELVOR_HOME", "COMSPEC", "TELVOR.CFG"})
    EXPECT_NE(text.find(word), std::string::npos) << word;
  FILE* version = ::popen((exe + " --version").c_str(), "r");
  ASSERT_NE(version, nullptr);
  text.clear();
  while ((n = std::fread(buffer, 1, sizeof buffer, version)) > 0) text.append(buffer, n);
  EXPECT_EQ(::pclose(version), 0);
  EXPECT_EQ(text, "telvor " TELVOR_VERSION "\n") << "the project's version";
}

TEST_F(TerminalE2E, AMissingOverlayFileEndsTheProgramWithAnOverlayError) {
  const std::string lonely = dir + "/bin";
  fs::create_directories(lonely);
  fs::copy_file(buildDir() + "/telvor", lonely + "/telvor");
  fs::permissions(lonely + "/telvor", fs::perms::owner_all);
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start(telvorCommand("", lonely + "/telvor")));
  EXPECT_EQ(exitCode(), "0\n");
  EXPECT_TRUE(tmux.waitFor("Overlay Error: -1")) << tmux.screen();
}

// The colours a text is drawn in on a screen captured with its escape
// sequences: the foreground and background the SGR sequences before it
// last set, as "fg/bg". Empty when the text is not there.
std::string coloursOf(const std::string& screen, const std::string& text) {
  const std::size_t at = screen.find(text);
  if (at == std::string::npos) return {};
  std::string fg = "default", bg = "default";
  for (std::size_t i = 0; i + 1 < at; ++i) {
    if (screen[i] != '\x1b' || screen[i + 1] != '[') continue;
    std::size_t end = i + 2;
    while (end < at && (screen[end] < 0x40 || screen[end] > 0x7E)) ++end;
    if (end >= at || screen[end] != 'm') continue;
    std::vector<std::string> params;
    std::istringstream list(screen.substr(i + 2, end - i - 2));
    for (std::string p; std::getline(list, p, ';');) params.push_back(p);
    if (params.empty()) params.push_back("0");
    for (std::size_t k = 0; k < params.size(); ++k) {
      const std::string& p = params[k];
      if (p.empty() || p == "0") {
        fg = bg = "default";
      } else if ((p == "38" || p == "48") && k + 1 < params.size()) {
        const std::size_t parts = params[k + 1] == "2" ? 4 : 2;
        std::string colour = p;
        for (std::size_t j = 1; j <= parts && k + j < params.size(); ++j) colour += ";" + params[k + j];
        (p == "38" ? fg : bg) = colour;
        k += parts;
      } else if (p == "39") {
        fg = "default";
      } else if (p == "49") {
        bg = "default";
      } else if ((p.size() == 2 && (p[0] == '3' || p[0] == '9')) || (p.size() == 3 && p.substr(0, 2) == "10")) {
        (p[0] == '1' ? bg : fg) = p;
      } else if (p.size() == 2 && p[0] == '4') {
        bg = p;
      }
    }
    i = end;
  }
  return fg + "/" + bg;
}

// The terminal window's 24 rows of a screen, with their escape sequences.
std::string windowRows(const std::string& screen) {
  std::istringstream lines(screen);
  std::string out;
  int n = 0;
  for (std::string line; n < 24 && std::getline(lines, line); ++n) out += line + "\n";
  return out;
}

TEST_F(TerminalE2E, TheScrollBackBringsBackLinesInTheirColoursAndFindsALongGoneOne) {
  LoopbackHost host;
  writeConfig("com1 = tcp:127.0.0.1:" + std::to_string(host.port()) + "\nscrollback_lines = 1000\n");
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start(telvorCommand("")));
  ASSERT_TRUE(host.waitConnected()) << tmux.screen();
  // 400 numbered lines in seven colours round; two hold a word to find.
  std::string lines;
  for (int n = 1; n <= 400; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", n);
    lines += "\x1b[0;3" + std::to_string(1 + n % 7) + "mLine " + number + (n == 37 || n == 120 ? " zebra" : "") + "\r\n";
  }
  host.send(lines);
  ASSERT_TRUE(tmux.waitFor("Line 400", std::chrono::seconds(30))) << tmux.screen();
  const std::string terminal = tmux.screenWithColours();

  // Alt-B: the viewer opens on the newest lines, numbered from the oldest.
  tmux.sendKeys("M-b");
  ASSERT_TRUE(tmux.waitFor(" 378,400 ")) << tmux.screen();
  EXPECT_NE(tmux.screen().find(" Scroll-back "), std::string::npos);
  // Sixteen times five lines back, across block loads.
  std::string pageUps;
  for (int i = 0; i < 16; ++i) pageUps += "PPage ";
  tmux.sendKeys(pageUps);
  ASSERT_TRUE(tmux.waitFor(" 298,320 ")) << tmux.screen();
  const std::string back = tmux.screenWithColours();
  ASSERT_FALSE(coloursOf(back, "Line 299").empty()) << back;
  EXPECT_EQ(coloursOf(back, "Line 299"), coloursOf(terminal, "Line 390")) << "as received: seven colours round";
  EXPECT_NE(coloursOf(back, "Line 299"), coloursOf(back, "Line 300"));

  // Alt-Z finds a line that left the screen long ago, in any case.
  tmux.sendKeys("M-z");
  ASSERT_TRUE(tmux.waitFor("Find (any case, n: next):")) << tmux.screen();
  tmux.sendLiteral("ZEBRA");
  tmux.sendKeys("Enter");
  ASSERT_TRUE(tmux.waitFor("  37,59  ")) << tmux.screen();
  EXPECT_EQ(tmux.screen().substr(0, 14), "Line 037 zebra");
  const std::string found = tmux.screenWithColours();
  EXPECT_NE(coloursOf(found, "zebra"), coloursOf(found, "Line 037")) << "the hit is marked";
  tmux.sendLiteral("n");
  ASSERT_TRUE(tmux.waitFor(" 120,142 ")) << tmux.screen();
  EXPECT_EQ(tmux.screen().substr(0, 14), "Line 120 zebra");
  tmux.sendKeys("M-z");
  ASSERT_TRUE(tmux.waitFor("Find (any case, n: next):")) << tmux.screen();
  tmux.sendKeys("BSpace BSpace BSpace BSpace BSpace");
  tmux.sendLiteral("quagga");
  tmux.sendKeys("Enter");
  EXPECT_TRUE(tmux.waitFor("Not found")) << tmux.screen();

  // Esc: the terminal's screen as it was, colours and all.
  tmux.sendKeys("Escape");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (windowRows(tmux.screenWithColours()) != windowRows(terminal) && std::chrono::steady_clock::now() < deadline)
    pauseFor(std::chrono::milliseconds(40));
  EXPECT_EQ(windowRows(tmux.screenWithColours()), windowRows(terminal));
  EXPECT_EQ(tmux.screen().find("Scroll-back"), std::string::npos);

  tmux.sendKeys("M-x");
  EXPECT_TRUE(tmux.waitFor("A call is up.")) << tmux.screen();
  tmux.sendLiteral("y");
  EXPECT_EQ(exitCode(), "0\n");
}

}  // namespace
