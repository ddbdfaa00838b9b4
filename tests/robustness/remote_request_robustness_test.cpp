// Random and hostile "#SYSTEM" requests from the host, through the main
// loop with the real entries: whatever follows the trigger, nothing runs a
// command, ends the program or hands the machine over, and without the
// user's yes nothing reaches the host either.
#include <string>

#include "core/key_dispatch.h"
#include "core/main_loop.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "platform/dos/clock.h"
#include "platform/dos/console.h"
#include "platform/line/line_port.h"
#include "serial/driver.h"
#include "tests/core/support/spine_fixture.h"
#include "tests/robustness/random_bytes.h"

namespace {

int forbiddenCalls;  // run a command, DOS shell, mini-DOS, setup, macro menu, host mode

std::int16_t countCall(OverlayArgs&) {
  ++forbiddenCalls;
  return 0;
}

class RemoteRequestRobustness : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    terminalOptions.terminalKind = terminalRaw;
    platform::consoleSetWindow(1, 1, 80, terminalRows);
    table_ = telvorOverlayTable;
    for (const int n : {ovl::runCommand, ovl::dosShell, ovl::miniDos, ovl::setup, ovl::macroMenu, ovl::hostMode})
      table_.entries[n - 1] = countCall;
    useOverlayTable(&table_);
    forbiddenCalls = 0;
    resetSessionNotices();
    resetRemoteRequests();
    openRecordingLine(false);
  }
  void TearDown() override {
    remoteRequests = remoteRequestsAsk;
    SpineTest::TearDown();
  }
  void fromHost(const std::string& bytes) {
    hostSends(bytes);
    for (int i = 0; i < 100000 && (platform::lineQueued(1) > 0 || !receiveEmpty()); ++i) mainLoopPass();
  }

 private:
  OverlayTable table_{};
};

const char* const kPieces[] = {"!",       "#",        "$",          "@",         "%Ub",       "%Ma",   "^M",
                               "^[",      "\r",       "\n",         "\xAD",      "#SYSTEM\xAD", "@DOSSHELL",
                               "@MINIDOS", "@HOST_MODE", "@SETUP_TELVOR", "@MACRO_MENU", "touch PWNED", " ",
                               "\x1b[2J", "0",        "-1",         "$FFFF"};

std::string randomRequest(TestRandom& rng) {
  std::string text;
  const std::size_t length = rng.below(70);
  while (text.size() < length) text += rng.chance(60) ? rng.pick(kPieces) : std::string(1, static_cast<char>(rng.byte()));
  return text;
}

// Asked about or refused, never run: no key answers the boxes.
TEST_F(RemoteRequestRobustness, RandomRequestsUnansweredRunNothing) {
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    TestRandom rng(seed);
    std::string stream;
    for (int n = 0; n < 4; ++n) stream += "#SYSTEM\xAD" + randomRequest(rng) + (rng.chance(80) ? "\r" : "");
    platform::advanceVirtualClock(1000);
    fromHost(stream);
    ASSERT_EQ(forbiddenCalls, 0) << seed;
    ASSERT_FALSE(exitRequested) << seed;
    ASSERT_EQ(takeSent(), "") << seed;
    ASSERT_FALSE(doorwayActive || keyboardLocked) << seed;
  }
  EXPECT_FALSE(sessionNotices.empty());
}

// With remote_requests = allow, texts of the forms a host may never run, and
// texts to send that hold the user's own codes, still run and send nothing.
TEST_F(RemoteRequestRobustness, WithAllowTheNeverFormsStillRunNothing) {
  remoteRequests = remoteRequestsAllow;
  const char* const kNever[] = {"!", "#", "@DOSSHELL", "@MINIDOS", "@HOST_MODE", "@SETUP_TELVOR", "@MACRO_MENU", "$%Ub"};
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    TestRandom rng(seed);
    std::string text = rng.pick(kNever);
    // A tail keeps a name from matching; the other forms take any tail.
    if (text[0] != '@' || rng.chance(30)) text += randomRequest(rng).substr(0, 30);
    for (char& c : text)
      if (c == '\r') c = 'r';
    platform::advanceVirtualClock(1000);
    fromHost("#SYSTEM\xAD" + text + "\r");
    ASSERT_EQ(forbiddenCalls, 0) << seed;
    ASSERT_FALSE(exitRequested) << seed;
    ASSERT_EQ(takeSent(), "") << seed;
  }
}

}  // namespace
