// Dialling from the directory: through the virtual modem to loopback hosts
// (a refused one tried again after its count-down, the tagged entries in
// turn), a real Hayes modem's strings against a modem of the test's, and
// what a call that comes up leaves for the connection set-up.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "core/connection_events.h"
#include "core/main_loop.h"
#include "ground/dir_entry.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "overlay/config/config_values.h"
#include "overlay/directory/dialer.h"
#include "overlay/directory/directory_state.h"
#include "overlay/entries.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/line/line_backend.h"
#include "platform/line/line_port.h"
#include "platform/pc/uart_8250.h"
#include "serial/driver.h"
#include "tests/overlay/dialer_support.h"
#include "tests/serial/loopback_host.h"

namespace {

// A host that greets its caller and stays until the test is done.
struct Board {
  std::atomic<bool> release{false};  // before the host, whose thread reads it to the end
  LoopbackHost host;
  explicit Board(const std::string& greeting) {
    host.start([this, greeting](int fd) {
      sendAll(fd, greeting);
      for (int i = 0; i < 500 && !release; ++i) receiveUntil(fd, "\x01", 20);
    });
  }
  ~Board() { release = true; }
  std::string address() const { return "tcp:127.0.0.1:" + std::to_string(host.port); }
};

// What the driver's ring holds, read as the main loop would read it, until
// the text came or the line stayed quiet for a while.
std::string receivedUntil(const std::string& text) {
  std::string got;
  for (int quiet = 0; got.find(text) == std::string::npos && quiet < 2000;) {
    if (receiveEmpty()) {
      ++quiet;
      platform::waitForEvents(5);
    } else {
      got.push_back(static_cast<char>(readByte()));
    }
  }
  return got;
}

using DialTest = DialerTest;

TEST_F(DialTest, ACallThroughTheVirtualModemFillsTheSessionAndIsCounted) {
  Board board("Welcome to the board\r\n");
  DirRecord85 entry = entryFor("Loopback Board", board.address());
  entry.common.logonSelector = 1;
  setFieldText(entry, *dirTextFieldAt(629), "vt100");
  writeDirectory({entryFor("Another", "tcp:127.0.0.1:1"), entry});
  logonRecords[1].promptText = "name";
  logonRecords[1].promptCharacter = ':';
  logonRecords[1].sendFirst = 1;
  openModem();

  platform::keyboardPushExtended(platform::scan::down);
  platform::keyboardPushText("\r");
  dialWithConnectionSetup();

  EXPECT_TRUE(carrierDetect());
  EXPECT_TRUE(online);
  EXPECT_TRUE(connectPending) << "the connect follow-up is still to come";
  EXPECT_TRUE(autoLogonArmed) << "logon record 2 is set up";
  EXPECT_EQ(connectedEntryNumber, 2);
  EXPECT_EQ(currentDirEntry.common.boardName.view(), "Loopback Board");
  EXPECT_EQ(entryAddress(currentDirEntry), board.address());
  EXPECT_EQ(terminalOptions.terminalKind, terminalVt100) << "entry 50 took the entry's terminal";
  EXPECT_NE(history().find("[Loopback Board         ] Carrier detected"), std::string::npos) << history();

  // Entry 37 counted the call in the file, with today's date.
  const std::vector<DirRecord85> saved = readDirectory();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(callCountOf(saved[1]), 1);
  EXPECT_EQ(callCountOf(saved[0]), 0);
  DirDate date;
  ASSERT_TRUE(lastCallOf(saved[1], date));
  EXPECT_EQ(date.year, 1994);
  EXPECT_EQ(date.month, 7);
  EXPECT_EQ(date.day, 3);
  EXPECT_EQ(callCountOf(currentDirEntry), 1);

  // The modem's words went to the dialer; the host's are left for the
  // terminal, from their first byte.
  const std::string got = receivedUntil("Welcome to the board\r\n");
  EXPECT_EQ(got, "Welcome to the board\r\n");

  // The hang-up gives the setup's terminal back.
  OverlayArgs args;
  entryHangUp(args);
  EXPECT_EQ(terminalOptions.terminalKind, terminalAnsi);
}

TEST_F(DialTest, ARefusedHostIsTriedAgainAfterTheCountDownAndTheNextTaggedOneAnswers) {
  Board board("hello\r\n");
  const std::uint16_t closed = closedLoopbackPort();
  writeDirectory({entryFor("Refusing Board", "tcp:127.0.0.1:" + std::to_string(closed)), entryFor("Quiet", "5551234"),
                  entryFor("Answering Board", board.address())});
  redialPauseSeconds = 10;
  openModem();
  watchScreen();

  // Tag the first and the third, then dial.
  platform::keyboardPushText(" ");
  platform::keyboardPushExtended(platform::scan::down);
  platform::keyboardPushText(" \r");
  const std::uint64_t start = platform::monotonicMs();
  EXPECT_EQ(callOverlay(ovl::dialingMenu), 1);
  const std::uint64_t took = platform::monotonicMs() - start;

  EXPECT_TRUE(carrierDetect());
  EXPECT_EQ(currentDirEntry.common.boardName.view(), "Answering Board");
  EXPECT_EQ(connectedEntryNumber, 3);
  EXPECT_GE(took, 10'000u) << "the pause between the two tries";
  EXPECT_LT(took, 12'000u);
  EXPECT_TRUE(screenShowed("Try       1 of 10, entry 1 of 2 tagged")) << rowsSeen();
  EXPECT_TRUE(screenShowed("NO CARRIER")) << rowsSeen();
  EXPECT_TRUE(screenShowed("cannot connect to 127.0.0.1:" + std::to_string(closed) + ": connection")) << rowsSeen();
  EXPECT_TRUE(screenShowed("Next: Answering Board in 10 s")) << rowsSeen();
  EXPECT_TRUE(screenShowed("Next: Answering Board in 1 s")) << rowsSeen();
  EXPECT_NE(history().find("Dialing Refusing Board: NO CARRIER, cannot connect to 127.0.0.1:" + std::to_string(closed) +
                           ": connection refused\n"),
            std::string::npos)
      << history();
  EXPECT_EQ(history().find("COM1:"), std::string::npos) << "the reason is told once: " << history();
  // The board reached leaves the rotation; the other tagged one stays.
  EXPECT_EQ(taggedEntries(), std::vector<std::size_t>{0});
}

TEST_F(DialTest, EveryTryOfAnEntryThatNeverAnswersAndAKeyThatStopsTheCountDown) {
  const std::uint16_t closed = closedLoopbackPort();
  writeDirectory({entryFor("Refusing Board", "127.0.0.1:" + std::to_string(closed))});
  redialPauseSeconds = 5;
  redialTries = 3;
  openModem();
  watchScreen();

  // Three tries, two pauses; then a key takes the box away, Esc the menu.
  platform::keyboardPushText("\r");
  const std::uint64_t start = platform::monotonicMs();
  platform::keyboardPushAt(start + 15'000, 'x');
  platform::keyboardPushAt(start + 15'100, 27);
  EXPECT_EQ(callOverlay(ovl::dialingMenu), 0);
  EXPECT_TRUE(screenShowed("Try       3 of 3")) << rowsSeen();
  EXPECT_FALSE(screenShowed("Try       4 of")) << rowsSeen();
  EXPECT_TRUE(screenShowed("No connection after 3 tries. Press a key")) << rowsSeen();
  EXPECT_FALSE(connectPending);
  EXPECT_FALSE(online);

  // A key during the count-down stops the dialling at once.
  redialTries = 10;
  sessionNotices.clear();
  const std::uint64_t second = platform::monotonicMs();
  platform::keyboardPushText("\r");
  platform::keyboardPushAt(second + 2'000, ' ');
  platform::keyboardPushAt(second + 2'100, 27);
  EXPECT_EQ(callOverlay(ovl::dialingMenu), 0);
  EXPECT_LT(platform::monotonicMs() - second, 5'000u);
  EXPECT_NE(history().find("Dialing stopped before Refusing Board"), std::string::npos) << history();
}

TEST_F(DialTest, AnSshAddressIsDialledAndTheModemsReasonShown) {
  writeDirectory({entryFor("Shell Board", "ssh:guest@127.0.0.1:2222")});
  redialTries = 1;
  openModem();
  watchScreen();
  platform::keyboardPushText("\r");
  platform::keyboardPushAt(platform::monotonicMs() + 1000, 'x');
  platform::keyboardPushAt(platform::monotonicMs() + 1100, 27);
  EXPECT_EQ(callOverlay(ovl::dialingMenu), 0);
  // Nothing listens there: the SSH line's reason, as the modem words it.
  EXPECT_TRUE(screenShowed("cannot connect to 127.0.0.1:2222")) << rowsSeen();
  EXPECT_TRUE(screenShowed("NO CARRIER")) << rowsSeen();
}

// A Hayes modem of the test's on the line: it answers each command line
// from a script, and raises its carrier at CONNECT.
struct FakeModem {
  std::vector<std::string> lines;  // the command lines it was sent
  std::string partial;
  std::vector<std::string> answers;  // in turn, one for each line ("" for none)
  bool carrier = false;
  platform::Line* line = nullptr;
};
FakeModem fake;

void fakeInputs() {
  platform::lineSetModemInputs(*fake.line, static_cast<std::uint8_t>(platform::uart_bits::msrCts | platform::uart_bits::msrDsr |
                                                                     (fake.carrier ? platform::uart_bits::msrDcd : 0)));
}
bool fakeTransmit(void*, std::uint8_t byte) {
  if (byte != '\r') {
    fake.partial.push_back(static_cast<char>(byte));
    return true;
  }
  fake.lines.push_back(fake.partial);
  fake.partial.clear();
  const std::size_t n = fake.lines.size() - 1;
  const std::string answer = n < fake.answers.size() ? fake.answers[n] : "";
  if (!answer.empty()) platform::lineReceiveText(*fake.line, "\r\n" + answer + "\r\n");
  if (answer.rfind("CONNECT", 0) == 0) fake.carrier = true;
  fakeInputs();
  return true;
}
void fakeControl(void*, bool, bool) {}
void fakeService(void*) { fakeInputs(); }
int fakeCollect(void*, pollfd*, int, std::uint64_t*) { return 0; }
void fakeDestroy(void*) {}
const platform::LineBackendOps kFakeOps = {fakeTransmit, fakeControl, nullptr, nullptr,
                                           fakeService,  fakeCollect, fakeDestroy, false};

class HayesDialTest : public DialerTest {
 protected:
  void openFake(std::vector<std::string> answers) {
    fake = FakeModem{};
    fake.answers = std::move(answers);
    fake.line = platform::lineForCom(1);
    comConnection[0] = "device:/dev/ttyS0";
    platform::attachLineBackend(1, {&kFakeOps, nullptr});
    openPort(1);
    setLineParams(2400, 'N', 8, 1);
  }
};

TEST_F(HayesDialTest, TheSetupsStringsGoToARealModemAndABusyLineIsTriedAgain) {
  writeDirectory({entryFor("Old Board", "1-617-555-0100")});
  modemInitString = "AT&F~E1V1^M";
  modemDialPrefix = "ATX4DT";
  redialPauseSeconds = 3;
  openFake({"OK", "BUSY", "CONNECT 2400"});
  platform::keyboardPushText("\r");
  const std::uint64_t start = platform::monotonicMs();
  EXPECT_EQ(callOverlay(ovl::dialingMenu), 1);
  const std::vector<std::string> expected = {"AT&FE1V1", "ATX4DT1-617-555-0100", "ATX4DT1-617-555-0100"};
  EXPECT_EQ(fake.lines, expected) << "the init string once, then the dial command and the number";
  EXPECT_GE(platform::monotonicMs() - start, 3'500u) << "half a second for the ~, three between the tries";
  EXPECT_TRUE(online);
  EXPECT_EQ(currentDirEntry.common.boardName.view(), "Old Board");
}

TEST_F(HayesDialTest, ADialThatNeverEndsIsAbandonedAfterTheWaitAndTheCallHungUp) {
  writeDirectory({entryFor("Silent Board", "5551234")});
  modemInitString = "";
  modemHangUpString = "ATH0^M";
  dialWaitSeconds = 5;
  redialTries = 1;
  // The modem says nothing to the dial, CONNECT to the CR that abandons it
  // (a call that came up just then), which the hang-up string then ends.
  openFake({"", "CONNECT", "OK"});
  watchScreen();
  platform::keyboardPushText("\r");
  const std::uint64_t start = platform::monotonicMs();
  platform::keyboardPushAt(start + 30'000, 'x');
  platform::keyboardPushAt(start + 30'100, 27);
  EXPECT_EQ(callOverlay(ovl::dialingMenu), 0);
  const std::vector<std::string> expected = {"ATDT5551234", "", "ATH0"};
  EXPECT_EQ(fake.lines, expected);
  EXPECT_TRUE(screenShowed("nothing in 5 s (dial_wait)")) << rowsSeen();
  EXPECT_TRUE(screenShowed("Waiting for the call: 5 s")) << rowsSeen();
  EXPECT_FALSE(online);
}

TEST_F(HayesDialTest, AnInitStringTheModemRefusesStopsTheDialling) {
  writeDirectory({entryFor("Old Board", "5551234")});
  openFake({"ERROR"});
  watchScreen();
  platform::keyboardPushText("\r");
  platform::keyboardPushAt(platform::monotonicMs() + 20'000, 'x');
  platform::keyboardPushAt(platform::monotonicMs() + 20'100, 27);
  EXPECT_EQ(callOverlay(ovl::dialingMenu), 0);
  EXPECT_EQ(fake.lines, std::vector<std::string>{"ATE1V1Q0X4"}) << "no dial after it";
  EXPECT_TRUE(screenShowed("to the init string (modem_init)")) << rowsSeen();
}

TEST_F(DialTest, ADirectLineIsNoModemToDial) {
  writeDirectory({entryFor("Board", "bbs.example.org")});
  openRecordingLine(true);
  comConnection[0] = "tcp:127.0.0.1:23";
  watchScreen();
  platform::keyboardPushText("\r");
  platform::keyboardPushAt(platform::monotonicMs() + 5'000, 27);
  EXPECT_EQ(callOverlay(ovl::dialingMenu), 0);
  EXPECT_TRUE(screenShowed("COM1 is a direct line:")) << rowsSeen();
}

TEST(DialerWords, TheModemsResultsAndTheDialCommands) {
  const struct {
    const char* line;
    ModemWord word;
  } words[] = {
      {"OK", ModemWord::ok},          {"0", ModemWord::ok},
      {"CONNECT", ModemWord::connect}, {"CONNECT 38400/ARQ", ModemWord::connect},
      {"connect 2400", ModemWord::connect}, {"1", ModemWord::connect},
      {"10", ModemWord::connect},     {"NO CARRIER", ModemWord::failed},
      {"BUSY", ModemWord::failed},    {"NO ANSWER", ModemWord::failed},
      {"NO DIALTONE", ModemWord::failed}, {"NO DIAL TONE", ModemWord::failed},
      {"ERROR", ModemWord::failed},   {"3", ModemWord::failed},
      {"7", ModemWord::failed},       {"RING", ModemWord::other},
      {"2", ModemWord::other},        {"ATDT 127.0.0.1:23", ModemWord::other},
      {"cannot connect to x: connection refused", ModemWord::other},
  };
  for (const auto& w : words) EXPECT_EQ(classifyModemLine(w.line), w.word) << w.line;

  resetConfigValues();
  EXPECT_EQ(dialCommand(DialLine::virtualModem, "bbs.example.org:2323"), "ATDT bbs.example.org:2323");
  EXPECT_EQ(dialCommand(DialLine::virtualModem, "tcp:host:7"), "ATDT tcp:host:7");
  EXPECT_EQ(dialCommand(DialLine::virtualModem, "ssh:guest@host"), "ATDT ssh:guest@host");
  EXPECT_EQ(dialCommand(DialLine::hayesModem, "5551234"), "ATDT5551234");
  modemDialPrefix = "^[ATDP";
  EXPECT_EQ(dialCommand(DialLine::hayesModem, "5551234"), "\x1b" "ATDP5551234");
}

}  // namespace
