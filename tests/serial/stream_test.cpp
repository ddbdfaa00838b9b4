// 10 MB from a remote end through each backend, the UART model and the
// driver to a reader slower than the line, with RTS/CTS on: every byte
// arrives, in order, and the reader's pauses are carried by flow control.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/dos/clock.h"
#include "platform/dos/wait.h"
#include "platform/line/line_port.h"
#include "serial/driver.h"
#include "serial/driver_config.h"
#include "serial/driver_state.h"
#include "tests/serial/loopback_host.h"
#include "tests/serial/serial_fixture.h"
#include "tests/support/needed_tools.h"

extern char** environ;

namespace {
constexpr std::size_t kStreamBytes = 10 * 1024 * 1024;
constexpr int kTelnetIac = 255;

// Every byte value, flow bytes and IAC included, in an order that does not repeat.
std::string payload(std::size_t size) {
  std::string data(size, '\0');
  std::uint32_t x = 2463534242u;
  for (auto& c : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return data;
}

std::string telnetEscaped(const std::string& data) {
  std::string out;
  out.reserve(data.size() + data.size() / 128);
  for (char c : data) {
    out.push_back(c);
    if (static_cast<std::uint8_t>(c) == kTelnetIac) out.push_back(c);
  }
  return out;
}

// A child process of the test's, ended by its pid.
struct Child {
  pid_t pid = -1;
  bool start(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0;
  }
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

bool waitForPath(const std::string& path, int realMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    platform::delayMs(10);
  }
  return true;
}
}  // namespace

class StreamTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    platform::useRealClock();
    rtsCtsEnabled = true;
    rxRingSize = 6144;
  }

  // Reads like a slow main loop: a few bytes a pass, a pump between
  // passes, and every megabyte a pause in which nothing is read. Returns
  // what arrived; flowStops counts the passes that found RTS dropped.
  std::string slowRead(std::size_t size, int realLimitMs) {
    std::string got;
    got.reserve(size);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realLimitMs);
    std::size_t nextPause = 1 << 20;
    while (got.size() < size && std::chrono::steady_clock::now() < deadline) {
      if (receiveEmpty()) {
        platform::waitForEvents(50);
        continue;
      }
      if (rxCount >= rxHighMark) ++flowStops;
      for (int i = 0; i < 97 && got.size() < size && !receiveEmpty(); ++i) got.push_back(static_cast<char>(readByte()));
      if (got.size() >= nextPause) {
        nextPause += 1 << 20;
        platform::waitForEvents(20);  // a slow disk write, say
      }
      platform::pumpEvents();
    }
    return got;
  }

  void expectExact(const std::string& got, const std::string& sent) {
    ASSERT_EQ(got.size(), sent.size());
    const auto mismatch = std::mismatch(got.begin(), got.end(), sent.begin());
    EXPECT_TRUE(mismatch.first == got.end()) << "first difference at byte " << (mismatch.first - got.begin());
    EXPECT_GT(flowStops, 0) << "the reader never fell behind: flow control was not exercised";
  }

  int flowStops = 0;
};

TEST_F(StreamTest, TcpLine) {
  const std::string data = payload(kStreamBytes);
  LoopbackHost host;
  host.start([&](int fd) { sendAll(fd, data, 60'000); });
  open("tcp:127.0.0.1:" + std::to_string(host.port));
  expectExact(slowRead(data.size(), 60'000), data);
}

TEST_F(StreamTest, ModemCallWithTelnet) {
  const std::string data = payload(kStreamBytes);
  LoopbackHost host;
  host.start([&](int fd) {
    receiveUntil(fd, bytes({255, 253, 3}), 5000);        // the caller's opening offers
    sendAll(fd, bytes({255, 251, 0, 255, 253, 0}));       // WILL BINARY, DO BINARY
    sendAll(fd, telnetEscaped(data), 60'000);
  });
  open("modem");
  sendString("ATE0\r");
  drain();
  sendString("ATDT127.0.0.1:" + std::to_string(host.port) + "\r");
  const std::string connect = "\r\nCONNECT 38400\r\n";
  ASSERT_EQ(readUntil(connect), connect);
  expectExact(slowRead(data.size(), 60'000), data);
}

TEST_F(StreamTest, DeviceThroughAPty) {
  TELVOR_NEED_PROGRAMS("socat");
  const std::string data = payload(kStreamBytes);
  LoopbackHost host;
  host.start([&](int fd) { sendAll(fd, data, 60'000); });
  const std::string tty = home + "/ttyS9";
  Child socat;
  ASSERT_TRUE(socat.start({"socat", "pty,raw,echo=0,link=" + tty, "tcp:127.0.0.1:" + std::to_string(host.port)}));
  ASSERT_TRUE(waitForPath(tty, 5000)) << "socat made no pty";
  platform::setLockDirectory(home);
  open("device:" + tty);
  ASSERT_TRUE(portOpen);
  expectExact(slowRead(data.size(), 60'000), data);
}

TEST_F(StreamTest, ExecOnAPty) {
  const std::string data = payload(kStreamBytes);
  writeFile("payload.bin", data);
  // A program that sets no mode of its own sends binary data unchanged only
  // on a raw line: a terminal's would write each NL as CR NL.
  platform::setLineExecRawTty(1, true);
  open("exec:cat payload.bin");
  ASSERT_TRUE(portOpen);
  expectExact(slowRead(data.size(), 60'000), data);
}
