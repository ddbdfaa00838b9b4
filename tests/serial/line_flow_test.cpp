// The line between the UART and its backend: it stops delivering when the
// driver says so, as a modem does, and can run at the divisor's bit rate.
#include <gtest/gtest.h>

#include "platform/dos/clock.h"
#include "platform/line/line_port.h"
#include "serial/driver.h"
#include "serial/driver_config.h"
#include "serial/driver_state.h"
#include "tests/serial/serial_fixture.h"

// With RTS/CTS off, XOFF alone has to stop the line. The high mark of a 40-byte ring is 30, so 30
// of the 60 bytes wait outside.
TEST_F(SerialTest, AfterXoffTheLineStopsDeliveringUntilXon) {
  rxRingSize = 40;
  xonXoffEnabled = true;
  rtsCtsEnabled = false;
  openPort(1);
  std::string sent;
  for (int i = 0; i < 60; ++i) sent.push_back(static_cast<char>('A' + i % 26));
  remoteSends(sent);
  EXPECT_EQ(rxCount, 30);
  EXPECT_EQ(platform::lineQueued(1), 30u) << "held on the line after XOFF, nothing lost";
  EXPECT_EQ(line.sent, bytes({kXoff})) << "passed on: no modem in between";
  // The 20th read leaves 10 and sends XON. The line then delivers 20 more, which reaches 30 and
  // brings the second XOFF, with 10 still held.
  std::string got = readBytes(20);
  EXPECT_EQ(line.sent, bytes({kXoff, kXon, kXoff})) << "XON at the low mark, and the line refilled to the high mark";
  EXPECT_EQ(platform::lineQueued(1), 10u);
  while (!receiveEmpty()) got.push_back(static_cast<char>(readByte()));
  EXPECT_EQ(got, sent);
}

namespace {
// The context pointer is the RecordingLine given at attach; returning true reports the byte as
// taken.
bool swallowTransmit(void* c, std::uint8_t byte) {
  static_cast<RecordingLine*>(c)->sent.push_back(static_cast<char>(byte));
  return true;
}
// The recorder is a local of the test, so the backend must not free it.
void noDestroy(void*) {}
const platform::LineBackendOps kModemLikeOps = {swallowTransmit, nullptr, nullptr, nullptr,
                                                nullptr,         nullptr, noDestroy, true};
}  // namespace

TEST_F(SerialTest, AModemKeepsFlowBytesToItself) {
  RecordingLine modem;
  platform::attachLineBackend(1, {&kModemLikeOps, &modem});
  remoteModemLines(0x30);
  rxRingSize = 40;
  xonXoffEnabled = true;
  openPort(1);
  remoteSends(std::string(35, 'm'));
  EXPECT_EQ(rxCount, 30);
  // The XON after 20 reads lets in the 5 held bytes, making 15, and 10 more reads leave the 5
  // expected below.
  readBytes(30);
  sendString("data");
  EXPECT_EQ(modem.sent, "data") << "XOFF and XON stayed in the modem";
  EXPECT_EQ(rxCount, 5);
  xonXoffEnabled = false;  // with XON/XOFF off they are data like any other
  closePort();
  openPort(1);
  sendString(bytes({kXoff, kXon}));
  EXPECT_EQ(modem.sent, "data" + bytes({kXoff, kXon}));
}

TEST_F(SerialTest, PacedLineRunsAtTheDivisorsRate) {
  openPort(1);
  setLineParams(2400, 'N', 8, 1);  // 10 bits a character: 240 a second
  platform::setLinePacing(1, true);
  remoteSends(std::string(1000, 'p'));
  platform::delayMs(1000);
  EXPECT_NEAR(rxCount, 240, 8);
  sendString(std::string(200, 's'));
  // Measured after queueing, so bytes that left at once do not count towards the rate. Half a
  // second at 240 a second is 120, which leaves part of the 200 for the unpaced check.
  const std::size_t before = line.sent.size();
  platform::delayMs(500);
  EXPECT_NEAR(static_cast<double>(line.sent.size() - before), 120.0, 8.0);
  platform::setLinePacing(1, false);
  platform::pollLines();
  EXPECT_EQ(line.sent.size(), 200u) << "unpaced, the rest goes at once";
}
