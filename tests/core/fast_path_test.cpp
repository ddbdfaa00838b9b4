// 10 MB of a board's screens through the line, the UART, the interrupt
// handler, the driver's ring and the receive branch onto the page, once with
// the 16550A's FIFOs and once on a 16450: the same bytes arrive and the same
// page shows, and the FIFOs take the bytes in bursts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/main_loop.h"
#include "platform/line/line_port.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/text_page.h"
#include "serial/driver.h"
#include "serial/driver_config.h"
#include "serial/driver_state.h"
#include "tests/core/support/spine_fixture.h"

namespace {
constexpr std::size_t kStreamBytes = 10u << 20;

// Text lines with colour changes, cursor moves and every byte value now
// and then, as art and listings from boards mix them.
std::string boardStream() {
  std::string s;
  s.reserve(kStreamBytes + 200);
  std::uint32_t x = 2463534242u;
  for (int line = 0; s.size() < kStreamBytes; ++line) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s += "\x1b[" + std::to_string(31 + x % 7) + ";1m";
    s += "Line " + std::to_string(line) + " of the file listing ";
    s += std::string(x % 40, static_cast<char>(0xB0 + x % 3));
    if (line % 7 == 0) s += "\x1b[" + std::to_string(1 + x % 24) + ";" + std::to_string(1 + x % 70) + "H";
    if (line % 13 == 0) s.push_back(static_cast<char>(x >> 24 | 0x80));
    s += "\x1b[0m\r\n";
  }
  s.resize(kStreamBytes);
  return s;
}

unsigned interruptsTaken = 0;
void countingHandler() {
  ++interruptsTaken;
  uartInterrupt();
}

struct StreamResult {
  std::string bytes;  // in the order readByte gave them
  std::string page;   // the text page at the end
  unsigned interrupts = 0;
};
}  // namespace

class FastPathTest : public SpineTest {
 protected:
  StreamResult stream(const std::string& data, bool fifo) {
    platform::setLineUartFifo(1, fifo);
    openRecordingLine();
    platform::setInterruptVector(irqVector, countingHandler);
    interruptsTaken = 0;
    StreamResult run;
    run.bytes.reserve(data.size());
    std::size_t fed = 0;
    while (run.bytes.size() < data.size()) {
      // The host keeps the line's queue topped up, as a fast socket would.
      if (fed < data.size() && platform::lineQueued(1) < 16 * 1024) {
        const std::size_t n = std::min<std::size_t>(16 * 1024, data.size() - fed);
        hostSends(data.substr(fed, n));
        fed += n;
      }
      if (receiveEmpty()) continue;
      const std::uint8_t b = readByte();
      run.bytes.push_back(static_cast<char>(b));
      handleReceivedByte(b);
    }
    run.page.assign(reinterpret_cast<const char*>(platform::textPage), platform::kPageBytes);
    run.interrupts = interruptsTaken;
    closePort();
    return run;
  }
};

TEST_F(FastPathTest, FifoAndNoFifoGiveTheSameBytesAndTheSamePage) {
  const std::string data = boardStream();
  const StreamResult withFifo = stream(data, true);
  std::memset(platform::textPage, 0, platform::kPageBytes);
  const StreamResult without = stream(data, false);

  ASSERT_EQ(withFifo.bytes.size(), data.size());
  EXPECT_TRUE(withFifo.bytes == data) << "the FIFO path lost or reordered bytes";
  EXPECT_TRUE(without.bytes == data) << "the 16450 path lost or reordered bytes";
  EXPECT_TRUE(withFifo.page == without.page) << "the screens differ";
  std::string glyphs;
  for (std::size_t i = 0; i < withFifo.page.size(); i += 2) glyphs.push_back(withFifo.page[i]);
  EXPECT_NE(glyphs.find("of the file listing"), std::string::npos) << "the page shows the stream";

  EXPECT_GE(without.interrupts, data.size()) << "a 16450 interrupts for every byte";
  EXPECT_LE(withFifo.interrupts, data.size() / 8) << "the FIFOs take bytes in bursts";
}
