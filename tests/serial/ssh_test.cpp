// SSH calls against the test's own server (ssh_test_server.h): the logins
// that need no real account (password, keyboard-interactive, none), the
// pty and window the board sees, 8-bit data both ways, and hosts that
// misbehave, through the virtual modem and as a direct ssh: line.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "platform/dos/wait.h"
#include "platform/line/line_port.h"
#include "platform/line/ssh_session.h"
#include "serial/driver.h"
#include "tests/serial/loopback_host.h"
#include "tests/serial/ssh_fixture.h"
#include "tests/serial/ssh_test_server.h"

using platform::LineQuestionKind;

namespace {
const std::string kConnect = "\r\nCONNECT 38400\r\n";

std::string target(const SshTestServer& server, const std::string& user = "bob") {
  return "ssh:" + user + "@127.0.0.1:" + std::to_string(server.port());
}
}  // namespace

TEST(SshTarget, Parsing) {
  struct Case {
    const char* text;
    bool ok;
    const char* user;
    const char* host;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"bob@bbs.example.org", true, "bob", "bbs.example.org", 22},
      {"bob@bbs.example.org:2222", true, "bob", "bbs.example.org", 2222},
      {"bob@[::1]:2200", true, "bob", "::1", 2200},
      {"me@home.net@bbs.example.org", true, "me@home.net", "bbs.example.org", 22},
      {"bbs.example.org", false, "", "", 0},
      {"@bbs.example.org", false, "", "", 0},
      {"bob@", false, "", "", 0},
      {"bob@host:0", false, "", "", 0},
      {"bob@host:65536", false, "", "", 0},
      {"bob@host:22x", false, "", "", 0},
  };
  for (const Case& c : cases) {
    platform::SshTarget t;
    std::string error;
    EXPECT_EQ(platform::parseSshTarget(c.text, &t, &error), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(t.user, c.user) << c.text;
    EXPECT_EQ(t.host, c.host) << c.text;
    EXPECT_EQ(t.port, c.port) << c.text;
  }
}

class SshServerTest : public SshLineTest {
 protected:
  // The server's key is known, so that only the login is asked about.
  void trust(const SshTestServer& server) {
    std::ofstream(telvorHome + "/known_hosts") << server.knownHostsLine() << "\n";
  }
  void openModem() {
    open("modem");
    sendString("ATE0\r");
    drain();
  }
  bool serverSees(const SshTestServer& server, const std::function<bool(const SshTestServer::Seen&)>& what) {
    return serviceUntil([&] { return what(server.seen()); }, 10'000);
  }
};

// Each login a board may ask for, through the modem: the questions asked
// (kind and whether the answer is hidden), then the board.
TEST_F(SshServerTest, LoginsTheBoardTakes) {
  struct Case {
    const char* name;
    SshServerSetup setup;
    std::vector<Answer> answers;
    std::vector<std::pair<LineQuestionKind, bool>> questions;  // kind, hidden
  };
  SshServerSetup none;
  none.allowNone = true;
  SshServerSetup empty;
  empty.allowPassword = true;
  SshServerSetup password;
  password.allowPassword = true;
  password.password = "Open Sesame";
  SshServerSetup kbdint;
  kbdint.allowKbdint = true;
  kbdint.kbdintName = "Bob";
  kbdint.kbdintPin = "4711";
  const Case cases[] = {
      {"none", none, {}, {}},
      {"empty password", empty, {{""}}, {{LineQuestionKind::password, true}}},
      {"password, wrong once", password, {{"open sesame"}, {"Open Sesame"}},
       {{LineQuestionKind::password, true}, {LineQuestionKind::password, true}}},
      {"keyboard-interactive", kbdint, {{"Bob"}, {"4711"}},
       {{LineQuestionKind::prompt, false}, {LineQuestionKind::password, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SshTestServer server(c.setup);
    trust(server);
    answerWith(c.answers);
    openModem();
    ASSERT_EQ(dial(target(server)), kConnect);
    EXPECT_TRUE(carrierDetect());
    EXPECT_NE(readUntil("Welcome to the test board\r\n").find("Welcome to the test board\r\n"), std::string::npos);
    ASSERT_EQ(asked.size(), c.questions.size());
    for (std::size_t i = 0; i < asked.size(); ++i) {
      EXPECT_EQ(asked[i].kind, c.questions[i].first) << i;
      EXPECT_EQ(asked[i].hidden, c.questions[i].second) << i;
      EXPECT_EQ(asked[i].title, "bob@127.0.0.1:" + std::to_string(server.port()));
    }
    if (c.questions.size() == 2 && c.questions[1].first == LineQuestionKind::password &&
        c.questions[0].first == LineQuestionKind::password) {
      EXPECT_NE(asked[1].text.find("Wrong password"), std::string::npos) << asked[1].text;
    }
    if (!c.setup.kbdintName.empty()) {
      EXPECT_EQ(asked[0].text, "Name:");
      EXPECT_EQ(asked[1].text, "PIN:");
      EXPECT_EQ(server.seen().kbdintAnswers, (std::vector<std::string>{"Bob", "4711"}));
    }
    sendString("hello\r");
    EXPECT_NE(readUntil("you said: hello\r\n").find("you said: hello\r\n"), std::string::npos);
    // DTR drop hangs up (&D2): the server sees the client go.
    dropDtr();
    EXPECT_NE(readUntil("NO CARRIER\r\n").find("NO CARRIER"), std::string::npos);
    EXPECT_TRUE(serverSees(server, [](const auto& s) { return s.closedByClient == 1; }));
    raiseDtr();
    closePort();
    platform::resetLines();
  }
}

// The pty the board gets: TERM and 80 by the terminal's rows, and a
// change of rows during the call.
TEST_F(SshServerTest, PtyAndWindowSize) {
  SshServerSetup setup;
  setup.allowNone = true;
  SshTestServer server(setup);
  trust(server);
  platform::setLineTerminalType("avatar");
  platform::setLineTerminalRows(30);
  open(target(server));
  ASSERT_TRUE(waitForCarrier(true));
  EXPECT_EQ(server.seen().term, "avatar");
  EXPECT_EQ(server.seen().columns, 80);
  EXPECT_EQ(server.seen().rows, 30);
  platform::setLineTerminalRows(43);
  EXPECT_TRUE(serverSees(server, [](const auto& s) { return s.windowRows == std::vector<int>{43}; }))
      << server.seen().windowRows.size();
}

// Every byte value both ways, unchanged, and a burst larger than the
// line's queue with nothing lost.
TEST_F(SshServerTest, EightBitCleanBothWays) {
  SshServerSetup setup;
  setup.allowNone = true;
  setup.rawEcho = true;
  SshTestServer server(setup);
  trust(server);
  open(target(server));
  ASSERT_TRUE(waitForCarrier(true));
  std::string all;
  for (int round = 0; round < 300; ++round)
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string got;
  std::size_t sent = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (got.size() < all.size() && std::chrono::steady_clock::now() < deadline) {
    while (sent < all.size() && transmitHasRoom()) sendByte(static_cast<std::uint8_t>(all[sent++]));
    if (receiveEmpty()) platform::waitForEvents(20);
    while (!receiveEmpty()) got.push_back(static_cast<char>(readByte()));
  }
  ASSERT_EQ(got.size(), all.size());
  EXPECT_TRUE(got == all) << "the bytes came back changed";
}

TEST_F(SshServerTest, ThreeWrongPasswordsEndTheCall) {
  SshServerSetup setup;
  setup.allowPassword = true;
  setup.password = "right";
  SshTestServer server(setup);
  trust(server);
  answerWith({{"wrong1"}, {"wrong2"}, {"wrong3"}, {"right"}});
  openModem();
  const std::string result = dial(target(server));
  EXPECT_NE(result.find("three wrong passwords\r\n\r\nNO CARRIER\r\n"), std::string::npos) << result;
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_EQ(server.seen().passwords, (std::vector<std::string>{"wrong1", "wrong2", "wrong3"}));
  EXPECT_FALSE(carrierDetect());
  // No password went anywhere but to the host.
  for (const char* secret : {"wrong1", "wrong2", "wrong3"}) {
    EXPECT_EQ(platform::lastLineNotice(1).find(secret), std::string::npos);
    EXPECT_EQ(result.find(secret), std::string::npos);
    EXPECT_FALSE(anyFileHolds(home, secret)) << secret;
  }
  // The modem goes on.
  sendString("AT\r");
  EXPECT_EQ(readUntil("OK\r\n", 5'000), "\r\nOK\r\n");
}

TEST_F(SshServerTest, EscOnThePasswordCancels) {
  SshServerSetup setup;
  setup.allowPassword = true;
  setup.password = "right";
  SshTestServer server(setup);
  trust(server);
  answerWith({{"", false}});
  open(target(server));
  EXPECT_TRUE(serviceUntil([] { return platform::lastLineNotice(1).find("login cancelled") != std::string::npos; }))
      << platform::lastLineNotice(1);
  EXPECT_FALSE(carrierDetect());
  EXPECT_TRUE(server.seen().passwords.empty());
  EXPECT_TRUE(serverSees(server, [](const auto& s) { return s.closedByClient == 1; }));
}

// Hosts that are not what they should be: the reason, NO CARRIER, and
// the modem still at the user's command.
TEST_F(SshServerTest, HostsThatMisbehave) {
  struct Case {
    const char* name;
    SshServerSetup::Behaviour behaviour;
    const char* reason;
  };
  const Case cases[] = {
      {"garbage for a banner", SshServerSetup::garbage, "not an SSH server"},
      {"a drop in the handshake", SshServerSetup::dropHandshake, "the host closed the connection during the handshake"},
      {"unknown algorithms", SshServerSetup::unknownAlgorithms, "no algorithm in common with the host"},
      {"silence", SshServerSetup::silent, "no answer from the host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SshServerSetup setup;
    setup.behaviour = c.behaviour;
    SshTestServer server(setup);
    openModem();
    sendString("ATS7=2\r");  // two seconds for each answer of the host
    drain();
    const auto start = std::chrono::steady_clock::now();
    const std::string result = dial(target(server), 15'000);
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string who = "bob@127.0.0.1:" + std::to_string(server.port()) + ": ";
    EXPECT_NE(result.find("\r\n" + who + c.reason), std::string::npos) << result;
    EXPECT_EQ(result.substr(result.size() - 14), "\r\nNO CARRIER\r\n") << result;
    EXPECT_NE(platform::lastLineNotice(1).find(c.reason), std::string::npos) << platform::lastLineNotice(1);
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_TRUE(asked.empty());
    sendString("AT\r");
    EXPECT_EQ(readUntil("OK\r\n", 5'000), "\r\nOK\r\n");
    closePort();
    platform::resetLines();
  }
  openModem();
  const std::string refused = dial("ssh:bob@127.0.0.1:" + std::to_string(closedLoopbackPort()));
  EXPECT_NE(refused.find("connection refused\r\n\r\nNO CARRIER\r\n"), std::string::npos) << refused;
}

// A silent host keeps neither the keyboard nor the clock waiting: every
// wait returns at once when asked to, and DTR dropping (Alt-H) ends the
// call while it is still being made.
TEST_F(SshServerTest, DtrDropEndsACallStillBeingMade) {
  SshServerSetup setup;
  setup.behaviour = SshServerSetup::silent;
  SshTestServer server(setup);
  open(target(server));  // opening raises DTR: the call begins
  ASSERT_TRUE(serverSees(server, [](const auto& s) { return s.connections == 1; }));
  auto longest = std::chrono::steady_clock::duration::zero();
  for (int i = 0; i < 50; ++i) {
    const auto start = std::chrono::steady_clock::now();
    platform::pumpEvents();
    longest = std::max(longest, std::chrono::steady_clock::now() - start);
  }
  EXPECT_LT(longest, std::chrono::milliseconds(100));
  EXPECT_FALSE(carrierDetect());
  const auto start = std::chrono::steady_clock::now();
  dropDtr();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_TRUE(serverSees(server, [](const auto& s) { return s.closedByClient == 1; }));
  EXPECT_FALSE(carrierDetect());
}
