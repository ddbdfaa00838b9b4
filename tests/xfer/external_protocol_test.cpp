// External protocols on real lines with real programs: Debian's lrzsz and
// gkermit on our side, run by the transfer on the handed-over line, and on
// the remote end, run by the test on a loopback TCP connection or on the
// other side of a socat pty pair. After each transfer the line is the
// terminal's again, both ways.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ground/overlay_entries.h"
#include "ground/session.h"
#include "overlay/config/default_protocols.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/wait.h"
#include "platform/line/line_port.h"
#include "platform/line/line_socket.h"
#include "platform/pc/io_bus.h"
#include "serial/driver.h"
#include "tests/serial/loopback_host.h"
#include "tests/support/needed_tools.h"
#include "tests/xfer/xfer_fixture.h"
#include "ui/frames.h"
#include "ui/screen.h"
#include "xfer/transfer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A program of the remote end with fd as its standard input and output,
// in dir; its exit status, or -1 when it had to be ended at the limit.
int runPeer(int fd, const std::vector<std::string>& args, const std::string& dir, int limitMs = 30'000) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, 0);
  posix_spawn_file_actions_adddup2(&actions, fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string randomBytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string out(count, '\0');
  for (char& c : out) c = static_cast<char>(generator() & 0xFF);
  // Every byte value, the protocols' own control bytes among them.
  for (int b = 0; b < 256 && b < static_cast<int>(count); ++b) out[static_cast<std::size_t>(b)] = static_cast<char>(b);
  return out;
}

std::uint16_t uartDivisor() {
  const std::uint8_t lcr = platform::inPort(0x3FB);
  platform::outPort(0x3FB, lcr | 0x80);
  const auto value = static_cast<std::uint16_t>(platform::inPort(0x3F8) | platform::inPort(0x3F9) << 8);
  platform::outPort(0x3FB, lcr);
  return value;
}

class ExternalProtocolTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    platform::useRealClock();
    platform::setNameLookupGate(loopbackNamesOnly);
    platform::setLockDirectory(home);
    messageDelay = 200;  // a box on the real clock
    applyDefaultProtocols();
    fs::create_directories(home + "/DOWNLOAD");
    fs::create_directories(home + "/UPLOAD");
    fs::create_directories(home + "/peer");
    peerDir = home + "/peer";
  }
  void TearDown() override {
    closePort();
    platform::resetLines();
    platform::setNameLookupGate(nullptr);
    TransferTest::TearDown();
  }
  void openLine(const std::string& connection) {
    platform::setLineConnection(1, connection);
    openPort(1);
    setLineParams(terminalOptions.lineBaud, 'N', 8, 1);
  }
  bool waitForCarrier(int realMs = 10'000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(realMs);
    while (!carrierDetect()) {
      if (Clock::now() >= deadline) return false;
      platform::waitForEvents(20);
    }
    return true;
  }
  // Reads through the driver until the text came (bounded); all read.
  std::string readUntil(const std::string& needle, int realMs = 10'000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(realMs);
    std::string got;
    while (got.find(needle) == std::string::npos && Clock::now() < deadline) {
      if (!receiveEmpty()) got.push_back(static_cast<char>(readByte()));
      else platform::waitForEvents(20);
    }
    return got;
  }
  // Sends and services the line until the remote end's thread says it got
  // what it waited for (bounded).
  bool sendUntil(const std::string& text, const std::atomic<bool>& done, int realMs = 10'000) {
    sendString(text);
    const auto deadline = Clock::now() + std::chrono::milliseconds(realMs);
    while (!done) {
      if (Clock::now() >= deadline) return false;
      platform::waitForEvents(20);
    }
    return true;
  }
  std::string peerDir;
};

// The remote end of a TCP line: the program runs on the connection; when it
// has ended the host says so on the line and waits for the terminal's
// answer, which shows the line is the terminal's again both ways.
struct PeerHost {
  LoopbackHost host;
  std::atomic<int> status{-2};
  std::atomic<bool> answered{false};
  void start(std::vector<std::string> args, std::string dir) {
    host.start([this, args, dir](int fd) {
      status = runPeer(fd, args, dir);
      sendAll(fd, "after the transfer\r\n");
      answered = receiveUntil(fd, "ping", 20'000).find("ping") != std::string::npos;
    });
  }
};

TEST_F(ExternalProtocolTest, AYmodemDownloadOverATcpLineArrivesWholeAndTheLineComesBack) {
  TELVOR_NEED_PROGRAMS("sb", "rb");
  const std::string data = randomBytes(300'000, 1);
  writeFile("peer/data.bin", data);
  PeerHost peer;
  peer.start({"sb", "-k", "data.bin"}, peerDir);
  openLine("tcp:127.0.0.1:" + std::to_string(peer.host.port));
  ASSERT_TRUE(waitForCarrier());
  for (int row = 1; row <= 24; ++row) writeAt(std::string(80, '#'), row, 1, 0x1E);
  const std::string before = page();

  pressLater("e");  // E: YMODEM batch
  transferMenu(false);

  EXPECT_TRUE(readFile("DOWNLOAD/data.bin") == data) << "received " << readFile("DOWNLOAD/data.bin").size();
  EXPECT_NE(readUntil("after the transfer\r\n").find("after the transfer\r\n"), std::string::npos);
  EXPECT_TRUE(sendUntil("ping\r", peer.answered));
  EXPECT_EQ(peer.status, 0) << "sb ends well";
  EXPECT_TRUE(page().compare(0, 24 * 160, before, 0, 24 * 160) == 0) << "the terminal's screen comes back";
  EXPECT_TRUE(portOpen);
  EXPECT_EQ(uartDivisor(), 3);
  const auto notices = callsOf(ovl::sessionNotice);
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().text, "  Dled - ");
}

// A socat pty pair: our line is one side ("device:"), the remote end's
// program the other.
struct PtyPair {
  pid_t pid = -1;
  std::string a, b;
  bool start(const std::string& dir) {
    a = dir + "/ttyA";
    b = dir + "/ttyB";
    const std::string left = "pty,raw,echo=0,link=" + a, right = "pty,raw,echo=0,link=" + b;
    const char* argv[] = {"socat", left.c_str(), right.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int error = posix_spawnp(&pid, "socat", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return false;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!(fs::exists(a) && fs::exists(b))) {
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  ~PtyPair() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST_F(ExternalProtocolTest, AYmodemUploadOverAPtyPairArrivesWholeAndTheLineComesBack) {
  TELVOR_NEED_PROGRAMS("sb", "rb", "socat");
  PtyPair pair;
  ASSERT_TRUE(pair.start(home));
  const std::string data = randomBytes(200'000, 2);
  writeFile("UPLOAD/up load.bin", data);

  std::atomic<int> status{-2};
  std::atomic<bool> answered{false};
  std::thread remote([&] {
    // The far side is held open throughout, so that the pair stays up when
    // the receiver lets go of it. lrzsz's rb flushes a tty's input after
    // each ACK, which on a pty pair (no line time at all) can throw the
    // next block away; behind socat's socket it cannot.
    const int fd = open(pair.b.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    status = runPeer(nothing, {"socat", "FILE:" + pair.b + ",raw,echo=0", "EXEC:rb"}, peerDir);
    close(nothing);
    const std::string after = "after the transfer\r\n";
    if (write(fd, after.data(), after.size()) != static_cast<ssize_t>(after.size())) return;
    std::string got;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (got.find("ping") == std::string::npos && Clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      char buffer[256];
      if (poll(&p, 1, 100) == 1) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
      }
    }
    answered = got.find("ping") != std::string::npos;
    close(fd);
  });
  // The receiver is there before the sender starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  openLine("device:" + pair.a);
  uploadFileDir = "UPLOAD\\";
  runTransfer(true, 'E', "up load.bin");

  EXPECT_NE(readUntil("after the transfer\r\n", 30'000).find("after the transfer\r\n"), std::string::npos);
  EXPECT_TRUE(sendUntil("ping\r", answered, 20'000));
  remote.join();
  EXPECT_EQ(status, 0) << "rb (behind socat) ends well";
  EXPECT_TRUE(readFile("peer/up load.bin") == data) << "received " << readFile("peer/up load.bin").size();
  EXPECT_EQ(platform::dosCurrentDir(), home);
}

TEST_F(ExternalProtocolTest, WhateverTheProgramSetsOnADeviceTheSessionsSettingsComeBack) {
  TELVOR_NEED_PROGRAMS("socat", "stty");
  PtyPair pair;
  ASSERT_TRUE(pair.start(home));
  openLine("device:" + pair.a);
  const int probe = open(pair.a.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  termios t{};
  ASSERT_EQ(tcgetattr(probe, &t), 0);
  ASSERT_EQ(cfgetospeed(&t), B38400);

  // A pty keeps its character size and parity whatever it is told, so the
  // program changes what it can: the speed and the line discipline.
  setProtocol('H', "Meddler", "stty", "", "300 echo icanon > changed.txt", "", false, true);
  fs::create_directories(home + "/DOWNLOAD");
  runTransfer(false, 'H', "");
  EXPECT_TRUE(fs::exists(home + "/DOWNLOAD/changed.txt")) << "the program ran on the device";
  ASSERT_EQ(tcgetattr(probe, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B38400);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u) << "raw again";
  close(probe);

  // The line still reads without blocking and carries both ways.
  const int remote = open(pair.b.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(remote, 0);
  EXPECT_EQ(readUntil("never sent", 300), "");
  ASSERT_EQ(write(remote, "hello\r", 6), 6);
  EXPECT_NE(readUntil("hello\r").find("hello\r"), std::string::npos);
  sendString("back\r");
  std::string got;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (got.find("back\r") == std::string::npos && Clock::now() < deadline) {
    platform::waitForEvents(20);
    char buffer[64];
    pollfd p{remote, POLLIN, 0};
    if (poll(&p, 1, 0) == 1) {
      const ssize_t n = read(remote, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    }
  }
  EXPECT_NE(got.find("back\r"), std::string::npos);
  close(remote);
}

TEST_F(ExternalProtocolTest, ATelnetLineKeepsItsEscapingBothWaysWhileHandedOver) {
  TELVOR_NEED_PROGRAMS("head");
  std::atomic<bool> done{false};
  std::string fromProgram;
  LoopbackHost host;
  host.start([&](int fd) {
    // The program says when it reads; the host then sends 0xFF (as IAC
    // IAC), "a", "b", and gets 0xFF and "z" back, IAC doubled.
    if (receiveUntil(fd, "ready", 20'000).find("ready") == std::string::npos) return;
    sendAll(fd, "\xff\xff" "ab");
    fromProgram = receiveUntil(fd, "\xff\xff" "z", 20'000);
    done = true;
  });
  openLine("telnet:127.0.0.1:" + std::to_string(host.port));
  ASSERT_TRUE(waitForCarrier());
  setProtocol('H', "Bytes", "printf ready; head -c 3 > got.bin; printf '\\377z'", "", "", "", false, true);
  runTransfer(false, 'H', "");
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!done && Clock::now() < deadline) platform::waitForEvents(20);
  EXPECT_EQ(readFile("DOWNLOAD/got.bin"), "\xff" "ab");
  EXPECT_NE(fromProgram.find("\xff\xff" "z"), std::string::npos);
}

TEST_F(ExternalProtocolTest, WhatTheProgramDidNotReadIsTheTerminals) {
  TELVOR_NEED_PROGRAMS("dd");
  std::atomic<bool> sent{false};
  LoopbackHost host;
  host.start([&](int fd) {
    // Five bytes for the program, and the host's next line right behind
    // them, in one piece.
    if (receiveUntil(fd, "ready", 20'000).find("ready") == std::string::npos) return;
    sent = sendAll(fd, "12345the board's menu\r\n");
  });
  openLine("tcp:127.0.0.1:" + std::to_string(host.port));
  ASSERT_TRUE(waitForCarrier());
  setProtocol('H', "Five", "printf ready; dd bs=1 count=5 of=five.bin 2>/dev/null", "", "", "", false, true);
  runTransfer(false, 'H', "");
  EXPECT_TRUE(sent);
  EXPECT_EQ(readFile("DOWNLOAD/five.bin"), "12345");
  EXPECT_NE(readUntil("the board's menu\r\n").find("the board's menu\r\n"), std::string::npos);
}

TEST_F(ExternalProtocolTest, AKermitDownloadArrivesWhole) {
  TELVOR_NEED_PROGRAMS("gkermit");
  const std::string data = randomBytes(100'000, 3);
  writeFile("peer/kermit.bin", data);
  PeerHost peer;
  peer.start({"gkermit", "-X", "-i", "-s", "kermit.bin"}, peerDir);
  openLine("tcp:127.0.0.1:" + std::to_string(peer.host.port));
  ASSERT_TRUE(waitForCarrier());
  runTransfer(false, 'G', "");
  EXPECT_TRUE(readFile("DOWNLOAD/kermit.bin") == data) << "received " << readFile("DOWNLOAD/kermit.bin").size();
  EXPECT_NE(readUntil("after the transfer\r\n").find("after the transfer\r\n"), std::string::npos);
  EXPECT_TRUE(sendUntil("ping\r", peer.answered));
  EXPECT_EQ(peer.status, 0);
}

TEST_F(ExternalProtocolTest, AProgramThatCannotRunIsReportedAndTheLineIsTakenBack) {
  LoopbackHost host;
  std::atomic<bool> done{false};
  host.start([&](int fd) {
    done = receiveUntil(fd, "ping", 20'000).find("ping") != std::string::npos;
    sendAll(fd, "still here\r\n");
  });
  openLine("tcp:127.0.0.1:" + std::to_string(host.port));
  ASSERT_TRUE(waitForCarrier());
  setProtocol('H', "Missing", "no-such-protocol-driver", "", "-r", "", false, false);
  runTransfer(false, 'H', "");
  ASSERT_FALSE(boxesSeen().empty());
  EXPECT_EQ(boxesSeen()[0].first, "Cannot run the protocol");
  EXPECT_EQ(boxesSeen()[0].second, "no-such-protocol-driver");
  EXPECT_TRUE(sendUntil("ping\r", done));
  EXPECT_NE(readUntil("still here\r\n").find("still here\r\n"), std::string::npos);
}

}  // namespace
