// Telnet on a direct "telnet:" line against scripted loopback hosts that
// speak raw bytes: the options offered and answered, NVT CR handling, IAC
// doubling, and hostile negotiation.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>

#include "platform/dos/clock.h"
#include "platform/line/line_port.h"
#include "serial/driver.h"
#include "tests/serial/loopback_host.h"
#include "tests/serial/serial_fixture.h"

namespace {
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr int BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;

// Counts matches that do not overlap, since the search resumes after the whole needle: "aa" is
// found once in "aaa". The needle must not be empty, or the position would never advance.
std::size_t count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size())) ++n;
  return n;
}

// The three offers in the order the line makes them. The first test compares the host's received
// bytes with this string exactly, so order matters as much as content. Most scripts wait for it
// before sending, which keeps the offers out of the replies they capture afterwards.
const std::string kOpening = bytes({IAC, WILL, BINARY}) + bytes({IAC, DO, BINARY}) + bytes({IAC, DO, SGA});
}  // namespace

using TelnetTest = LineTest;

TEST_F(TelnetTest, OffersAndAnswersTheOptions) {
  platform::setLineTerminalRows(255);  // a row count that must be doubled in NAWS
  LoopbackHost host;
  std::string opening, answers;
  host.start([&](int fd) {
    opening = receiveUntil(fd, kOpening, 5000);
    // Options 39 and 200 are ones the line must refuse, one asked for with DO and one offered with
    // WILL. WILL ECHO comes last so that its answer, DO ECHO, marks the end of the answers the
    // host waits for.
    sendAll(fd, bytes({IAC, DO, NAWS, IAC, DO, TTYPE, IAC, SB, TTYPE, 1, IAC, SE, IAC, DO, 39, IAC, WILL, 200,
                       IAC, WILL, ECHO}) +
                    "ready");
    answers = receiveUntil(fd, bytes({IAC, DO, ECHO}), 5000);
    receiveUntil(fd, "never", 300);
  });
  open("telnet:127.0.0.1:" + std::to_string(host.port));
  EXPECT_EQ(readUntil("ready"), "ready");
  // The host's thread writes the captured strings, so they may be read only after the join.
  host.thread.join();
  EXPECT_EQ(opening, kOpening);
  // Each answer must appear exactly once. The window size is two 16-bit numbers, high byte first:
  // 80 columns give 0, 80 and 255 rows give 0, 255. That last 255 equals IAC and is doubled, hence
  // 0, 80, 0, 255, 255.
  for (const std::string& answer :
       {bytes({IAC, WILL, NAWS}), bytes({IAC, SB, NAWS, 0, 80, 0, 255, 255, IAC, SE}), bytes({IAC, WILL, TTYPE}),
        bytes({IAC, SB, TTYPE, 0}) + "ANSI" + bytes({IAC, SE}), bytes({IAC, WONT, 39}), bytes({IAC, DONT, 200}),
        bytes({IAC, DO, ECHO})})
    EXPECT_EQ(count(answers, answer), 1u) << "answer " << testing::PrintToString(answer) << " in "
                                          << testing::PrintToString(answers);
  EXPECT_TRUE(carrierDetect());
}

TEST_F(TelnetTest, AHostThatAskedForTheWindowSizeHearsOfEachChange) {
  platform::setLineTerminalRows(24);
  LoopbackHost host;
  std::string first, second;
  host.start([&](int fd) {
    receiveUntil(fd, kOpening, 5000);
    sendAll(fd, bytes({IAC, DO, NAWS}) + "asked");
    first = receiveUntil(fd, bytes({IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE}), 5000);
    sendAll(fd, "resize");
    second = receiveUntil(fd, bytes({IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE}), 5000);
    sendAll(fd, "done");
  });
  open("telnet:127.0.0.1:" + std::to_string(host.port));
  EXPECT_EQ(readUntil("asked"), "asked");
  // The host sends "resize" only after its wait for the 24-row report, so reading it here keeps
  // the change to 25 rows from overtaking the first report.
  EXPECT_EQ(readUntil("resize"), "resize");
  platform::setLineTerminalRows(25);
  EXPECT_EQ(readUntil("done"), "done");
  host.thread.join();
  EXPECT_NE(first.find(bytes({IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE})), std::string::npos) << testing::PrintToString(first);
  EXPECT_NE(second.find(bytes({IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE})), std::string::npos) << testing::PrintToString(second);
}

TEST_F(TelnetTest, WithoutBinaryCrGoesOutAsCrNul) {
  LoopbackHost host;
  std::string heard;
  host.start([&](int fd) {
    receiveUntil(fd, kOpening, 5000);
    // Refuses binary in both directions, so NVT rules hold: CR NUL arrives as a lone CR, CR LF
    // stays as it is, and the doubled IAC becomes one 0xFF byte.
    sendAll(fd, bytes({IAC, DONT, BINARY, IAC, WONT, BINARY}) + "x\r" + bytes({0}) + "y" + bytes({IAC, IAC}) +
                    "z\r\nend");
    // The doubled 255 ends what the test sends, so stopping there captures the CR and its NUL as
    // well.
    heard = receiveUntil(fd, bytes({255, 255}), 5000);
  });
  open("telnet:127.0.0.1:" + std::to_string(host.port));
  EXPECT_EQ(readUntil("end"), "x\ry\xffz\r\nend");
  sendString("a\rb\xff");
  readUntil("never", 300);
  host.thread.join();
  EXPECT_NE(heard.find("a\r" + bytes({0}) + "b\xff\xff"), std::string::npos) << testing::PrintToString(heard);
}

TEST_F(TelnetTest, BinaryBothWaysPassesCrAndDoublesIac) {
  LoopbackHost host;
  std::string heard;
  host.start([&](int fd) {
    receiveUntil(fd, kOpening, 5000);
    sendAll(fd, bytes({IAC, DO, BINARY, IAC, WILL, BINARY}) + "x\r" + bytes({0}) + "y" + bytes({IAC, IAC}) + "end");
    heard = receiveUntil(fd, "b\xff\xff", 5000);
  });
  open("telnet:127.0.0.1:" + std::to_string(host.port));
  // With binary agreed, the NUL after the CR is data and is kept, while IAC is still doubled on
  // the wire. "end" is a separate literal because \xff would otherwise take the "e" as another hex
  // digit.
  EXPECT_EQ(readUntil("end"), "x\r" + bytes({0}) + "y\xff" + "end");
  sendString("a\rb\xff");
  readUntil("never", 300);
  host.thread.join();
  EXPECT_NE(heard.find("a\rb\xff\xff"), std::string::npos) << testing::PrintToString(heard);
  EXPECT_EQ(heard.find("a\r" + bytes({0})), std::string::npos);
}

TEST_F(TelnetTest, EndlessNegotiationIsAnsweredOnceEachAndNeverLoops) {
  constexpr int kRequests = 20'000;
  LoopbackHost host;
  std::string replies;
  host.start([&](int fd) {
    receiveUntil(fd, kOpening, 5000);
    std::string flood;
    // Nine bytes a round, 180,000 in all. The first two requests must be refused; WILL SGA only
    // confirms the DO SGA of the opening.
    for (int i = 0; i < kRequests; ++i) flood += bytes({IAC, WILL, 200, IAC, DO, 201, IAC, WILL, SGA});
    sendAll(fd, flood + "done");
    replies = receiveUntil(fd, "never", 1500);
  });
  open("telnet:127.0.0.1:" + std::to_string(host.port));
  EXPECT_EQ(readUntil("done", 20'000), "done");
  host.thread.join();
  // These are upper bounds: a refusal may be repeated for each request but never multiplied, and
  // replies not collected within the host's wait do not fail the test.
  EXPECT_LE(count(replies, bytes({IAC, DONT, 200})), static_cast<std::size_t>(kRequests));
  EXPECT_LE(count(replies, bytes({IAC, WONT, 201})), static_cast<std::size_t>(kRequests));
  EXPECT_LE(count(replies, bytes({IAC, DO, SGA})), 1u) << "an option already on is not answered again";
}

TEST_F(TelnetTest, HugeOrUnterminatedSubnegotiationNeverHangs) {
  LoopbackHost host;
  host.start([&](int fd) {
    receiveUntil(fd, kOpening, 5000);
    sendAll(fd, bytes({IAC, SB, TTYPE}) + std::string(1 << 20, 'x') + bytes({IAC, SE}) + "after");
    receiveUntil(fd, "never", 500);
    // No IAC SE follows, so the line is still inside the subnegotiation when the connection ends,
    // and the loss of carrier must be noticed even so.
    sendAll(fd, bytes({IAC, SB, NAWS}) + std::string(100'000, 'y'));  // and the host leaves
  });
  open("telnet:127.0.0.1:" + std::to_string(host.port));
  const std::string got = readUntil("after", 20'000);
  EXPECT_EQ(got.substr(got.size() - 5), "after");
  EXPECT_EQ(got, "after") << "nothing of the subnegotiation leaks into the data";
  EXPECT_TRUE(waitForCarrier(false, 20'000)) << "the host left in the middle of a subnegotiation";
}

TEST_F(TelnetTest, UnaskedCompressionIsNotStarted) {
  LoopbackHost host;
  host.start([&](int fd) {
    receiveUntil(fd, kOpening, 5000);
    // The host begins option 86 without offering it first. The text after SE is uncompressed, so
    // it reaches the reader intact only if no decompression was started.
    sendAll(fd, bytes({IAC, SB, 86, IAC, SE}) + "plain text");
    receiveUntil(fd, "never", 500);
  });
  open("telnet:127.0.0.1:" + std::to_string(host.port));
  EXPECT_EQ(readUntil("plain text", 3000), "plain text");
}

TEST_F(TelnetTest, BreakGoesOutAsTelnetBreak) {
  LoopbackHost host;
  std::string heard;
  // This host does not wait for the opening first. The offers land at the front of the captured
  // bytes, and the search for IAC 243 passes over them.
  host.start([&](int fd) { heard = receiveUntil(fd, bytes({IAC, 243}), 5000); });
  platform::useRealClock();
  open("telnet:127.0.0.1:" + std::to_string(host.port));
  ASSERT_TRUE(waitForCarrier(true));
  sendBreak();
  readUntil("never", 200);
  host.thread.join();
  EXPECT_NE(heard.find(bytes({IAC, 243})), std::string::npos);
}

TEST_F(TelnetTest, TheSynchAfterABreakLeavesNothingOnTheLine) {
  // A server answers BRK with a Synch: IAC DM, the DM (telnetd) or the IAC
  // (older servers) sent as TCP urgent data. Neither byte is data, and what
  // follows is.
  constexpr int DM = 242, BRK = 243;
  for (const bool urgentIac : {false, true}) {
    LoopbackHost host;
    host.start([&](int fd) {
      receiveUntil(fd, bytes({IAC, BRK}), 5000);
      sendAll(fd, "before");
      const unsigned char iac = IAC, dm = DM;
      // TCP urgent data marks a single byte, so IAC and DM go out in separate sends and just one
      // carries MSG_OOB. A receiver may get that byte outside the normal stream; the other, left
      // alone, could then pass for data or turn the "a" of "after" into a command.
      if (urgentIac) {
        send(fd, &iac, 1, MSG_OOB);
        send(fd, &dm, 1, 0);
      } else {
        send(fd, &iac, 1, 0);
        send(fd, &dm, 1, MSG_OOB);
      }
      sendAll(fd, "after");
      receiveUntil(fd, "never", 300);
    });
    platform::useRealClock();
    open("telnet:127.0.0.1:" + std::to_string(host.port));
    ASSERT_TRUE(waitForCarrier(true));
    sendBreak();
    EXPECT_EQ(readUntil("after", 5000), "beforeafter") << (urgentIac ? "urgent IAC" : "urgent DM");
    // A stray byte could also arrive late, so the line must stay silent for a further 200 ms.
    EXPECT_EQ(readUntil("never", 200), "");
    host.thread.join();
    closePort();  // the next case opens a call of its own
  }
}
