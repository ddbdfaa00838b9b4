// The toolkit's parts that speak to the serial line: the status line's
// carrier-dependent layouts and sending macros, with the driver on COM1
// connected to a backend that records what goes out.
#include <string>
#include <vector>

#include "ground/session.h"
#include "platform/dos/clock.h"
#include "platform/dos/wait.h"
#include "platform/line/line_backend.h"
#include "platform/line/line_port.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/uart_8250.h"
#include "serial/driver.h"
#include "serial/driver_state.h"
#include "tests/support/headless.h"
#include "ui/macro_send.h"
#include "ui/macros.h"
#include "ui/screen.h"
#include "ui/status_line.h"

namespace {
struct Sent {
  std::string bytes;
  std::vector<std::uint64_t> at;  // monotonic ms of each byte
};
Sent sent;

bool transmit(void*, std::uint8_t byte) {
  sent.bytes.push_back(static_cast<char>(byte));
  sent.at.push_back(platform::monotonicMs());
  return true;
}
void modemControl(void*, bool, bool) {}
void setBreak(void*, bool) {}
void configure(void*, std::uint16_t, std::uint8_t) {}
void destroy(void*) {}
const platform::LineBackendOps kOps = {transmit, modemControl, setBreak, configure, nullptr, nullptr, destroy, false};

class TerminalPartsTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    resetDisplaySettings();
    resetMacroSettings();
    platform::resetIoBus();
    platform::resetLines();
    resetSerialDriver();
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
  EXPECT_EQ(row25().substr(13, 48), "Manual Connection with Telvor Term v" + std::string(kVersionText) + " @9600N81");

  online = true;  // a dialled connection outranks the carrier alone
  currentDirEntry.common.boardName = "Board";
  refreshStatusLine();
  EXPECT_EQ(row25().substr(36, 7), "On-Line");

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
  EXPECT_EQ(sent.bytes, "alice\rpw\r");
  ASSERT_EQ(sent.at.size(), 9u);
  EXPECT_GE(sent.at.back() - sent.at.front(), 8u);
}
