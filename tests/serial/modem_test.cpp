// The virtual modem through the driver: AT commands, dialling loopback
// hosts, the escape, DTR hang-up and answering calls.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include <atomic>

#include "platform/pc/io_bus.h"

#include "platform/dos/clock.h"
#include "platform/line/line_port.h"
#include "platform/line/line_socket.h"
#include "platform/line/modem_commands.h"
#include "platform/line/virtual_modem.h"
#include "serial/driver.h"
#include "tests/serial/loopback_host.h"
#include "tests/serial/serial_fixture.h"

namespace {
// The verbose form, framed by CR LF on both sides; numeric results are a code and a bare CR.
const std::string kOk = "\r\nOK\r\n";
const std::string kError = "\r\nERROR\r\n";
const std::string kNoCarrier = "\r\nNO CARRIER\r\n";
}  // namespace

// Opens COM1 on the virtual modem for each test. The base SetUp has to run first, since it resets
// the lines and would drop a connection made before it. command() sends a line and takes only what
// can be had without waiting, so it suits commands answered on the spot; results that depend on
// the network are collected with readUntil.
class ModemTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    open("modem");
  }
  // Types a command line; the modem answers at once.
  std::string command(const std::string& text) {
    sendString(text);
    return drain();
  }
};

TEST_F(ModemTest, CommandsAndTheirResults) {
  struct Case {
    const char* typed;
    std::string answer;  // after ATE0
  };
  // The order matters, as all cases run on one modem. The ATS0? and ATS12? answers come from the
  // values set two and three lines earlier, A/ repeats the line before it and acts without a
  // carriage return, and ATZ stands last because it turns the echo back on.
  const Case cases[] = {
      {"AT\r", kOk},
      {"at\r", kOk},
      {"aT  \r", kOk},
      {"ATQ0V1X4L2M1B0&K3&S0&W\r", kOk},
      {"ATS0=2S2=43S12=50\r", kOk},
      {"ATS0?\r", "\r\n002\r\n" + kOk},
      {"ATS12?\r", "\r\n050\r\n" + kOk},
      {"ATS99=1\r", kError},
      {"ATS7\r", kError},
      {"ATI\r", "\r\nTelvor virtual modem\r\n" + kOk},
      {"ATI3\r", "\r\nTelvor virtual modem: telnet and TCP calls\r\n" + kOk},
      {"ATY\r", kError},
      {"AT&Q\r", kError},
      {"AT&C2\r", kError},
      {"ATH\r", kOk},
      {"ATO\r", kNoCarrier},
      {"ATA\r", kNoCarrier},
      {"ATD\r", kError},
      {"ATDT5551234\r", "\r\nno such number: 5551234\r\n" + kNoCarrier},
      {"ATXX\x08\x08\r", kOk},  // backspace takes the letters back
      {"noise AT\r", kOk},
      {"A/", kOk},             // repeats the last line
      {"ATZ\r", kOk},
  };
  ASSERT_EQ(command("ATE0\r"), "ATE0\r" + kOk) << "echo until E0";
  for (const Case& c : cases) EXPECT_EQ(command(c.typed), c.answer) << c.typed;
  EXPECT_EQ(command("AT\r"), "AT\r" + kOk) << "ATZ brought the echo back";
}

TEST_F(ModemTest, NumericAndQuietResults) {
  command("ATE0V0\r");
  // Numeric results have no CR LF in front and no LF behind.
  EXPECT_EQ(command("AT\r"), "0\r");
  EXPECT_EQ(command("ATY\r"), "4\r");
  EXPECT_EQ(command("ATQ1\r"), "");
  EXPECT_EQ(command("ATY\r"), "") << "quiet: no result at all";
  command("AT&F\r");
  EXPECT_EQ(command("AT\r"), "AT\r" + kOk) << "factory settings: echo, verbose, results";
}

TEST_F(ModemTest, OverlongLineIsAnError) {
  command("ATE0\r");
  // No carriage return is sent with these 302 characters, so the modem has to hold or drop them
  // until the lone "\r" below. One ERROR is expected for the whole line, and the AT after it shows
  // that nothing of it is left over.
  sendString("AT" + std::string(200, 'L'));
  sendString(std::string(100, 'L'));
  EXPECT_EQ(command("\r"), kError);
  EXPECT_EQ(command("AT\r"), kOk);
}

TEST_F(ModemTest, ResultTextsVerboseAndNumeric) {
  using namespace platform;
  // The speed shows in both forms: verbose it is appended, numeric it selects the code, 10 for
  // 2400 and 12 for 9600. At 300 both fall back to the plain result, "CONNECT" or 1.
  EXPECT_EQ(resultText(resultConnect, true, 38400), "CONNECT 38400");
  EXPECT_EQ(resultText(resultConnect, true, 300), "CONNECT");
  EXPECT_EQ(resultText(resultConnect, false, 2400), "10");
  EXPECT_EQ(resultText(resultConnect, false, 9600), "12");
  EXPECT_EQ(resultText(resultConnect, false, 300), "1");
  EXPECT_EQ(resultText(resultBusy, true, 0), "BUSY");
  EXPECT_EQ(resultText(resultNoAnswer, false, 0), "8");
}

TEST_F(ModemTest, CommandLineReaderTakesBytesOneAtATime) {
  platform::CommandLineReader reader;
  std::string events;
  // Traced: "xx" is skipped, the doubled A still leads into AT, and the text kept is "D host:23"
  // without its prefix. "A/" then reports the last line at once, without waiting for the CR. In
  // "AT\x08Z" the backspace finds no text to remove and leaves the AT standing, so Z is still read
  // as a command.
  for (char c : std::string("xxAATD host:23\rA/AT\x08Z\r")) {
    const auto e = platform::readCommandByte(reader, static_cast<std::uint8_t>(c), 13, 8);
    if (e == platform::CommandEvent::line) events += "[" + reader.text + "]";
    if (e == platform::CommandEvent::repeat) events += "[/" + reader.last + "]";
  }
  EXPECT_EQ(events, "[D host:23][/D host:23][Z]");
}

TEST_F(ModemTest, DialsARawTcpHostAndSeesItHangUp) {
  LoopbackHost host;
  std::string heard;
  host.start([&](int fd) {
    sendAll(fd, "welcome\r\n");
    // Once "bye" has come the session returns and the host closes the socket, which is what brings
    // NO CARRIER below.
    heard = receiveUntil(fd, "bye");
  });
  command("ATE0\r");
  sendString("ATDTtcp:127.0.0.1:" + std::to_string(host.port) + "\r");
  // The comparison is exact, so the CONNECT line must come before the host's first byte and
  // nothing may stand between them.
  EXPECT_EQ(readUntil("welcome\r\n"), "\r\nCONNECT 38400\r\nwelcome\r\n");
  EXPECT_TRUE(carrierDetect());
  sendString("bye");
  EXPECT_EQ(readUntil(kNoCarrier), kNoCarrier) << "the host closed the call";
  EXPECT_FALSE(carrierDetect());
  EXPECT_EQ(heard, "bye");
}

TEST_F(ModemTest, DialStringForms) {
  struct Form {
    const char* before;
    const char* after;  // the port
  };
  // A trailing ";" (on a Hayes modem: back to command mode once dialled)
  // is dropped here, and the call goes online as any other.
  for (const Form& form : {Form{"ATDtcp:127.0.0.1:", ""}, Form{"ATDTtcp:127.0.0.1:", ""},
                           Form{"ATDP tcp:127.0.0.1:", ""}, Form{"ATD TCP:127.0.0.1:", ""},
                           Form{"ATDTtcp:127.0.0.1:", ";"}}) {
    LoopbackHost host;
    // "never" is not sent, so this read merely holds the call open for 300 ms. The close after it
    // returns the modem to command mode for the next form.
    host.start([&](int fd) { sendAll(fd, "up"); receiveUntil(fd, "never", 300); });
    command("ATE0\r");
    sendString(form.before + std::to_string(host.port) + form.after + "\r");
    EXPECT_EQ(readUntil("up", 3000), "\r\nCONNECT 38400\r\nup") << form.before << form.after;
    EXPECT_EQ(readUntil(kNoCarrier, 3000), kNoCarrier) << form.before << form.after;
  }
}

TEST_F(ModemTest, OnlineCommandModeSeesTheRemoteHangUp) {
  LoopbackHost host;
  std::atomic<bool> leave{false};
  host.start([&](int fd) {
    // Looks at the flag about every 10 ms while the call is quiet; 500 rounds cap the wait at
    // about 5 s should the test stop early.
    for (int i = 0; i < 500 && !leave; ++i) receiveUntil(fd, "never", 10);
  });
  // S12 counts fiftieths of a second, so 1 is a guard time of 20 ms and the 50 ms pauses around
  // "+++" are long enough.
  command("ATE0S12=1\r");
  sendString("ATDTtcp:127.0.0.1:" + std::to_string(host.port) + "\r");
  ASSERT_EQ(readUntil("CONNECT 38400\r\n"), "\r\nCONNECT 38400\r\n");
  idle(50);
  sendString("+++");
  idle(50);
  ASSERT_EQ(drain(), kOk);
  // Refused with ERROR; the call in progress must survive it, as the hang-up further down is still
  // to be seen.
  EXPECT_EQ(command("ATDT127.0.0.1:1\r"), kError) << "a call is up";
  leave = true;
  // After the join the host has closed its socket, so the modem can only learn of it while in
  // command mode.
  host.thread.join();
  EXPECT_EQ(readUntil(kNoCarrier, 3000), kNoCarrier);
  EXPECT_FALSE(carrierDetect());
}

TEST_F(ModemTest, NumbersFromThePhoneBook) {
  LoopbackHost host;
  host.start([&](int fd) { sendAll(fd, "from the book"); receiveUntil(fd, "never", 500); });
  // The book writes 555-1234 and the test dials (555) 1234, so the match must not depend on
  // punctuation or blanks. The comments and the empty line in front must not stop the search.
  writeFile("MODEM.PHN", "# the modem's numbers\n\n; another comment\n555-1234 = tcp:127.0.0.1:" +
                             std::to_string(host.port) + "\n");
  command("ATE0\r");
  sendString("ATDT (555) 1234\r");
  EXPECT_EQ(readUntil("book"), "\r\nCONNECT 38400\r\nfrom the book");
  command("ATH\r");
}

TEST_F(ModemTest, CommentLinesInThePhoneBookAreNotEntries) {
  // A comment line's key keeps its mark, so only a number dialled with the
  // mark in front could match it; dialled so, it must still not be used.
  LoopbackHost host;
  bool called = false;
  // Nobody should call, so the short accept limit is what ends the thread. The flag is read only
  // after the join.
  host.start([&](int) { called = true; }, 500);
  const std::string target = " = tcp:127.0.0.1:" + std::to_string(host.port) + "\n";
  // Three ways to comment out a line: a mark followed by a blank, an indented mark, and a mark
  // with "#".
  writeFile("MODEM.PHN", "; 555-1234" + target + "  ;555-2345" + target + "# 555-3456" + target);
  command("ATE0\r");
  for (const char* dialled : {"ATDT; 555-1234\r", "ATDT;555-2345\r", "ATDT#555-3456\r"}) {
    const std::string got = command(dialled);
    EXPECT_TRUE(got.ends_with(kNoCarrier)) << dialled << ": " << got;
  }
  host.thread.join();
  EXPECT_FALSE(called) << "a commented-out number was dialled";
}

TEST_F(ModemTest, AFailedDialSaysWhyBeforeNoCarrierAtOnce) {
  // Names are looked up on loopback only: any other name fails as an
  // unknown host would.
  const std::string closed = std::to_string(closedLoopbackPort());
  struct Case {
    std::string dialled, reason;
  };
  // The reasons also show how a target is taken apart: a name without a port is reported with 23,
  // and the ssh form leaves the user out of the message.
  const Case cases[] = {
      {"127.0.0.1:" + closed, "cannot connect to 127.0.0.1:" + closed + ": connection refused"},
      {"tcp:127.0.0.1:" + closed, "cannot connect to 127.0.0.1:" + closed + ": connection refused"},
      {"no-such-host.invalid", "cannot find no-such-host.invalid:23: no such host"},
      {"telnet:bbs.example.org:2323", "cannot find bbs.example.org:2323: no such host"},
      {"12345", "no such number: 12345"},
      {"ssh:guest@127.0.0.1:" + closed, "cannot connect to 127.0.0.1:" + closed + ": connection refused"},
  };
  struct Mode {
    const char* setting;
    bool verbose;
    std::string noCarrier;
  };
  // Only the verbose mode prints the reason. Numeric mode gives just the code 3 and quiet mode
  // nothing, yet the notice history must hold the reason in all three.
  for (const Mode& mode : {Mode{"ATE0V1\r", true, kNoCarrier}, Mode{"ATE0V0\r", false, "3\r"},
                           Mode{"ATE0V1Q1\r", false, ""}}) {
    command(mode.setting);
    for (const Case& c : cases) {
      const std::uint64_t before = platform::monotonicMs();
      sendString("ATDT" + c.dialled + "\r");
      // For 12345 in verbose mode this is "\r\nno such number: 12345\r\n" followed by "\r\nNO
      // CARRIER\r\n".
      const std::string expected = (mode.verbose ? "\r\n" + c.reason + "\r\n" : "") + mode.noCarrier;
      if (expected.empty()) {
        // There is no text to wait for in quiet mode, so the line is serviced for 300 ms, which
        // also gives the dial time to fail before the notice is checked.
        EXPECT_EQ(readUntil("never", 300), "") << mode.setting << c.dialled;
      } else {
        EXPECT_EQ(readUntil(expected, 5000), expected) << mode.setting << c.dialled;
        EXPECT_LT(platform::monotonicMs() - before, 2000u) << "at once: " << c.dialled;
      }
      EXPECT_EQ(platform::lastLineNotice(1), c.reason) << "the history has it in every mode";
      EXPECT_FALSE(carrierDetect());
    }
  }
}

TEST_F(ModemTest, NoAnswerWhenTheCallIsNeverTaken) {
  // A listener whose accept queue is full drops further handshakes, so a
  // call to it stays unanswered until S7 runs out.
  LoopbackHost host;
  // The thread gives up after 1 ms, but the listener stays open until the host is destroyed.
  host.start([](int) {}, 1);
  host.thread.join();  // nobody accepts from now on
  // A second listen() on the same socket shrinks its backlog, so that a few connections fill it.
  listen(host.listenFd, 0);
  std::vector<int> queued;
  for (int i = 0; i < 8; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(host.port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Non-blocking, so a handshake left unanswered does not stall the test; the result is ignored
    // because "in progress" is the usual outcome.
    connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    queued.push_back(fd);
  }
  // S7 is in seconds. After 1000 ms the modem must still be silent, and after 2100 ms in all the 2
  // s have run out.
  command("ATE0S7=2\r");
  sendString("ATDTtcp:127.0.0.1:" + std::to_string(host.port) + "\r");
  idle(1000);
  EXPECT_EQ(drain(), "") << "still calling";
  idle(1100);
  EXPECT_EQ(drain(), "\r\nNO ANSWER\r\n");
  // Closed only now: the queued connections have to keep the backlog full during the dial.
  for (int fd : queued) close(fd);
}

TEST_F(ModemTest, AKeyAbortsTheDial) {
  // The key comes before the line is next serviced, while the call is
  // still being made.
  command("ATE0\r");
  LoopbackHost host;
  host.start([](int) {}, 10);
  sendString("ATDTtcp:127.0.0.1:" + std::to_string(host.port) + "\r");
  sendString("x");  // before the connection completes
  const std::string got = readUntil(kNoCarrier, 3000);
  // readUntil also returns at its limit, so finding the text is what tells an aborted dial from a
  // timeout.
  EXPECT_NE(got.find(kNoCarrier), std::string::npos) << got;
  EXPECT_FALSE(carrierDetect());
}

TEST_F(ModemTest, EscapeNeedsTheGuardTimes) {
  LoopbackHost host;
  std::string heard;
  host.start([&](int fd) { heard = receiveUntil(fd, "after", 10'000); });
  command("ATE0S12=5\r");  // a guard time of 100 ms
  sendString("ATDTtcp:127.0.0.1:" + std::to_string(host.port) + "\r");
  ASSERT_EQ(readUntil("CONNECT 38400\r\n"), "\r\nCONNECT 38400\r\n");
  // The 200 ms that follow exceed the guard time, so only the missing silence in front can keep
  // this from being an escape.
  sendString("x+++");  // no silence before: data
  idle(200);
  EXPECT_EQ(drain(), "");
  idle(200);
  // Silence has now passed before it. The checks at 50 and 150 ms lie on either side of the 100 ms
  // wanted after it.
  sendString("+++");
  idle(50);
  EXPECT_EQ(drain(), "") << "not yet: the guard time after has not passed";
  idle(100);
  EXPECT_EQ(drain(), kOk) << "command mode with the call up";
  EXPECT_TRUE(carrierDetect());
  EXPECT_EQ(command("ATO\r"), "\r\nCONNECT 38400\r\n");
  sendString("after");
  EXPECT_EQ(readUntil(kNoCarrier), kNoCarrier);
  // "x+++", "+++" and "after" joined: six plus signs, and nothing of the ATO line typed in command
  // mode.
  EXPECT_EQ(heard, "x++++++after") << "the escape characters went out as data too";
}

TEST_F(ModemTest, DtrDropFollowsAmpersandD) {
  struct Case {
    const char* setting;
    std::string result;  // on the DTR drop
    bool hangsUp;
  };
  for (const Case& c : {Case{"AT&D2\r", kNoCarrier, true}, Case{"AT&D3\r", kNoCarrier, true},
                        Case{"AT&D1\r", kOk, false}, Case{"AT&D0\r", "", false}}) {
    LoopbackHost host;
    bool closed = false;
    // A hang-up ends this wait early, so 5000 ms is just a limit. Where the call should stay up,
    // the host watches for 300 ms and reports that it saw no close.
    host.start([&](int fd) { closed = waitForClose(fd, c.hangsUp ? 5000 : 300); });
    // Needed in each round, since the ATZ at the end of the last one restored the echo.
    command("ATE0\r");
    command(c.setting);
    sendString("ATDTtcp:127.0.0.1:" + std::to_string(host.port) + "\r");
    ASSERT_EQ(readUntil("CONNECT 38400\r\n"), "\r\nCONNECT 38400\r\n") << c.setting;
    dropDtr();
    EXPECT_EQ(drain(), c.result) << c.setting;
    EXPECT_EQ(carrierDetect(), !c.hangsUp) << c.setting;
    raiseDtr();
    // The host's thread writes the flag, so it is read only after the join.
    host.thread.join();
    EXPECT_EQ(closed, c.hangsUp) << c.setting;
    command("ATH\r");
    command("ATZ\r");
  }
}

TEST_F(ModemTest, CarrierDetectSettings) {
  command("ATE0\r");
  EXPECT_FALSE(carrierDetect()) << "&C1: no call, no DCD";
  command("AT&C0\r");
  EXPECT_TRUE(carrierDetect()) << "&C0: DCD always on";
}

TEST_F(ModemTest, AnswersAnIncomingCallAfterS0Rings) {
  const std::uint16_t port = closedLoopbackPort();
  platform::setModemListenPort(1, port);
  command("ATE0S0=2\r");
  // The kernel completes the handshake for a listening socket, so this blocking connect returns
  // although the modem, serviced on this same thread, has not accepted yet.
  const int caller = connectLoopback(port);
  ASSERT_GE(caller, 0);
  const std::string first = readUntil("RING\r\n", 3000);
  EXPECT_EQ(first, "\r\nRING\r\n");
  // The first ring alone must not answer with S0=2; one interval later the second ring comes, and
  // CONNECT right after it.
  idle(platform::kRingIntervalMs);
  EXPECT_EQ(readUntil("CONNECT 38400\r\n", 3000), "\r\nRING\r\n\r\nCONNECT 38400\r\n");
  EXPECT_TRUE(carrierDetect());
  sendString("hello caller");
  platform::pollLines();  // the modem writes to the socket as the line is serviced
  // Telnet negotiation may come before the text, so it is searched for, not compared whole. 255 is
  // telnet's IAC byte, which opens such a command.
  const std::string got = receiveUntil(caller, "hello caller", 3000);
  EXPECT_NE(got.find("hello caller"), std::string::npos);
  EXPECT_EQ(static_cast<std::uint8_t>(got[0]), 255) << "the answered call speaks telnet";
  ASSERT_TRUE(sendAll(caller, "hi"));
  EXPECT_EQ(readUntil("hi", 3000), "hi");
  close(caller);
  EXPECT_EQ(readUntil(kNoCarrier, 3000), kNoCarrier);
}

namespace {
// A blocking client connection to a numeric IPv4 address; -1 when refused.
int connectTo(const char* address, std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  inet_pton(AF_INET, address, &addr.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

// Calls come in on 127.0.0.1 unless an address is set, and then on that
// address alone; a name is never looked up for it.
TEST_F(ModemTest, TakesCallsOnTheAddressSet) {
  EXPECT_TRUE(platform::isNumericAddress("127.0.0.2"));
  EXPECT_TRUE(platform::isNumericAddress("::1"));
  // Short and hexadecimal forms, a port, a trailing blank and a scope suffix are refused along
  // with names: the whole text has to be a plain address.
  for (const char* bad : {"", "localhost", "127.0.0.1:23", "0x7f.1", "1.2.3.4 ", "::1%lo"})
    EXPECT_FALSE(platform::isNumericAddress(bad)) << bad;

  const std::uint16_t port = closedLoopbackPort();
  command("ATE0\r");
  platform::setModemListenAddress(1, "127.0.0.2");
  platform::setModemListenPort(1, port);
  // Gives the line time to be serviced with the new settings before they are tried.
  idle(10);
  EXPECT_LT(connectTo("127.0.0.1", port), 0) << "not on 127.0.0.1 once another address is set";
  const int caller = connectTo("127.0.0.2", port);
  ASSERT_GE(caller, 0);
  EXPECT_EQ(readUntil("RING\r\n", 3000), "\r\nRING\r\n");
  close(caller);
  // The caller left while it rang. A full interval and a drain clear what is left of that call, so
  // the next RING comparison starts from an empty buffer.
  idle(platform::kRingIntervalMs);
  drain();

  platform::setModemListenAddress(1, "");
  idle(10);
  EXPECT_LT(connectTo("127.0.0.2", port), 0) << "back on 127.0.0.1 alone";
  const int second = connectTo("127.0.0.1", port);
  ASSERT_GE(second, 0);
  EXPECT_EQ(readUntil("RING\r\n", 3000), "\r\nRING\r\n");
  close(second);

  platform::setModemListenAddress(1, "example.org");
  idle(10);
  // The name fails as an address without a lookup, and the failure is reported in the line's
  // notices, not to the terminal.
  EXPECT_NE(platform::lastLineNotice(1).find("cannot take calls on example.org:"), std::string::npos)
      << platform::lastLineNotice(1);
}

TEST_F(ModemTest, AtaAnswersARingingCall) {
  const std::uint16_t port = closedLoopbackPort();
  platform::setModemListenPort(1, port);
  command("ATE0\r");
  const int caller = connectLoopback(port);
  ASSERT_GE(caller, 0);
  EXPECT_EQ(readUntil("RING\r\n", 3000), "\r\nRING\r\n");
  // 0x3FE is COM1's modem status register, and bit 0x40 in it is the ring indicator.
  EXPECT_TRUE(platform::inPort(0x3FE) & 0x40) << "RI while it rings";
  // The refused dial must leave the incoming call alone, since ATA answers it next.
  EXPECT_EQ(command("ATDTtcp:127.0.0.1:1\r"), "\r\nBUSY\r\n") << "the line is ringing";
  EXPECT_EQ(command("ATA\r"), "\r\nCONNECT 38400\r\n");
  const int second = connectLoopback(port);
  ASSERT_GE(second, 0);
  bool closed = false;
  // Modem and test share this thread, so servicing has to alternate with short waits; one long
  // waitForClose would keep the modem from refusing the caller. 300 rounds of 10 ms give it about
  // 3 s.
  for (int i = 0; i < 300 && !closed; ++i) {
    platform::pollLines();  // the modem takes the call and refuses it
    closed = waitForClose(second, 10);
  }
  EXPECT_TRUE(closed) << "a second caller finds the line busy";
  close(second);
  close(caller);
  // The first call was still up until its own caller closed, so refusing the second did not end
  // it.
  EXPECT_EQ(readUntil(kNoCarrier, 3000), kNoCarrier);
}
