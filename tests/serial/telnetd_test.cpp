// A call through the virtual modem to Debian's inetutils telnetd, started
// by the test on a loopback port through socat, running a script of the
// test's instead of login: the options it asks for are answered (TTYPE
// gives TERM, NAWS the window size) and text goes both ways.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/clock.h"
#include "platform/line_port.h"
#include "serial/driver.h"
#include "tests/serial/loopback_host.h"
#include "tests/serial/serial_fixture.h"
#include "tests/support/needed_tools.h"

extern char** environ;

namespace {
std::string telnetdPath() {
  for (const char* p : {"/usr/sbin/telnetd", "/usr/sbin/in.telnetd"})
    if (access(p, X_OK) == 0) return p;
  return {};
}

struct Socat {
  pid_t pid = -1;
  ~Socat() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};
}  // namespace

class TelnetdTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    platform::useRealClock();
  }
};

TEST_F(TelnetdTest, CallsTelnetdAndTalksToItsProgram) {
  const std::string telnetd = telnetdPath();
  TELVOR_NEED(!telnetd.empty(), "inetutils-telnetd is not installed (tools/install-deps test)");
  TELVOR_NEED_PROGRAMS("socat");
  writeFile("host.sh",
            "#!/bin/sh\n"
            "printf 'term=%s size=%s\\n' \"$TERM\" \"$(stty size)\"\n"
            "read line\n"
            "echo \"you said: $line\"\n");
  std::filesystem::permissions(home + "/host.sh", std::filesystem::perms::owner_all);
  const std::uint16_t port = closedLoopbackPort();
  const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork";
  const std::string exec = "EXEC:" + telnetd + " -h -E " + home + "/host.sh,nofork";
  Socat socat;
  const char* argv[] = {"socat", listen.c_str(), exec.c_str(), nullptr};
  ASSERT_EQ(posix_spawnp(&socat.pid, "socat", nullptr, nullptr, const_cast<char**>(argv), environ), 0);

  platform::setLineTerminalRows(25);
  open("modem");
  sendString("ATE0\r");
  drain();
  std::string result;
  for (int attempt = 0; attempt < 100; ++attempt) {  // until socat listens
    sendString("ATDT127.0.0.1:" + std::to_string(port) + "\r");
    result.clear();
    while (result.find("CONNECT 38400\r\n") == std::string::npos && result.find("NO CARRIER\r\n") == std::string::npos) {
      const std::string part = readUntil("\r\n", 5000);
      if (part.empty()) break;
      result += part;
    }
    if (result.find("CONNECT") != std::string::npos) break;
    platform::delayMs(20);
  }
  ASSERT_EQ(result, "\r\nCONNECT 38400\r\n");
  const std::string greeting = readUntil("\r\n", 10'000);
  EXPECT_NE(greeting.find("term=ansi size=25 80\r\n"), std::string::npos) << greeting;
  sendString("hello there\r");
  const std::string answer = readUntil("you said: hello there\r\n", 10'000);
  EXPECT_NE(answer.find("you said: hello there\r\n"), std::string::npos) << answer;
  EXPECT_EQ(readUntil("NO CARRIER\r\n", 10'000).substr(0, 2), "\r\n") << "telnetd hangs up when its program ends";
  EXPECT_FALSE(carrierDetect());
}
