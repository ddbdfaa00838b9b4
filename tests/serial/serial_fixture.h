#pragma once
// Fixtures for the serial tests: a fresh machine (bus, 8259, four lines),
// the driver at program start, and a recording backend on COM1 that the
// test drives as the remote end.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/line/line_backend.h"
#include "tests/support/headless.h"

struct RecordingLine {
  std::string sent;                        // bytes the UART put on the line
  bool accepting = true;                   // false: the line takes nothing
  std::vector<std::pair<bool, bool>> controls;  // DTR, RTS as they changed
  std::vector<std::pair<bool, std::uint64_t>> breaks;  // state, monotonic ms
  std::vector<std::pair<std::uint16_t, std::uint8_t>> settings;  // divisor, LCR
};

// A recording backend; the line owns nothing of it (its destroy is empty).
platform::LineBackend recordingBackend(RecordingLine& record);

class SerialTest : public HeadlessTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The remote end sends: bytes queued on COM1's line, then serviced.
  void remoteSends(const std::string& bytes);
  void remoteSends(std::uint8_t byte) { remoteSends(std::string(1, static_cast<char>(byte))); }
  // CTS, DSR, RI, DCD from the remote end (MSR bit positions).
  void remoteModemLines(std::uint8_t msrBits);
  std::uint8_t mcr();
  std::uint8_t ier();
  std::uint16_t divisor();
  // Reads n bytes through readByte.
  std::string readBytes(int n);

  RecordingLine line;
};

// The driver on COM1 connected to a real backend by its connection text,
// opened at 38400 bit/s, 8N1. Names are looked up on loopback only.
class LineTest : public HeadlessTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  void open(const std::string& connection);
  // Everything received that can be had without waiting.
  std::string drain();
  // Reads (waiting as the main loop would) until the text arrived or the
  // real-time limit passed; everything read.
  std::string readUntil(const std::string& needle, int realMs = 10'000);
  // Waits until carrierDetect() is as wanted; false at the limit.
  bool waitForCarrier(bool wanted, int realMs = 10'000);
  // Services the line, waiting as the main loop would, until the condition
  // holds (something the remote end's thread reports); false at the limit.
  bool serviceUntil(const std::function<bool()>& condition, int realMs = 10'000);
  // Services the line for a while of the platform clock's time.
  void idle(std::uint32_t ms);
};

// The bytes of a string for comparisons in failure messages.
std::string bytes(std::initializer_list<int> values);
