// The toolkit's parts that speak to the serial line: the status line's
// carrier-dependent layouts and sending macros, with the driver on COM1
// connected to a backend that records what goes out.
#include <string>
#include <vector>

#include "ground/session.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/line/line_backend.h"
#include "platform/line/line_port.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/uart_8250.h"
#include "serial/driver.h"
#include "serial/driver_config.h"
#include "serial/driver_state.h"
#include "tests/support/headless.h"
#include "ui/line_wait.h"
#include "ui/macro_send.h"
#include "ui/macros.h"
#include "ui/screen.h"
#include "ui/status_line.h"

namespace {
struct Sent {
  std::string bytes;
  std::vector<std::uint64_t> at;  // monotonic ms of each byte
  // The line takes nothing before this moment of the platform clock.
  std::uint64_t takesFromMs = 0;
};
Sent sent;

// False refuses the byte without recording it, so one offered again later still appears once in
// sent.
bool transmit(void*, std::uint8_t byte) {
  if (platform::monotonicMs() < sent.takesFromMs) return false;
  sent.bytes.push_back(static_cast<char>(byte));
  sent.at.push_back(platform::monotonicMs());
  return true;
}
void modemControl(void*, bool, bool) {}
void setBreak(void*, bool) {}
void configure(void*, std::uint16_t, std::uint8_t) {}
void service(void*) {}
// Brings the wake time forward to takesFromMs when that lies ahead, and never puts it later.
// UINT64_MAX is below no wake time, so a line that never takes data asks for no wake-up.
int collect(void*, pollfd*, int, std::uint64_t* wakeAt) {
  if (sent.takesFromMs > platform::monotonicMs() && sent.takesFromMs < *wakeAt) *wakeAt = sent.takesFromMs;
  return 0;
}
void destroy(void*) {}
const platform::LineBackendOps kOps = {transmit, modemControl, setBreak, configure, service, collect, destroy, false};
constexpr std::uint16_t kEscKey = 0x011B;

class TerminalPartsTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    resetDisplaySettings();
    resetMacroSettings();
    platform::resetIoBus();
    platform::resetLines();
    resetSerialDriver();
    // The callbacks ignore their context and share this global, so bytes or a refusal left by one
    // test must not reach the next.
    sent = {};
    platform::attachLineBackend(1, {&kOps, nullptr});
    carrier(false);  // CTS and DSR up: the line is ready to take bytes
    statusLineShown = true;
    terminalRows = 24;
    online = false;
  }
  void TearDown() override {
    closePort();
    resetSerialDriver();
    platform::resetLines();
    HeadlessTest::TearDown();
  }
  static void carrier(bool up) {
    platform::lineSetModemInputs(*platform::lineForCom(1), static_cast<std::uint8_t>(
                                                               platform::uart_bits::msrCts | platform::uart_bits::msrDsr |
                                                               (up ? platform::uart_bits::msrDcd : 0)));
    platform::pollLines();
  }
  static std::string row25() { return rowText(25); }
};
}  // namespace

TEST_F(TerminalPartsTest, NoPortMeansTheIdleLayout) {
  ASSERT_FALSE(carrierDetect());
  refreshStatusLine();
  EXPECT_EQ(row25().substr(22, 2), "\xC6\xB5");
  EXPECT_NE(row25().substr(27, 29).find(std::string(kVersionText)), std::string::npos);
}

TEST_F(TerminalPartsTest, ACarrierWithoutADialledConnectionIsAManualOne) {
  openPort(1);
  setLineParams(9600, 'N', 8, 1);
  terminalOptions.lineBaud = 9600;
  terminalOptions.lineParity = 'N';
  terminalOptions.lineDataBits = 8;
  terminalOptions.lineStopBits = 1;
  carrier(true);
  ASSERT_TRUE(carrierDetect());
  refreshStatusLine();
  // 36 characters before the version and 9 after it leave 3 of the 48 for kVersionText; a version
  // of another length needs new numbers here.
  EXPECT_EQ(row25().substr(13, 48), "Manual Connection with Telvor Term v" + std::string(kVersionText) + " @9600N81");

  online = true;  // a dialled connection outranks the carrier alone
  currentDirEntry.common.boardName = "Board";
  refreshStatusLine();
  EXPECT_EQ(row25().substr(36, 7), "On-Line");

  // Both have to go: with the carrier still up the manual layout would return instead of the idle
  // one.
  online = false;
  carrier(false);
  refreshStatusLine();
  EXPECT_EQ(row25().substr(22, 2), "\xC6\xB5");
}

TEST_F(TerminalPartsTest, SendMacroExpandsAndSendsControlCharactersAMillisecondApart) {
  openPort(1);
  setLineParams(38400, 'N', 8, 1);
  currentDirEntry.common.userA = "alice";
  currentDirEntry.common.userB = "pw";
  sendMacro("%Ua^M%Ub^M");
  // Let the UART drain what the driver queued.
  for (int i = 0; i < 100 && sent.bytes.size() < 10; ++i) platform::waitForEvents(10);
  // Five letters, CR, two letters and CR make 9 bytes, while the loop above stops early only at
  // 10, so a stray extra byte would show here.
  EXPECT_EQ(sent.bytes, "alice\rpw\r");
  ASSERT_EQ(sent.at.size(), 9u);
  // Nine bytes have eight gaps. At 38400 and 10 bits a byte the line alone needs about 0.26 ms for
  // each, some 2 ms in all, so 8 ms shows the pacing.
  EXPECT_GE(sent.at.back() - sent.at.front(), 8u);
}

TEST_F(TerminalPartsTest, TheWaitForTheLineShowsABoxAndEndsWithAnEscTypedDuringIt) {
  writeAt("under the box", 11, 30, 7);
  platform::keyboardPushText("a\x1b");  // typed before the wait: meant for the host
  // True means go on waiting, false means give up. The second argument is the time waited so far
  // in ms, given by hand here.
  EXPECT_TRUE(waitForTheLine(TransmitWait::begin, 0));
  EXPECT_TRUE(waitForTheLine(TransmitWait::waiting, 0));
  EXPECT_TRUE(waitForTheLine(TransmitWait::waiting, kLineWaitBoxMs - 1));
  EXPECT_EQ(rowText(11).find("Waiting"), std::string::npos) << "a short wait shows nothing";
  EXPECT_TRUE(waitForTheLine(TransmitWait::waiting, kLineWaitBoxMs));
  EXPECT_NE(rowText(11).find("Waiting for the line..."), std::string::npos) << rowText(11);
  EXPECT_NE(rowText(12).find("Esc stops"), std::string::npos) << rowText(12);
  platform::keyboardPushText("b");
  EXPECT_TRUE(waitForTheLine(TransmitWait::waiting, 2000)) << "only Esc ends it";
  platform::keyboardPush(kEscKey);
  EXPECT_FALSE(waitForTheLine(TransmitWait::waiting, 2100));
  waitForTheLine(TransmitWait::end, 2100);
  EXPECT_EQ(rowText(11).substr(29, 13), "under the box") << "the box is gone";
  // Four keys were pushed: a, the early Esc, b and the Esc during the wait. Only the last is gone.
  EXPECT_EQ(platform::keyboardPending(), 3) << "the Esc is taken, every other key stays";
}

TEST_F(TerminalPartsTest, AMacroStopsWhereTheLineStopsTakingIt) {
  struct Case {
    const char* what;
    // Both count from the start of the case; UINT32_MAX means it never happens.
    std::uint32_t escAtMs, takesFromMs;
    bool whole;
  };
  const std::string text = "0123456789ABCDEFGHIJ";
  for (const Case& c : {Case{"Esc during the wait", 3000, UINT32_MAX, false},
                        Case{"the line takes data again in time", UINT32_MAX, 4000, true}}) {
    closePort();
    // A ring of eight is far too small for the twenty characters, so sendMacro has to wait for the
    // line in both cases.
    txRingSize = 8;
    openPort(1);
    setLineParams(38400, 'N', 8, 1);
    transmitWaiter = waitForTheLine;
    sent = {};
    const std::uint64_t start = platform::monotonicMs();
    // Never becomes UINT64_MAX rather than a sum, since start + UINT32_MAX would be a real moment,
    // about 49.7 days on.
    sent.takesFromMs = c.takesFromMs == UINT32_MAX ? UINT64_MAX : start + c.takesFromMs;
    if (c.escAtMs != UINT32_MAX) platform::keyboardPushAt(start + c.escAtMs, kEscKey);
    EXPECT_EQ(sendMacro(text), c.whole) << c.what;
    // In the Esc case the line still refuses everything; opening it lets out what was queued
    // before the macro stopped.
    sent.takesFromMs = 0;
    // The Esc case never reaches the full length, so it runs all 100 rounds, which gives a byte
    // sent wrongly time to appear.
    for (int i = 0; i < 100 && sent.bytes.size() < text.size(); ++i) platform::waitForEvents(10);
    // THR and the ring's eight bytes were queued before the wait; nothing
    // after the byte that waited goes out.
    EXPECT_EQ(sent.bytes, c.whole ? text : text.substr(0, 9)) << c.what;
  }
}
