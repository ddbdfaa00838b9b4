// A call through the virtual modem to Debian's inetutils telnetd, started
// by the test on a loopback port through socat, running a script of the
// test's instead of login: the options it asks for are answered (TTYPE
// gives TERM, NAWS the window size) and text goes both ways.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos/clock.h"
#include "platform/line/line_port.h"
#include "serial/driver.h"
#include "tests/serial/serial_fixture.h"
#include "tests/support/needed_tools.h"
#include "tests/support/socat_host.h"

using test_tools::Socat;
using test_tools::telnetdPath;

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
  // telnetd starts its program before it asks for the window size (NAWS),
  // so the program waits for the size, which comes with a SIGWINCH (the
  // short sleep only covers a signal that came before the wait began).
  // telnetd hangs up the moment its program ends, and what the program
  // wrote last is lost if telnetd had not read it from the pty by then. So
  // the program ends only on the caller's word, after its answer has
  // arrived; echo is off by then, so that word shows nowhere.
  writeFile("host.sh",
            "#!/bin/sh\n"
            "trap : WINCH\n"
            "n=0\n"
            "while [ \"$(stty size)\" = '0 0' ] && [ $n -lt 200 ]; do n=$((n+1)); sleep 0.1 & wait $!; done\n"
            "printf 'term=%s size=%s\\n' \"$TERM\" \"$(stty size)\"\n"
            "read line\n"
            "stty -echo\n"
            "echo \"you said: $line\"\n"
            "read bye\n");
  std::filesystem::permissions(home + "/host.sh", std::filesystem::perms::owner_all);
  Socat socat;
  ASSERT_TRUE(socat.start({"TCP-LISTEN:0,bind=127.0.0.1,reuseaddr,fork",
                           "EXEC:" + telnetd + " -h -E " + home + "/host.sh,nofork"}));
  const std::uint16_t port = socat.listeningPort(30'000);
  ASSERT_NE(port, 0) << "socat does not say where it listens";

  platform::setLineTerminalRows(25);
  open("modem");
  sendString("ATE0\r");
  drain();
  sendString("ATDT127.0.0.1:" + std::to_string(port) + "\r");
  std::string result;
  while (result.find("CONNECT 38400\r\n") == std::string::npos && result.find("NO CARRIER\r\n") == std::string::npos) {
    const std::string part = readUntil("\r\n", 10'000);
    if (part.empty()) break;
    result += part;
  }
  ASSERT_EQ(result, "\r\nCONNECT 38400\r\n");
  const std::string greeting = readUntil("\r\n", 10'000);
  EXPECT_NE(greeting.find("term=ansi size=25 80\r\n"), std::string::npos) << greeting;
  sendString("hello there\r");
  const std::string answer = readUntil("you said: hello there\r\n", 10'000);
  EXPECT_NE(answer.find("you said: hello there\r\n"), std::string::npos) << answer;
  sendString("bye\r");
  EXPECT_EQ(readUntil("NO CARRIER\r\n", 10'000).substr(0, 2), "\r\n") << "telnetd hangs up when its program ends";
  EXPECT_FALSE(carrierDetect());
}
