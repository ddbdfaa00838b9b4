// The host terminal on a real pseudo-terminal: a child process runs the
// platform with the pty as its controlling terminal, the test plays the
// terminal emulator on the master side (a libvterm model) and checks what
// the user would see, and that the terminal's mode is the same after the
// program ends, whichever way it ends.
#include "platform/terminal/host_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include "platform/dos/clock.h"
#include "platform/dos/console.h"
#include "platform/dos/exit_chain.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/program_exec.h"
#include "platform/dos/wait.h"
#include "platform/pc/text_page.h"
#include "tests/platform/renderer_vterm_model.h"

using namespace platform;

namespace {

constexpr int kTimeoutMs = 5000;
constexpr char kLeave[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";

// A pipe the child reports on, so its reports do not mix with the screen.
int reportFd = -1;
void report(const std::string& text) {
  [[maybe_unused]] const ssize_t n = write(reportFd, text.data(), text.size());
}

void writeGreeting() {
  const char* text = "HELLO";
  for (int i = 0; text[i]; ++i) {
    pokePage(static_cast<std::size_t>(i) * 2, static_cast<std::uint8_t>(text[i]));
    pokePage(static_cast<std::size_t>(i) * 2 + 1, 0x1E);
  }
}

bool sameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

class HostTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    reports_ = fds[0];
    reportWrite_ = fds[1];
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
    close(reports_);
    close(reportWrite_);
  }

  // Runs body in a child process on the pty; the body ends the program.
  // With errorsOnPty, its stderr is the pty too, as in a real session. The
  // pty becomes its controlling terminal only when the test needs SIGWINCH:
  // a session leader's exit hangs the terminal up, which can cut off
  // output the test has not read yet.
  void start(const std::function<void()>& body, bool errorsOnPty = false, bool controlling = false) {
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      setsid();
      if (controlling) ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, STDIN_FILENO);
      dup2(slave_, STDOUT_FILENO);
      if (errorsOnPty) dup2(slave_, STDERR_FILENO);
      close(master_);
      close(reports_);
      reportFd = reportWrite_;
      setenv("TERM", "xterm-256color", 1);  // the model terminal's kind
      useRealClock();
      resetTextPage();
      resetKeyboard();
      body();
      _exit(99);
    }
    close(reportWrite_);
    reportWrite_ = -1;
  }

  // Reads the screen output until it contains needle (or time runs out).
  // With from, only output after that offset counts.
  bool screenUntil(const std::string& needle, std::size_t from = 0) { return readUntil(master_, screen_, needle, from); }
  bool reportsUntil(const std::string& needle) { return readUntil(reports_, reportText_, needle, 0); }

  bool readUntil(int fd, std::string& into, const std::string& needle, std::size_t from) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (into.find(needle, from) == std::string::npos) {
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      if (left <= 0) return false;
      pollfd p[2] = {{fd, POLLIN, 0}, {fd == master_ ? reports_ : master_, POLLIN, 0}};
      if (poll(p, 2, left) <= 0) continue;
      for (const pollfd& q : p) {
        if (!(q.revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        const ssize_t n = read(q.fd, buffer, sizeof buffer);
        if (n <= 0) {
          if (q.fd == fd) return into.find(needle, from) != std::string::npos;
          continue;
        }
        (q.fd == master_ ? screen_ : reportText_).append(buffer, static_cast<std::size_t>(n));
      }
    }
    return true;
  }

  // Waits for the child to end, draining its output; the wait status.
  int finish() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        ADD_FAILURE() << "the program did not end";
        return -1;
      }
      pollfd p[2] = {{master_, POLLIN, 0}, {reports_, POLLIN, 0}};
      if (poll(p, 2, 20) > 0) {
        char buffer[4096];
        if (p[0].revents & POLLIN) {
          const ssize_t n = read(master_, buffer, sizeof buffer);
          if (n > 0) screen_.append(buffer, static_cast<std::size_t>(n));
        }
        if (p[1].revents & POLLIN) {
          const ssize_t n = read(reports_, buffer, sizeof buffer);
          if (n > 0) reportText_.append(buffer, static_cast<std::size_t>(n));
        }
      }
    }
    pid_ = -1;
    // What is left in the pty and the pipe. The pty passes data on
    // asynchronously, so it counts as drained after 100 ms of quiet.
    for (int fd : {master_, reports_}) {
      pollfd p{fd, POLLIN, 0};
      char buffer[4096];
      while (poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        (fd == master_ ? screen_ : reportText_).append(buffer, static_cast<std::size_t>(n));
      }
    }
    return status;
  }

  void type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  void expectTerminalAsBefore() {
    termios after{};
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_TRUE(sameMode(before_, after)) << "the terminal's mode was not restored";
    VtermModel model;
    model.feed(screen_);
    EXPECT_FALSE(model.altScreen) << "still on the alternate screen";
    EXPECT_TRUE(model.cursorVisible);
    EXPECT_NE(model.rowText(0).substr(0, 5), "HELLO") << "the program's picture is left on the normal screen";
  }

  int master_ = -1, slave_ = -1, reports_ = -1, reportWrite_ = -1;
  pid_t pid_ = -1;
  termios before_{};
  std::string screen_, reportText_;
};

TEST_F(HostTerminalTest, ShowsThePageAndRestoresTheTerminalAtTheEnd) {
  start([] {
    writeGreeting();
    setCursorPosition(2, 10);
    if (!openHostTerminal()) _exit(98);
    renderNow();
    report("drawn");
    readBiosKey();
    programExit(3);
  });
  ASSERT_TRUE(reportsUntil("drawn"));
  ASSERT_TRUE(screenUntil("HELLO"));
  {
    VtermModel model;
    model.feed(screen_);
    EXPECT_TRUE(model.altScreen);
    EXPECT_EQ(model.rowText(0).substr(0, 6), "HELLO ");
    EXPECT_EQ(model.cursor().row, 2);
    EXPECT_EQ(model.cursor().col, 10);
  }
  type("x");
  const int status = finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  expectTerminalAsBefore();
}

TEST_F(HostTerminalTest, TypedKeysArriveAsBiosKeys) {
  start([] {
    if (!openHostTerminal()) _exit(98);
    report("ready");
    for (int i = 0; i < 4; ++i) {
      char text[8];
      std::snprintf(text, sizeof text, "%04X ", readBiosKey());
      report(text);
    }
    programExit(0);
  });
  ASSERT_TRUE(reportsUntil("ready"));
  type("\x1b[1;5H");
  type("\xC3\xA9");
  ASSERT_TRUE(reportsUntil("0082 "));
  type("\x1b");  // alone: Esc once the time-out has passed
  ASSERT_TRUE(reportsUntil("011B "));
  type("\x1bOP");
  const int status = finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(reportText_, "ready7700 0082 011B 3B00 ");
  expectTerminalAsBefore();
}

// A program run earlier may leave the terminal non-blocking. Frames far
// larger than the terminal's buffer must still arrive whole, not cut off
// wherever the buffer was full.
TEST_F(HostTerminalTest, NonBlockingTerminalStillGetsWholeFrames) {
  start([] {
    if (!openHostTerminal()) _exit(98);
    fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
    for (int frame = 0; frame < 6; ++frame) {
      for (int i = 0; i < kPageColumns * kPageRows; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * 2;
        pokePage(at, static_cast<std::uint8_t>('A' + (i + frame) % 26));
        pokePage(at + 1, static_cast<std::uint8_t>((i * 7 + frame) & 0x7F));  // a new colour every cell
      }
      renderNow();
    }
    writeGreeting();
    renderNow();
    report("sent");
    while (readBiosKey() != 'q') {
    }
    programExit(0);
  });
  pollfd quiet{reports_, POLLIN, 0};
  poll(&quiet, 1, 300);  // let the output pile up unread first
  ASSERT_TRUE(reportsUntil("sent"));
  type("q");
  const int status = finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::size_t left = screen_.rfind(kLeave);
  ASSERT_NE(left, std::string::npos);
  VtermModel model;
  model.feed(screen_.substr(0, left));
  for (int row = 0; row < kPageRows; ++row) {
    std::string expected;
    for (int column = 0; column < kPageColumns; ++column)
      expected += static_cast<char>('A' + (row * kPageColumns + column + 5) % 26);
    if (row == 0) expected.replace(0, 5, "HELLO");
    EXPECT_EQ(model.rowText(row), expected) << "row " << row;
  }
}

TEST_F(HostTerminalTest, BellsBetweenTwoFramesRingOnce) {
  start([] {
    if (!openHostTerminal()) _exit(98);
    for (int i = 0; i < 500; ++i) consoleWrite(7);
    renderNow();
    writeGreeting();
    renderNow();  // a frame without bells rings none
    consoleWrite(7);
    renderNow();
    report("sent");
    while (readBiosKey() != 'q') {
    }
    programExit(0);
  });
  ASSERT_TRUE(reportsUntil("sent"));
  type("q");
  finish();
  EXPECT_EQ(std::count(screen_.begin(), screen_.end(), '\a'), 2);
}

TEST_F(HostTerminalTest, FastChangesAreShownAtAboutSixtyFramesASecond) {
  start([] {
    if (!openHostTerminal()) _exit(98);
    report("ready");
    // Half a second of changes as fast as the program can make them, with
    // the wait machinery serviced between them as the main loop does.
    const std::uint64_t end = monotonicMs() + 500;
    unsigned n = 0;
    while (monotonicMs() < end) {
      const std::string count = std::to_string(++n);
      for (std::size_t i = 0; i < count.size(); ++i) pokePage(i * 2, static_cast<std::uint8_t>(count[i]));
      pumpEvents();
    }
    report(" last " + std::to_string(n) + ".");
    // Idle: waiting for a key must show the last change and cost no CPU.
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    keyboardPushAt(monotonicMs() + 300, 'x');
    readBiosKey();
    getrusage(RUSAGE_SELF, &after);
    const long cpuUs = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) * 1000000L +
                       (after.ru_utime.tv_usec - before.ru_utime.tv_usec) +
                       (after.ru_stime.tv_sec - before.ru_stime.tv_sec) * 1000000L +
                       (after.ru_stime.tv_usec - before.ru_stime.tv_usec);
    report(" idle cpu " + std::to_string(cpuUs) + ".");
    programExit(0);
  });
  ASSERT_TRUE(reportsUntil("ready"));
  ASSERT_TRUE(reportsUntil("idle cpu"));
  const int status = finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  const std::size_t lastAt = reportText_.find(" last ") + 6;
  const std::string last = reportText_.substr(lastAt, reportText_.find('.', lastAt) - lastAt);
  ASSERT_GT(std::stoul(last), 1000u) << "the loop was too slow to test the frame rate";
  // A frame that changed cells hides the cursor first.
  std::size_t frames = 0;
  for (std::size_t at = screen_.find("\x1b[?25l"); at != std::string::npos; at = screen_.find("\x1b[?25l", at + 1))
    ++frames;
  EXPECT_GE(frames, 10u);
  EXPECT_LE(frames, 45u) << "half a second at about 60 frames a second";
  // The picture shown last, before the program ended, is the last change.
  const std::size_t leaving = screen_.rfind(kLeave);
  ASSERT_NE(leaving, std::string::npos);
  VtermModel model;
  model.feed(screen_.substr(0, leaving));
  EXPECT_EQ(model.rowText(0).substr(0, last.size()), last);
  const std::size_t cpuAt = reportText_.find("idle cpu ") + 9;
  EXPECT_LT(std::stol(reportText_.substr(cpuAt)), 30'000) << "microseconds of CPU in 300 ms of waiting";
}

TEST_F(HostTerminalTest, TerminationSignalsRunTheExitChain) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    TearDown();
    SetUp();
    screen_.clear();
    reportText_.clear();
    start([] {
      registerExitHandler([] { report("chain ran"); });
      writeGreeting();
      if (!openHostTerminal()) _exit(98);
      renderNow();
      report("ready");
      for (;;) readBiosKey();
    });
    ASSERT_TRUE(reportsUntil("ready"));
    ASSERT_TRUE(screenUntil("HELLO"));
    kill(pid_, sig);
    const int status = finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    EXPECT_NE(reportText_.find("chain ran"), std::string::npos);
    expectTerminalAsBefore();
  }
}

TEST_F(HostTerminalTest, StoppingGivesTheTerminalBackAndContinuingTakesItAgain) {
  start([] {
    writeGreeting();
    if (!openHostTerminal()) _exit(98);
    renderNow();
    report("ready");
    while (readBiosKey() != 'q') {
    }
    programExit(0);
  });
  ASSERT_TRUE(reportsUntil("ready"));
  ASSERT_TRUE(screenUntil("HELLO"));
  ASSERT_EQ(kill(pid_, SIGTSTP), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid_, &status, WUNTRACED), pid_);
  ASSERT_TRUE(WIFSTOPPED(status));
  ASSERT_TRUE(screenUntil(kLeave));
  termios whileStopped{};
  ASSERT_EQ(tcgetattr(slave_, &whileStopped), 0);
  EXPECT_TRUE(sameMode(before_, whileStopped)) << "a stopped program must leave the terminal usable";

  const std::size_t stoppedAt = screen_.size();
  ASSERT_EQ(kill(pid_, SIGCONT), 0);
  ASSERT_TRUE(screenUntil("\x1b[?1049h", stoppedAt));
  ASSERT_TRUE(screenUntil("HELLO", stoppedAt));  // drawn again in full
  termios running{};
  ASSERT_EQ(tcgetattr(slave_, &running), 0);
  EXPECT_FALSE(running.c_lflag & ICANON);
  type("q");
  status = finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  expectTerminalAsBefore();
}

TEST_F(HostTerminalTest, TerminalGoingAwayEndsTheProgramThroughTheExitChain) {
  start([] {
    registerExitHandler([] { report("chain ran"); });
    if (!openHostTerminal()) _exit(98);
    report("ready");
    for (;;) readBiosKey();
  });
  ASSERT_TRUE(reportsUntil("ready"));
  close(master_);  // the terminal emulator's window is closed
  master_ = -1;
  const int status = finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
  EXPECT_NE(reportText_.find("chain ran"), std::string::npos);
}

TEST_F(HostTerminalTest, InputThatIsNoLongerOpenEndsTheProgramToo) {
  start([] {
    registerExitHandler([] { report("chain ran"); });
    if (!openHostTerminal()) _exit(98);
    report("ready");
    close(STDIN_FILENO);
    for (;;) readBiosKey();
  });
  ASSERT_TRUE(reportsUntil("ready"));
  const int status = finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
  EXPECT_NE(reportText_.find("chain ran"), std::string::npos);
}

TEST_F(HostTerminalTest, CrashSignalsRestoreTheTerminalAndStillCrash) {
  for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL, SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ}) {
    SCOPED_TRACE(strsignal(sig));
    TearDown();
    SetUp();
    screen_.clear();
    reportText_.clear();
    start(
        [sig] {
          writeGreeting();
          if (!openHostTerminal()) _exit(98);
          renderNow();
          report("ready");
          raise(sig);
        },
        true);
    ASSERT_TRUE(reportsUntil("ready"));
    const int status = finish();
    const std::size_t left = screen_.rfind(kLeave);
    ASSERT_NE(left, std::string::npos);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig);
    } else {
      // A sanitizer had its handler there before: it still reports the
      // crash, after the terminal is back, and ends the program itself.
#ifdef __SANITIZE_ADDRESS__
      EXPECT_NE(screen_.find("AddressSanitizer", left), std::string::npos) << status;
#else
      ADD_FAILURE() << "ended by exit " << status << " instead of the signal";
#endif
    }
    expectTerminalAsBefore();
  }
}

// Deep enough to run out of stack; the frame's array keeps the compiler
// from turning the recursion into a loop.
volatile int recursionLimit = 1 << 30;
[[gnu::noinline]] int recurseForever(int depth) {
  volatile char frame[512];
  frame[depth % sizeof frame] = static_cast<char>(depth);
  if (depth >= recursionLimit) return frame[0];
  return recurseForever(depth + 1) + frame[0];
}

TEST_F(HostTerminalTest, StackOverflowStillRestoresTheTerminal) {
  start(
      [] {
        writeGreeting();
        if (!openHostTerminal()) _exit(98);
        renderNow();
        report("ready");
        report(std::to_string(recurseForever(0)));
      },
      true);
  ASSERT_TRUE(reportsUntil("ready"));
  const int status = finish();
  ASSERT_NE(screen_.rfind(kLeave), std::string::npos) << "the crash handler found no stack to run on";
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 99) << "did not crash";
  expectTerminalAsBefore();
}

TEST_F(HostTerminalTest, RuntimeErrorReportIsShownOnTheRestoredTerminal) {
  start(
      [] {
        writeGreeting();
        if (!openHostTerminal()) _exit(98);
        renderNow();
        std::fputs("a diagnostic\n", stderr);
        runtimeError(101, "0001:02A3");
      },
      true);
  const int status = finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 101);
  const std::size_t left = screen_.rfind(kLeave);
  ASSERT_NE(left, std::string::npos);
  // Nothing of it reached the picture; all of it follows the restore.
  EXPECT_EQ(screen_.find("a diagnostic"), screen_.find("a diagnostic", left));
  EXPECT_NE(screen_.find("Runtime error 101 at 0001:02A3", left), std::string::npos) << screen_.substr(left);
  expectTerminalAsBefore();
  VtermModel model;
  model.feed(screen_);
  EXPECT_EQ(model.rowText(0).substr(0, 12), "a diagnostic");
}

TEST_F(HostTerminalTest, CrashReportsWrittenToStderrAreShownToo) {
  start(
      [] {
        if (!openHostTerminal()) _exit(98);
        renderNow();
        std::fputs("about to fail\n", stderr);
        raise(SIGSEGV);
      },
      true);
  const int status = finish();
  EXPECT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) != 0) << status;
  const std::size_t left = screen_.rfind(kLeave);
  ASSERT_NE(left, std::string::npos);
  EXPECT_NE(screen_.find("about to fail", left), std::string::npos);
  EXPECT_EQ(screen_.find("about to fail"), screen_.find("about to fail", left));
}

TEST_F(HostTerminalTest, SanitizerReportIsShownOnTheRestoredTerminal) {
#ifndef __SANITIZE_ADDRESS__
  // A choice of the build, not something missing from the machine.
  GTEST_SKIP() << "built without AddressSanitizer (tools/test builds with TELVOR_SANITIZE=ON)";
#else
  start(
      [] {
        if (!openHostTerminal()) _exit(98);
        renderNow();
        volatile int* cell = new int(1);
        delete cell;
        *cell = 2;  // use after free: AddressSanitizer's, not UBSan's, to report
        _exit(97);
      },
      true);
  const int status = finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_NE(WEXITSTATUS(status), 97);
  const std::size_t left = screen_.rfind(kLeave);
  ASSERT_NE(left, std::string::npos);
  EXPECT_NE(screen_.find("AddressSanitizer", left), std::string::npos);
  expectTerminalAsBefore();
#endif
}

TEST_F(HostTerminalTest, ChildProgramGetsTheTerminalInItsNormalMode) {
  start([] {
    writeGreeting();
    if (!openHostTerminal()) _exit(98);
    renderNow();
    const ExecResult r = runCommand("stty -a | tr ' ;' '\\n\\n' | grep -qx icanon && echo CHILD-COOKED; exit 5");
    termios mode{};
    tcgetattr(STDIN_FILENO, &mode);
    report("status " + std::to_string(r.exitStatus) + ((mode.c_lflag & ICANON) ? " cooked" : " raw"));
    programExit(0);
  });
  ASSERT_TRUE(reportsUntil("status"));
  const int status = finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(reportText_, "status 5 raw");
  const std::size_t child = screen_.find("CHILD-COOKED");
  ASSERT_NE(child, std::string::npos);
  // Before the child the picture was left; after it, drawn again in full.
  EXPECT_NE(screen_.rfind(kLeave, child), std::string::npos);
  EXPECT_NE(screen_.find("HELLO", child), std::string::npos);
  expectTerminalAsBefore();
}

TEST_F(HostTerminalTest, ResizingBelow80By25ShowsTheNoticeAndGrowingRedraws) {
  start([] {
    writeGreeting();
    if (!openHostTerminal()) _exit(98);
    report("ready");
    while (readBiosKey() != 'q') {
    }
    programExit(0);
  }, false, true);
  ASSERT_TRUE(reportsUntil("ready"));
  ASSERT_TRUE(screenUntil("HELLO"));
  winsize small{};
  small.ws_col = 60;
  small.ws_row = 20;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &small), 0);
  ASSERT_TRUE(screenUntil("this one is 60x20"));
  const std::size_t noticeAt = screen_.size();
  winsize normal{};
  normal.ws_col = 100;
  normal.ws_row = 30;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &normal), 0);
  // The full redraw: the screen cleared, then the page.
  ASSERT_TRUE(screenUntil("\x1b[2J", noticeAt));
  EXPECT_TRUE(screenUntil("HELLO", screen_.find("\x1b[2J", noticeAt)));
  type("q");
  const int status = finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
