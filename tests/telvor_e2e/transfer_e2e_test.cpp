// Transfers in a real terminal: telvor in tmux on a loopback TCP line to a
// host that runs a protocol program on the connection. The default table
// of a new configuration is used as it comes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/needed_tools.h"
#include "tests/telvor_e2e/tmux_session.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string buildDir() {
  const char* dir = std::getenv("TELVOR_BUILD_DIR");
  return dir ? dir : ".";
}

// A file that is missing or cannot be opened reads as empty, so the tests can poll for a file that
// telvor has yet to create.
std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A host on 127.0.0.1 that runs a program with the first connection as its
// standard input and output; afterwards it writes a line of its own and
// keeps the connection until the test ends. The program is ended when the
// host goes.
class ProgramHost {
 public:
  // The port stays 0 in bind, so the system picks a free one and getsockname tells which. The
  // socket already listens when the constructor returns, so a client may connect before the thread
  // reaches accept4.
  ProgramHost(std::vector<std::string> args, std::string dir) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener_, 1);
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The thread starts last, once listener_ and port_ are set. It captures args and dir by value
    // because the constructor's parameters are gone while serve still runs.
    thread_ = std::thread([this, args, dir] { serve(args, dir); });
  }
  ~ProgramHost() {
    // Set before the join: serve looks at the flag between polls of 100 ms and leaves its loop.
    // The listener is closed only after the thread that uses it has ended.
    stop_ = true;
    if (pid_ > 0) kill(pid_, SIGKILL);
    thread_.join();
    close(listener_);
  }
  std::uint16_t port() const { return port_; }
  bool programEnded() const { return ended_; }

 private:
  void serve(const std::vector<std::string>& args, const std::string& dir) {
    pollfd p{listener_, POLLIN, 0};
    // The limit of 20 seconds lets the thread end, and the destructor's join return, when nobody
    // connects.
    if (poll(&p, 1, 20'000) != 1) return;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // posix_spawnp wants pointers to writable characters, so argv points into a copy of the
    // arguments. The copy must not change size while those pointers are in use.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on 0 and 1 stay open across exec, while fd itself is close-on-exec. The
    // program thus has the connection only as its standard input and output, and this thread keeps
    // its own descriptor for the line sent afterwards.
    posix_spawn_file_actions_adddup2(&actions, fd, 0);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The program starts in dir, so a bare name such as board.zip is found there.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
      pid_ = pid;
      int status = 0;
      waitpid(pid, &status, 0);
      // Set before the closing line is sent, so a test that has seen that line on the screen can
      // rely on programEnded(). It says that the program ended, not that it succeeded.
      ended_ = true;
    }
    posix_spawn_file_actions_destroy(&actions);
    const char back[] = "Welcome back to the board\r\n";
    // The size less one leaves out the terminating zero. MSG_NOSIGNAL makes a connection closed by
    // the other side an error here instead of a SIGPIPE that would end the test process.
    if (send(fd, back, sizeof back - 1, MSG_NOSIGNAL) < 0) {
      close(fd);
      return;
    }
    // Input is read and thrown away until the test ends or the other side closes, which recv
    // reports as 0.
    while (!stop_) {
      pollfd in{fd, POLLIN, 0};
      if (poll(&in, 1, 100) == 1) {
        char buffer[256];
        if (recv(fd, buffer, sizeof buffer, 0) <= 0) break;
      }
    }
    close(fd);
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false}, ended_{false};
  std::atomic<pid_t> pid_{-1};
};

class TransferE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    TELVOR_NEED_PROGRAMS("tmux");
    char pattern[] = "/tmp/telvor-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    home = dir + "/home";
    peer = dir + "/peer";
    fs::create_directories(home);
    fs::create_directories(peer);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
  std::string telvorCommand() const {
    // The sleep keeps the pane open after telvor ends, so a failing test can still show the last
    // screen.
    return "TELVOR_HOME=" + shellQuote(home) + " " + shellQuote(buildDir() + "/telvor") + "; sleep 60";
  }
  std::string dir, home, peer;
};

TEST_F(TransferE2E, PgDnReceivesAYmodemBatchAndTheTerminalComesBack) {
  TELVOR_NEED_PROGRAMS("sb", "rb");
  // The fixed seed gives the same bytes on each run. They are spread over the whole byte range, so
  // control codes occur in the data too.
  std::mt19937 generator(7);
  std::string data(150'000, '\0');
  for (char& c : data) c = static_cast<char>(generator() & 0xFF);
  std::ofstream(peer + "/board.zip", std::ios::binary) << data;
  // The host comes before the configuration, which needs the port that the system gave it.
  ProgramHost host({"sb", "-k", "board.zip"}, peer);
  std::ofstream(home + "/TELVOR.CFG") << "com1 = tcp:127.0.0.1:" << host.port() << "\n";

  TmuxSession tmux;
  ASSERT_TRUE(tmux.start(telvorCommand()));
  ASSERT_TRUE(tmux.waitFor("Manual Connection")) << tmux.screen();
  tmux.sendKeys("PgDn");
  ASSERT_TRUE(tmux.waitFor("E) YMODEM batch")) << tmux.screen();
  EXPECT_EQ(tmux.screen().find("K) Ascii upload"), std::string::npos) << "downloads have no K row";
  tmux.sendLiteral("e");

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Waits for the size alone; the bytes are compared once, below.
  while (readWhole(home + "/DOWNLOAD/board.zip").size() < data.size() && std::chrono::steady_clock::now() < deadline)
    pauseFor(std::chrono::milliseconds(100));
  // EXPECT_TRUE on the comparison keeps 150,000 binary bytes out of the failure message, where
  // EXPECT_EQ would print both strings.
  EXPECT_TRUE(readWhole(home + "/DOWNLOAD/board.zip") == data);
  EXPECT_TRUE(tmux.waitFor("Welcome back to the board", std::chrono::seconds(20))) << tmux.screen();
  EXPECT_TRUE(tmux.waitFor("Manual Connection")) << "the status line is back: " << tmux.screen();
  EXPECT_TRUE(host.programEnded());
  EXPECT_NE(readWhole(home + "/TELVOR.LOG").find("  Dled - "), std::string::npos);
}

TEST_F(TransferE2E, AHostThatStartsAZmodemSendStartsTheReceiverByItself) {
  TELVOR_NEED_PROGRAMS("sz");
  std::ofstream(peer + "/auto.bin", std::ios::binary) << std::string(2000, 'z');
  ProgramHost host({"sz", "auto.bin"}, peer);
  std::ofstream(home + "/TELVOR.CFG") << "com1 = tcp:127.0.0.1:" << host.port() << "\n";

  TmuxSession tmux;
  ASSERT_TRUE(tmux.start(telvorCommand()));
  // No key is pressed: the start header's line end starts entry A.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string log;
  // The end entry is what the loop waits for. log keeps the last text read, so after a timeout the
  // checks below show how far the transfer came.
  while (std::chrono::steady_clock::now() < deadline) {
    log = readWhole(home + "/TELVOR.LOG");
    if (log.find("End Auto-ZMODEM") != std::string::npos) break;
    pauseFor(std::chrono::milliseconds(100));
  }
  EXPECT_NE(log.find("  Start Auto-ZMODEM"), std::string::npos) << log;
  EXPECT_NE(log.find("  End Auto-ZMODEM"), std::string::npos) << log;
  EXPECT_TRUE(tmux.waitFor("Manual Connection")) << tmux.screen();
}

}  // namespace
