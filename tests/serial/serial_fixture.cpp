/*
 * Brings bus, lines and driver to a known state around each serial test and supplies the remote
 * end in one of two ways. SerialTest attaches callbacks that record what the UART does and feeds
 * input straight into COM1's line; LineTest opens a real connection and waits for it in real time.
 * The waiting helpers service the line as they go, because no other thread does it for the test.
 * Both close the port before they reset the line under it.
 */
#include "tests/serial/serial_fixture.h"

#include "platform/dos/clock.h"
#include "platform/dos/wait.h"
#include "platform/line/line_port.h"
#include "platform/line/line_socket.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/uart_8250.h"
#include "serial/driver.h"
#include "serial/driver_state.h"
#include "tests/serial/loopback_host.h"

#include <chrono>

namespace {
bool recTransmit(void* c, std::uint8_t byte) {
  auto& r = *static_cast<RecordingLine*>(c);
  // False tells the caller that the byte was not taken, and a refused byte is not recorded.
  if (!r.accepting) return false;
  r.sent.push_back(static_cast<char>(byte));
  return true;
}
void recControl(void* c, bool dtr, bool rts) { static_cast<RecordingLine*>(c)->controls.emplace_back(dtr, rts); }
void recBreak(void* c, bool on) { static_cast<RecordingLine*>(c)->breaks.emplace_back(on, platform::monotonicMs()); }
void recConfigure(void* c, std::uint16_t divisor, std::uint8_t lcr) {
  static_cast<RecordingLine*>(c)->settings.emplace_back(divisor, lcr);
}
void recDestroy(void*) {}
const platform::LineBackendOps kRecordingOps = {recTransmit, recControl, recBreak, recConfigure,
                                                nullptr,     nullptr,    recDestroy, false};
}  // namespace

// The backend points at the record, which must outlive its attachment.
platform::LineBackend recordingBackend(RecordingLine& record) { return {&kRecordingOps, &record}; }

void SerialTest::SetUp() {
  HeadlessTest::SetUp();
  platform::resetIoBus();
  platform::resetLines();
  resetSerialDriver();
  // Attached after resetLines, which would otherwise discard it.
  platform::attachLineBackend(1, recordingBackend(line));
  remoteModemLines(platform::uart_bits::msrCts | platform::uart_bits::msrDsr);
}

void SerialTest::TearDown() {
  closePort();
  resetSerialDriver();
  platform::resetLines();
  HeadlessTest::TearDown();
}

void SerialTest::remoteSends(const std::string& b) {
  platform::lineReceive(*platform::lineForCom(1), reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
  platform::pollLines();
}

void SerialTest::remoteModemLines(std::uint8_t msrBits) {
  platform::lineSetModemInputs(*platform::lineForCom(1), msrBits);
  platform::pollLines();
}

std::uint8_t SerialTest::mcr() { return platform::inPort(0x3FC); }
// Reads the interrupt enable register only while LCR bit 7 is clear; with it set, this port holds
// the divisor's high byte.
std::uint8_t SerialTest::ier() { return platform::inPort(0x3F9); }

std::uint16_t SerialTest::divisor() {
  const std::uint8_t lcr = platform::inPort(0x3FB);
  // Bit 7 of LCR maps the divisor onto the first two ports, and the old value must go back or data
  // and IER stay hidden. High 1 and low 0x80 give 0x180, or 384, which is 300 bit/s.
  platform::outPort(0x3FB, lcr | 0x80);
  const std::uint16_t value = static_cast<std::uint16_t>(platform::inPort(0x3F8) | platform::inPort(0x3F9) << 8);
  platform::outPort(0x3FB, lcr);
  return value;
}

std::string SerialTest::readBytes(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char>(readByte()));
  return out;
}

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

void LineTest::SetUp() {
  HeadlessTest::SetUp();
  platform::resetIoBus();
  platform::resetLines();
  resetSerialDriver();
  platform::setNameLookupGate(loopbackNamesOnly);
}

void LineTest::TearDown() {
  closePort();
  resetSerialDriver();
  platform::resetLines();
  // The gate is global, so it is lifted again for tests that follow.
  platform::setNameLookupGate(nullptr);
  HeadlessTest::TearDown();
}

void LineTest::open(const std::string& connection) {
  platform::setLineConnection(1, connection);
  openPort(1);
  setLineParams(38400, 'N', 8, 1);
}

std::string LineTest::drain() {
  std::string got;
  while (!receiveEmpty()) got.push_back(static_cast<char>(readByte()));
  return got;
}

std::string LineTest::readUntil(const std::string& needle, int realMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  std::string got;
  // Takes one byte at a time and stops right behind the needle; later bytes stay for the next
  // call.
  while (got.find(needle) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    if (!receiveEmpty())
      got.push_back(static_cast<char>(readByte()));
    else
      platform::waitForEvents(20);
  }
  return got;
}

bool LineTest::waitForCarrier(bool wanted, int realMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  while (carrierDetect() != wanted) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Bytes that arrive meanwhile are thrown away, so read wanted text first.
    if (receiveEmpty()) platform::waitForEvents(20);
    else readByte();
  }
  return true;
}

bool LineTest::serviceUntil(const std::function<bool()>& condition, int realMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  // Tested before the deadline, so a condition that already holds succeeds even with a limit of 0.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    platform::waitForEvents(20);
  }
  return true;
}

void LineTest::idle(std::uint32_t ms) { platform::delayMs(ms); }
