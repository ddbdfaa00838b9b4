// The direct, device and exec backends with real peers: carrier, DTR,
// settings reaching the device, lock files, failures that leave the port
// closed, and CTS holding the sender while the remote end is slow.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/dos/clock.h"
#include "platform/dos/wait.h"
#include "platform/line/line_port.h"
#include "platform/line/lock_file.h"
#include "platform/line/serial_device.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/uart_8250.h"
#include "serial/driver.h"
#include "serial/driver_config.h"
#include "serial/driver_state.h"
#include "tests/serial/loopback_host.h"
#include "tests/serial/serial_fixture.h"
#include "tests/support/needed_tools.h"

extern char** environ;

namespace {
struct Child {
  pid_t pid = -1;
  bool start(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0;
  }
  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  ~Child() { stop(); }
};

bool waitForPath(const std::string& path) {
  for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) platform::delayMs(10);
  return std::filesystem::exists(path);
}

// A pty pair made by socat: the port's device and the far end's.
struct PtyPair {
  Child socat;
  std::string near, far;
  bool make(const std::string& dir) {
    near = dir + "/ttyNear";
    far = dir + "/ttyFar";
    return socat.start({"socat", "pty,raw,echo=0,link=" + near, "pty,raw,echo=0,link=" + far}) && waitForPath(near) &&
           waitForPath(far);
  }
};

std::string readFd(int fd, const std::string& needle, int realMs) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  while (got.find(needle) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    platform::pumpEvents();  // our side writes as the line is serviced
    char buffer[256];
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) == 1) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    }
  }
  return got;
}
}  // namespace

class BackendTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    platform::useRealClock();
    platform::setLockDirectory(home);
  }
};

TEST_F(BackendTest, DirectTcpConnectsOnDtrAndHangsUpWhenItDrops) {
  LoopbackHost host;
  std::atomic<bool> closed{false};
  host.start([&](int fd) {
    sendAll(fd, "hi");
    closed = waitForClose(fd, 10'000);
  });
  open("tcp:127.0.0.1:" + std::to_string(host.port));
  EXPECT_EQ(readUntil("hi"), "hi");
  EXPECT_TRUE(carrierDetect());
  platform::setLineConnection(1, "tcp:127.0.0.1:" + std::to_string(host.port));
  EXPECT_TRUE(carrierDetect()) << "the same connection text again keeps the call";
  dropDtr();
  EXPECT_FALSE(carrierDetect());
  host.thread.join();
  EXPECT_TRUE(closed);
}

TEST_F(BackendTest, DirectTcpRefusedLeavesNoCarrierAndANotice) {
  const std::string port = std::to_string(closedLoopbackPort());
  open("tcp:127.0.0.1:" + port);
  ASSERT_TRUE(portOpen) << "the UART is there; only the call failed";
  sendString("typed while the call is made");
  readUntil("never", 300);
  EXPECT_FALSE(carrierDetect());
  EXPECT_EQ(platform::lastLineNotice(1), "cannot connect to 127.0.0.1:" + port + ": connection refused");
  EXPECT_TRUE(platform::inPort(0x3FE) & platform::uart_bits::msrCts) << "no call is being made: nothing holds the sender";
  const auto start = std::chrono::steady_clock::now();
  std::size_t refused = 0;
  for (int i = 0; i < 2000; ++i) refused += sendByte('x') ? 0 : 1;  // more than the transmit ring holds
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(refused, 0u);
  EXPECT_EQ(txCount, 0);
}

TEST_F(BackendTest, DirectLinesHoldWhatIsSentWhileTheConnectionIsMade) {
  struct Case {
    std::string scheme;
    std::string opening;  // what the remote end hears before the data
  };
  const std::string kTelnetOpening = bytes({255, 251, 0, 255, 253, 0, 255, 253, 3});  // WILL BINARY, DO BINARY, DO SGA
  for (const Case& c : {Case{"tcp:", ""}, Case{"telnet:", kTelnetOpening}}) {
    closePort();
    LoopbackHost host;
    std::string heard;
    std::atomic<bool> heardEarly{false};
    // The host stays on the line until we hang up. Were it to close on
    // hearing "early", the carrier could rise and fall again between two
    // looks at it: receiveEmpty() services the line as well as each wait.
    host.start([&](int fd) {
      heard = receiveUntil(fd, "early", 10'000);
      heardEarly = true;
      waitForClose(fd, 10'000, &heard);
    });
    open(c.scheme + "127.0.0.1:" + std::to_string(host.port));
    // DTR rose at open and started the connect; the line has not been
    // serviced since, so the call is not up yet.
    ASSERT_TRUE(portOpen);
    EXPECT_FALSE(platform::inPort(0x3FE) & platform::uart_bits::msrCts) << c.scheme << " CTS low until the call is up";
    sendString("early");
    EXPECT_FALSE(carrierDetect()) << c.scheme;
    ASSERT_TRUE(waitForCarrier(true)) << c.scheme;
    serviceUntil([&] { return heardEarly.load(); });
    dropDtr();  // hangs up, which ends the host's session
    host.thread.join();
    EXPECT_EQ(heard, c.opening + "early") << c.scheme << " nothing typed early was lost";
    EXPECT_EQ(txCount, 0) << c.scheme;
  }
}

TEST_F(BackendTest, TheEnvironmentNamesAConnectionUntilASetterDoes) {
  LoopbackHost host;
  host.start([&](int fd) { sendAll(fd, "from env"); receiveUntil(fd, "never", 1000); });
  setenv("TELVOR_COM1", ("tcp:127.0.0.1:" + std::to_string(host.port)).c_str(), 1);
  EXPECT_EQ(platform::lineConnection(1), "tcp:127.0.0.1:" + std::to_string(host.port));
  openPort(1);
  EXPECT_EQ(readUntil("from env", 5000), "from env");
  closePort();
  platform::setLineConnection(1, "none");
  unsetenv("TELVOR_COM1");
  openPort(1);
  EXPECT_FALSE(portOpen) << "the setter's text wins";
  EXPECT_EQ(platform::lineConnection(2), "modem") << "the default";
}

TEST_F(BackendTest, BadConnectionTextsLeaveThePortClosed) {
  for (const char* text : {"device:/nonexistent/ttyS0", "telnet:", "tcp:host:99999", "exec:", "serial:x", "none"}) {
    closePort();
    platform::resetLines();
    open(text);
    EXPECT_FALSE(portOpen) << text;
    if (std::string(text) != "none") {
      EXPECT_NE(platform::lastLineNotice(1), "") << text;
    }
  }
  open("device:/dev/null");
  EXPECT_FALSE(portOpen) << "not a serial device";
  EXPECT_NE(platform::lastLineNotice(1).find("not a serial device"), std::string::npos);
  TELVOR_NEED_PROGRAMS("socat");
  PtyPair pty;
  ASSERT_TRUE(pty.make(home));
  const std::string later = home + "/ttyLater";
  open("device:" + later);
  EXPECT_FALSE(portOpen) << "not there yet";
  std::filesystem::create_symlink(std::filesystem::read_symlink(pty.near), later);
  platform::setLineConnection(1, "device:" + later);  // the same text: tried again
  openPort(1);
  EXPECT_TRUE(portOpen) << "retried once the device appeared";
}

TEST_F(BackendTest, DeviceCarriesDataBothWaysAndTakesItsSettings) {
  TELVOR_NEED_PROGRAMS("socat");
  PtyPair pty;
  ASSERT_TRUE(pty.make(home));
  open("device:" + pty.near);
  ASSERT_TRUE(portOpen);
  EXPECT_TRUE(carrierDetect()) << "a pty has no modem lines: carrier present";
  const int far = ::open(pty.far.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(far, 0);
  sendString("to the far end");
  EXPECT_EQ(readFd(far, "end", 3000), "to the far end");
  ASSERT_EQ(write(far, "and back", 8), 8);
  EXPECT_EQ(readUntil("back", 3000), "and back");

  setLineParams(2400, 'E', 7, 2);
  const int near = ::open(pty.near.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(near, 0);
  termios t{};
  ASSERT_EQ(tcgetattr(near, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B2400));
  EXPECT_TRUE(t.c_cflag & CSTOPB);  // a pty keeps CS8 without parity whatever it is told
  close(near);
  close(far);

  pty.socat.stop();  // the far end goes away
  EXPECT_TRUE(waitForCarrier(false, 5000));
}

TEST_F(BackendTest, DeviceHoldsALockFileWhileOpen) {
  TELVOR_NEED_PROGRAMS("socat");
  PtyPair pty;
  ASSERT_TRUE(pty.make(home));
  const std::string lock = home + "/" + platform::lockFileName(pty.near);
  open("device:" + pty.near);
  ASSERT_TRUE(portOpen);
  ASSERT_TRUE(std::filesystem::exists(lock));
  char expected[16];
  std::snprintf(expected, sizeof expected, "%10ld\n", static_cast<long>(getpid()));
  EXPECT_EQ(readFile(platform::lockFileName(pty.near)), expected);
  closePort();
  EXPECT_TRUE(std::filesystem::exists(lock)) << "closePort keeps the line (and DTR) up";
  platform::setLineConnection(1, "modem");
  EXPECT_FALSE(std::filesystem::exists(lock)) << "dropping the connection releases the lock";
}

TEST_F(BackendTest, TwoPortsCannotShareOneDevice) {
  TELVOR_NEED_PROGRAMS("socat");
  PtyPair pty;
  ASSERT_TRUE(pty.make(home));
  const std::string lock = home + "/" + platform::lockFileName(pty.near);
  platform::setLineConnection(2, "device:" + pty.near);
  open("device:" + pty.near);
  ASSERT_TRUE(portOpen);
  closePort();  // COM1's line keeps the device, as it keeps a call
  useStandardPort(2);
  openPort(2);
  EXPECT_FALSE(portOpen) << "COM1's line has the device";
  EXPECT_NE(platform::lastLineNotice(2).find("in use by process " + std::to_string(getpid())), std::string::npos)
      << platform::lastLineNotice(2);
  EXPECT_TRUE(std::filesystem::exists(lock)) << "COM1's lock stays";
  platform::setLineConnection(1, "modem");
  EXPECT_FALSE(std::filesystem::exists(lock)) << "COM1 let the device go";
  platform::setLineConnection(2, "device:" + pty.near);  // the same text: tried again
  openPort(2);
  EXPECT_TRUE(portOpen);
  EXPECT_TRUE(std::filesystem::exists(lock));
}

TEST_F(BackendTest, LockFilesOfLiveAndDeadOwners) {
  TELVOR_NEED_PROGRAMS("socat");
  PtyPair pty;
  ASSERT_TRUE(pty.make(home));
  const std::string name = platform::lockFileName(pty.near);
  writeFile(name, "         1\n");  // init is alive
  open("device:" + pty.near);
  EXPECT_FALSE(portOpen);
  EXPECT_NE(platform::lastLineNotice(1).find("in use by process 1"), std::string::npos) << platform::lastLineNotice(1);

  Child gone;  // a process that has ended leaves a stale lock
  ASSERT_TRUE(gone.start({"true"}));
  const pid_t pid = gone.pid;
  waitpid(pid, nullptr, 0);
  gone.pid = -1;
  char text[16];
  std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(pid));
  writeFile(name, text);
  platform::setLineConnection(1, "device:" + pty.near);
  openPort(1);
  EXPECT_TRUE(portOpen) << "the stale lock was removed";
}

TEST(DeviceSettings, DivisorAndLcrToTermios) {
  struct Case {
    std::uint16_t divisor;
    std::uint8_t lcr;
    speed_t speed;
    tcflag_t flags;  // of CSIZE, CSTOPB, PARENB, PARODD, CMSPAR
  };
  const Case cases[] = {
      {384, 0x03, B300, CS8},
      {48, 0x1A, B2400, CS7 | PARENB},
      {12, 0x0A, B9600, CS7 | PARENB | PARODD},
      {3, 0x2B, B38400, CS8 | PARENB | PARODD | CMSPAR},  // mark
      {2, 0x3B, B57600, CS8 | PARENB | CMSPAR},           // space
      {1, 0x04, B115200, CS5 | CSTOPB},
      {5, 0x01, B19200, CS6},                             // 23040: the nearest standard speed
  };
  for (const Case& c : cases) {
    termios t{};
    t.c_cflag = CREAD | CLOCAL | PARENB | CSTOPB;
    platform::applyLineSettings(t, c.divisor, c.lcr);
    EXPECT_EQ(cfgetospeed(&t), c.speed) << c.divisor;
    EXPECT_EQ(t.c_cflag & (CSIZE | CSTOPB | PARENB | PARODD | CMSPAR), c.flags) << std::hex << int(c.lcr);
    EXPECT_TRUE(t.c_cflag & CLOCAL) << "other flags are kept";
  }
}

TEST(LockFileName, DevicePathsToHdbNames) {
  EXPECT_EQ(platform::lockFileName("/dev/ttyS0"), "LCK..ttyS0");
  EXPECT_EQ(platform::lockFileName("/dev/ttyUSB1"), "LCK..ttyUSB1");
  EXPECT_EQ(platform::lockFileName("/dev/pts/3"), "LCK..pts_3");
  EXPECT_EQ(platform::lockFileName("/tmp/x/tty"), "LCK..tmp_x_tty");
}

// The words of `stty -a` that the case looks for, each as a word of its own.
bool sttyShows(const std::string& report, const std::string& word) {
  std::string padded = " " + report + " ";
  for (char& c : padded)
    if (c == '\r' || c == '\n' || c == ';') c = ' ';
  return padded.find(' ' + word + ' ') != std::string::npos;
}

TEST_F(BackendTest, ExecGivesTheProgramATerminalOrARawLine) {
  struct Case {
    bool raw;
    std::string type;                // TERM as the terminal handed it
    std::vector<std::string> modes;  // words stty -a shows
    std::string typed;               // a line as the user types it (Enter sends CR)
    std::string heard;               // what comes back: the echo, then the program's answer
  };
  const Case cases[] = {
      {false, "ansi", {"icanon", "echo", "echoe", "isig", "icrnl", "ixon", "opost", "onlcr", "erase", "^H"},
       "hello\r", "hello\r\ngot:hello\r\n"},
      {false, "vt100", {"icanon", "echo"}, "a\x08x\r", "a\x08 \x08x\r\ngot:x\r\n"},
      {true, "dumb", {"-icanon", "-echo", "-isig", "-icrnl", "-ixon", "-opost"}, "hello\n", "got:hello\n"},
  };
  for (const Case& c : cases) {
    closePort();
    platform::resetLines();
    platform::setLineTerminalRows(30);
    platform::setLineTerminalType(c.type);
    platform::setLineExecRawTty(1, c.raw);
    open("exec:echo \"[$TERM $(stty size)]\"; stty -a; echo end; read line; echo \"got:$line\"");
    ASSERT_TRUE(portOpen);
    EXPECT_TRUE(carrierDetect());
    const std::string report = readUntil("end", 5000);
    EXPECT_NE(report.find("[" + c.type + " 30 80]"), std::string::npos) << report;
    for (const std::string& mode : c.modes) EXPECT_TRUE(sttyShows(report, mode)) << c.type << ": " << mode << "\n" << report;
    readUntil("\n", 5000);
    sendString(c.typed);
    std::string heard = readUntil("got:", 5000);
    heard += readUntil("\n", 5000);
    EXPECT_EQ(heard, c.heard) << c.type;
    EXPECT_TRUE(waitForCarrier(false, 5000)) << c.type << ": the program ended";
  }
}

TEST_F(BackendTest, ExecProgramSeesTheWindowChangeDuringTheCall) {
  platform::setLineTerminalRows(24);
  open("exec:stty size; read line; stty size");
  ASSERT_TRUE(portOpen);
  EXPECT_EQ(readUntil("\n", 5000), "24 80\r\n");
  platform::setLineTerminalRows(25);
  sendString("go\r");
  EXPECT_EQ(readUntil("25 80\r\n", 5000), "go\r\n25 80\r\n");
}

// A hang-up used to start the program again as soon as DTR came back, so
// that Alt-H on an exec: line seemed to do nothing: the line now stays down
// until it is connected again.
TEST_F(BackendTest, ExecHangsUpTheProgramWhenDtrDropsAndStaysDownUntilReconnected) {
  writeFile("mark", "");
  open("exec:trap 'echo hup > " + home + "/mark; exit' HUP; echo ready; sleep 1000 & wait");
  EXPECT_EQ(readUntil("ready\r\n", 5000), "ready\r\n");
  dropDtr();
  EXPECT_FALSE(carrierDetect());
  EXPECT_EQ(readFile("mark"), "hup\n");
  raiseDtr();
  EXPECT_EQ(readUntil("ready", 300), "") << "DTR up again does not start the program again";
  EXPECT_FALSE(carrierDetect());
  platform::reconnectLine(1);
  EXPECT_TRUE(carrierDetect()) << "connected again";
  EXPECT_EQ(readUntil("ready\r\n", 5000), "ready\r\n");
}

namespace {
// Gone: no such process, or a zombie, whose life is over and whose parent
// (init, once its own parent ended) has yet to collect it.
bool processGone(pid_t pid) {
  if (kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}
}  // namespace

// The line's program leaves processes behind that ignore SIGHUP, in its
// own process group and in another: however the line closes, none of them
// outlives it.
TEST_F(BackendTest, EveryProcessOfTheProgramsSessionEndsWithTheLine) {
  struct Case {
    const char* how;
    std::function<void()> close;
  };
  const Case ways[] = {
      {"hang-up", [] { dropDtr(); }},
      {"another connection", [] { platform::setLineConnection(1, "none"); }},
      {"the lines closed, as at the program's end", [] { platform::resetLines(); }},
      {"the program ended", [this] { EXPECT_TRUE(waitForCarrier(false, 5000)); }},
  };
  for (const Case& way : ways) {
    closePort();
    platform::resetLines();
    std::filesystem::remove(home + "/nohup.pid");
    std::filesystem::remove(home + "/job.pid");
    const bool programEnds = std::string(way.how) == "the program ended";
    // A "nohup" in the shell's group, and a job that job control (set -m)
    // put in a group of its own.
    open("exec:sh -c 'echo $$ > " + home + "/nohup.pid; exec nohup sleep 301 >/dev/null 2>&1' & "
         "sh -c 'set -m; (trap \"\" HUP; exec sleep 302) & echo $! > " + home + "/job.pid'; "
         "while [ ! -s " + home + "/nohup.pid ] || [ ! -s " + home + "/job.pid ]; do sleep 0.05; done; sleep 0.1; "
         "echo ready; " + (programEnds ? "exit 0" : "wait"));
    ASSERT_TRUE(portOpen) << way.how;
    EXPECT_NE(readUntil("ready", 5000).find("ready"), std::string::npos) << way.how;
    const pid_t nohupPid = static_cast<pid_t>(std::atol(readFile("nohup.pid").c_str()));
    const pid_t jobPid = static_cast<pid_t>(std::atol(readFile("job.pid").c_str()));
    ASSERT_GT(nohupPid, 0) << way.how;
    ASSERT_GT(jobPid, 0) << way.how;
    if (!programEnds) {
      EXPECT_FALSE(processGone(nohupPid)) << way.how << ": running before the line closes";
      EXPECT_FALSE(processGone(jobPid)) << way.how;
    }
    way.close();
    EXPECT_TRUE(processGone(nohupPid)) << way.how;
    EXPECT_TRUE(processGone(jobPid)) << way.how;
    kill(nohupPid, SIGKILL);  // should the case fail, nothing stays for the next one
    kill(jobPid, SIGKILL);
  }
}

// tcp: and telnet: lines likewise: not called again when DTR comes back
// after a hang-up, nor after the host ended the call, until reconnected.
TEST_F(BackendTest, DirectTcpStaysDownAfterACallUntilReconnected) {
  for (const bool hostEnds : {false, true}) {
    closePort();
    platform::resetLines();
    LoopbackHost host;
    std::atomic<int> calls{0};
    host.start([&](int fd) {
      ++calls;
      sendAll(fd, "one");
      if (!hostEnds) waitForClose(fd, 10'000);
      close(fd);
      pollfd p{host.listenFd, POLLIN, 0};
      if (poll(&p, 1, 10'000) != 1) return;
      const int second = accept(host.listenFd, nullptr, nullptr);
      if (second < 0) return;
      ++calls;
      sendAll(second, "two");
      waitForClose(second, 10'000);
      close(second);
    });
    open("tcp:127.0.0.1:" + std::to_string(host.port));
    EXPECT_EQ(readUntil("one"), "one") << hostEnds;
    if (hostEnds) {
      EXPECT_TRUE(waitForCarrier(false)) << "the host ended the call";
    } else {
      dropDtr();
      raiseDtr();
    }
    readUntil("never", 300);
    EXPECT_FALSE(carrierDetect()) << hostEnds;
    EXPECT_EQ(calls, 1) << hostEnds << ": not called again unasked";
    platform::reconnectLine(1);
    EXPECT_EQ(readUntil("two"), "two") << hostEnds;
    EXPECT_TRUE(carrierDetect()) << hostEnds;
    EXPECT_EQ(calls, 2) << hostEnds;
    dropDtr();
    host.thread.join();
  }
}

TEST_F(BackendTest, CtsHoldsTheSenderWhileTheRemoteIsSlow) {
  // The host does not read until told; the line's backlog of unsent output
  // grows past its mark, CTS drops and the driver holds what it is given.
  const std::string data = [] {
    std::string d(2 << 20, '\0');
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<char>(i * 7 + (i >> 11));
    return d;
  }();
  std::atomic<bool> readNow{false};
  std::string heard;
  LoopbackHost host;
  host.start([&](int fd) {
    for (int i = 0; i < 3000 && !readNow; ++i) poll(nullptr, 0, 10);
    heard = receiveBytes(fd, data.size(), 60'000);
  });
  open("tcp:127.0.0.1:" + std::to_string(host.port));
  ASSERT_TRUE(waitForCarrier(true));
  std::size_t sent = 0, refused = 0;
  bool ctsSeenLow = false;
  while (sent < data.size()) {
    refused += sendByte(static_cast<std::uint8_t>(data[sent++])) ? 0 : 1;
    if (!ctsSeenLow && !(platform::inPort(0x3FE) & platform::uart_bits::msrCts)) {
      ctsSeenLow = true;
      const std::uint16_t before = txCount;
      for (int i = 0; i < 100; ++i) refused += sendByte(static_cast<std::uint8_t>(data[sent++])) ? 0 : 1;
      EXPECT_EQ(txCount, before + 100) << "the driver holds what it is given while CTS is low";
      readNow = true;
    }
  }
  readNow = true;
  while (txCount > 0) platform::waitForEvents(50);
  // The line's backlog goes out as the host takes it. The host reads until it
  // has as much as was sent, however slowly a busy machine runs the two ends;
  // should bytes have been lost, hanging up ends its wait.
  serviceUntil([&] { return host.done.load(); }, 60'000);
  dropDtr();
  closePort();
  host.thread.join();
  EXPECT_TRUE(ctsSeenLow) << "CTS never dropped";
  EXPECT_EQ(refused, 0u);
  ASSERT_EQ(heard.size(), data.size());
  EXPECT_TRUE(heard == data);
}
