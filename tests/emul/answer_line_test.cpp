// Answers to the host through the real serial driver: the bytes that reach
// COM1's line are exactly the report, and nothing goes out while the port
// is closed.
#include <gtest/gtest.h>

#include <string>

#include "emul/answer.h"
#include "emul/emulation.h"
#include "ground/session.h"
#include "platform/line/line_backend.h"
#include "platform/line/line_port.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/uart_8250.h"
#include "serial/driver.h"
#include "serial/driver_state.h"
#include "tests/emul/emul_fixture.h"

namespace {

std::string lineBytes;  // what the UART put on the line

bool takeByte(void*, std::uint8_t byte) {
  lineBytes.push_back(static_cast<char>(byte));
  return true;
}
void ignoreControl(void*, bool, bool) {}
void ignoreBreak(void*, bool) {}
void ignoreConfigure(void*, std::uint16_t, std::uint8_t) {}
void noDestroy(void*) {}
const platform::LineBackendOps kRecording = {takeByte, ignoreControl, ignoreBreak, ignoreConfigure,
                                             nullptr,  nullptr,       noDestroy,   false};

class AnswerLineTest : public EmulTest {
 protected:
  void SetUp() override {
    EmulTest::SetUp();
    answerSinkForTests = nullptr;  // the real way out
    lineBytes.clear();
    platform::resetIoBus();
    platform::resetLines();
    resetSerialDriver();
    platform::attachLineBackend(1, {&kRecording, nullptr});
    platform::lineSetModemInputs(*platform::lineForCom(1), platform::uart_bits::msrCts | platform::uart_bits::msrDsr);
    platform::pollLines();
  }
  void TearDown() override {
    closePort();
    resetSerialDriver();
    platform::resetLines();
    EmulTest::TearDown();
  }
  // Lets the UART drain the transmit ring onto the line.
  std::string lineAfter(std::size_t expected) {
    for (int pass = 0; pass < 1000 && lineBytes.size() < expected; ++pass) platform::pollLines();
    return lineBytes;
  }
};

TEST_F(AnswerLineTest, ReportsReachTheLineByteForByte) {
  openPort(1);
  ASSERT_TRUE(portOpen);
  feed(terminalAnsi, "\x1b[5;10H\x1b[6n\x1b[c\x1b[5n");
  const std::string want = "\x1b[5;10R\x1b[?1;0c\x1b[0n";
  EXPECT_EQ(lineAfter(want.size()), want);
  lineBytes.clear();
  feed(terminalVt100, "\x1bZ");
  EXPECT_EQ(lineAfter(7), "\x1b[?1;0c");
}

TEST_F(AnswerLineTest, AnswersAreLostWhileThePortIsClosed) {
  feed(terminalAnsi, "\x1b[6n\x1b[c");
  EXPECT_EQ(lineAfter(1), "");
}

}  // namespace
