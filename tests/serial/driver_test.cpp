// The serial driver at register level, against the 8250 model and a
// recording line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/dos/clock.h"
#include "platform/dos/exit_chain.h"
#include "platform/line/line_port.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/pic_8259.h"
#include "platform/pc/uart_8250.h"
#include "serial/driver.h"
#include "serial/driver_config.h"
#include "serial/driver_state.h"
#include "tests/serial/serial_fixture.h"

using namespace platform::uart_bits;

namespace {
// CTS and DSR both high, the state in which the transmitter may run. CTS gates sending even with
// RTS/CTS flow control off, so a test that expects bytes on the line needs it.
constexpr std::uint8_t kCtsDsr = msrCts | msrDsr;

// Sets the driver's settings and nothing else, so it has to run before openPort, which works out
// the marks from rxRingSize. A size of 40 gives low 10, high 30 and full 36.
void smallRing(std::uint16_t size, bool xon, bool rts) {
  rxRingSize = size;
  xonXoffEnabled = xon;
  rtsCtsEnabled = rts;
}
}  // namespace

TEST_F(SerialTest, OpenProgramsTheUartAndThe8259) {
  // 0xB8 has bit 4 set, so IRQ 4 starts out masked. Opening clears that bit alone, giving 0xA8.
  // The vector checked below is 0x0C because IRQ 0 sits at 0x08.
  platform::outPort(0x21, 0xB8);
  openPort(1);
  ASSERT_TRUE(portOpen);
  EXPECT_EQ(mcr(), 0x0B);
  EXPECT_EQ(ier(), 0x09);
  EXPECT_EQ(platform::inPort(0x3FB), 0x03);
  EXPECT_EQ(platform::picMask(), 0xA8) << "IRQ 4 unmasked, the rest as they were";
  EXPECT_EQ(platform::getInterruptVector(0x0C), &uartInterrupt);
  EXPECT_EQ(rxLowMark, 1536);
  EXPECT_EQ(rxHighMark, 4608);
  EXPECT_EQ(rxFullMark, 5526);
  ASSERT_FALSE(line.controls.empty());
  // Each pair is DTR first, RTS second.
  EXPECT_EQ(line.controls.back(), std::make_pair(true, true));
}

// The low mark is a quarter of the ring and the high mark three quarters. The full mark divides
// before it multiplies: 1024 / 10 = 102, times 9 is 918, while 1024 * 9 / 10 would give 921.
TEST_F(SerialTest, ThresholdsForA1024ByteRing) {
  rxRingSize = 1024;
  openPort(1);
  EXPECT_EQ(rxLowMark, 256);
  EXPECT_EQ(rxHighMark, 768);
  EXPECT_EQ(rxFullMark, 918);
}

// A refusal has to leave no ring behind, both for a port number outside the range and for a valid
// one with no UART at its address.
TEST_F(SerialTest, RefusedOpensLeaveThePortClosed) {
  for (std::int16_t com : {0, 5, -1}) {
    openPort(com);
    EXPECT_FALSE(portOpen) << "COM " << com;
  }
  platform::setLineConnection(1, "none");
  openPort(1);
  EXPECT_FALSE(portOpen) << "nothing answers at 3F8h";
  EXPECT_EQ(rxRing, nullptr);
}

// The port is never opened here. The neutral answers are an empty receiver and a transmitter with
// room, so a caller polling either one is not left waiting on a closed port. DCD is raised on the
// line and must still not show through carrierDetect.
TEST_F(SerialTest, AClosedPortAnswersNeutrally) {
  EXPECT_EQ(readByte(), 0);
  EXPECT_TRUE(receiveEmpty());
  EXPECT_TRUE(transmitHasRoom());
  remoteModemLines(kCtsDsr | msrDcd);
  EXPECT_FALSE(carrierDetect());
  EXPECT_FALSE(sendByte('x')) << "not queued";
  EXPECT_FALSE(sendString("abc"));
  raiseDtr();
  setRts(true);
  sendBreak();
  setLineParams(9600, 'N', 8, 1);
  EXPECT_EQ(line.sent, "");
  EXPECT_TRUE(line.breaks.empty());
  EXPECT_TRUE(line.settings.empty());
}

// With both kinds of flow control off nothing stops the sender. All 16 slots hold data, so full
// and empty are told apart by rxCount and not by a slot kept free.
TEST_F(SerialTest, AFullRingKeepsEveryByteAndLosesTheNext) {
  smallRing(16, false, false);
  openPort(1);
  std::string sent;
  for (int i = 0; i < 17; ++i) sent.push_back(static_cast<char>('a' + i));
  remoteSends(sent);
  EXPECT_EQ(rxCount, 16);
  EXPECT_EQ(platform::lineQueued(1), 0u) << "the 17th byte reached the UART and was dropped";
  EXPECT_EQ(readBytes(16), sent.substr(0, 16));
  EXPECT_TRUE(receiveEmpty());
  EXPECT_EQ(readByte(), 0);
}

// 25 bytes pass through 8 slots. As 5 does not divide 8, successive bursts meet the end of the
// ring at different places: positions running on from 0 would start them at 0, 5, 2, 7 and 4.
TEST_F(SerialTest, RingWrapsAroundInOrder) {
  smallRing(8, false, false);
  openPort(1);
  std::string got;
  for (int round = 0; round < 5; ++round) {
    remoteSends("12345");
    got += readBytes(5);
  }
  EXPECT_EQ(got, "1234512345123451234512345");
}

// 17 is XON and 19 is XOFF. With XON/XOFF on, the driver acts on them and stores neither, so only
// "ab" reaches the reader.
TEST_F(SerialTest, FlowBytesAreDataOnlyWithoutXonXoff) {
  struct Case {
    bool xon;
    std::string expected;
  };
  for (const Case& c : {Case{true, "ab"}, Case{false, bytes({'a', 17, 19, 'b'})}}) {
    resetSerialDriver();
    xonXoffEnabled = c.xon;
    openPort(1);
    remoteSends(bytes({'a', 17, 19, 'b'}));
    std::string got;
    while (!receiveEmpty()) got.push_back(static_cast<char>(readByte()));
    EXPECT_EQ(got, c.expected) << "xonXoff " << c.xon;
    // openPort on an open port changes nothing, so without this close the next case could not
    // start from a fresh open.
    closePort();
  }
}

// One XOFF goes out as the count reaches 30 and a second as it reaches 36, with none for the bytes
// between or after. The second is for a remote end that missed or ignored the first.
TEST_F(SerialTest, XoffAtExactlyHighAndFullMarks) {
  smallRing(40, true, false);  // low 10, high 30, full 36
  openPort(1);
  // Otherwise the line would itself obey the first XOFF and hold everything after byte 30, and the
  // full mark would never be reached.
  platform::setLineXonXoffAt(0x3F8, false);  // a remote end that does not stop
  for (int count = 1; count <= 40; ++count) {
    remoteSends('x');
    const std::size_t xoffs = std::count(line.sent.begin(), line.sent.end(), kXoff);
    // Count 29 expects none, 30 to 35 expect one, and 36 to 40 expect two.
    const std::size_t expected = count < 30 ? 0 : count < 36 ? 1 : 2;
    ASSERT_EQ(xoffs, expected) << "after " << count << " bytes";
  }
  EXPECT_EQ(line.sent, bytes({kXoff, kXoff}));
  EXPECT_EQ(lastFlowByteSent, kXoff);
  // Reading down: XON once at the low mark, not again at 0 (no XOFF since).
  readBytes(29);
  EXPECT_EQ(line.sent, bytes({kXoff, kXoff})) << "rxCount 11";
  readBytes(1);
  EXPECT_EQ(line.sent, bytes({kXoff, kXoff, kXon})) << "rxCount reached rxLowMark";
  readBytes(10);
  EXPECT_EQ(rxCount, 0);
  EXPECT_EQ(line.sent, bytes({kXoff, kXoff, kXon}));
}

// An XON answers an XOFF that was really written, not one still waiting in pendingFlowByte. If the
// late XOFF went unanswered, the remote end would stay stopped with our ring empty.
TEST_F(SerialTest, XonOnlyAfterAnXoffWasWritten) {
  smallRing(40, true, false);
  openPort(1);
  platform::setLineXonXoffAt(0x3F8, false);
  remoteModemLines(msrDsr);  // CTS low: the XOFF cannot leave
  remoteSends(std::string(30, 'x'));
  EXPECT_EQ(pendingFlowByte, kXoff);
  readBytes(25);  // through rxLowMark: no XOFF was written, so no XON
  EXPECT_EQ(pendingFlowByte, kXoff);
  EXPECT_EQ(line.sent, "");
  remoteModemLines(kCtsDsr);  // the modem-status interrupt restarts sending
  EXPECT_EQ(line.sent, bytes({kXoff}));
  // The count went past the low mark of 10 while the XOFF was still pending. A check for rxCount
  // equal to rxLowMark alone would therefore never send this XON.
  readBytes(5);  // to 0: now the XOFF that went out is answered
  EXPECT_EQ(line.sent, bytes({kXoff, kXon}));
}

// The same marks drive RTS in place of XOFF and XON. The line obeys RTS, so of 60 bytes 30 are
// delivered and 30 wait outside the UART, where none can be lost.
TEST_F(SerialTest, RtsFollowsTheThresholdsAndHoldsTheLine) {
  smallRing(40, false, true);
  openPort(1);
  remoteSends(std::string(60, 'y'));
  EXPECT_EQ(rxCount, 30) << "RTS dropped at rxHighMark and the line stopped";
  EXPECT_FALSE(mcr() & mcrRts);
  EXPECT_EQ(platform::lineQueued(1), 30u);
  readBytes(19);
  EXPECT_FALSE(mcr() & mcrRts) << "rxCount 11";
  const std::size_t controls = line.controls.size();
  // This single read takes rxCount from 11 to 10 and raises RTS. The line delivers 20 more bytes
  // before the call returns, which reaches 30 and drops RTS again, hence two control changes from
  // one read.
  readBytes(1);
  ASSERT_EQ(line.controls.size(), controls + 2);
  EXPECT_EQ(line.controls[controls], std::make_pair(true, true)) << "raised at rxLowMark";
  EXPECT_EQ(line.controls[controls + 1], std::make_pair(true, false)) << "and dropped again at the high mark";
  EXPECT_EQ(rxCount, 30) << "the line delivered again up to the high mark";
  // After 20 of these reads the count is 10, RTS rises and the last 10 bytes arrive, making 20.
  // The other 10 reads leave the 10 expected below.
  readBytes(30);
  remoteSends("");
  EXPECT_EQ(rxCount, 10);
  EXPECT_EQ(readBytes(10), std::string(10, 'y'));
}

// rtsCtsEnabled governs only what the driver does with its own RTS. 38 bytes pass the high mark of
// 30 without dropping it, and reading down to 0 does not raise it after setRts(false). The remote
// end's CTS is obeyed either way.
TEST_F(SerialTest, WithoutRtsCtsRtsStaysAsSetButCtsStillGates) {
  smallRing(40, false, false);
  openPort(1);
  remoteSends(std::string(38, 'z'));
  EXPECT_TRUE(mcr() & mcrRts);
  setRts(false);
  readBytes(38);
  EXPECT_FALSE(mcr() & mcrRts) << "readByte leaves RTS alone";
  remoteModemLines(msrDsr);
  sendString("held");
  EXPECT_EQ(line.sent, "");
  remoteModemLines(kCtsDsr);
  EXPECT_EQ(line.sent, "held");
}

// The starting values cover RTS already on (0x0B, 0x1F) and off (the others), with different
// neighbours set. From 0x1D, setRts(false) leaves 0x1D and setRts(true) gives 0x1F. A driver that
// wrote a fixed value would disturb the other bits.
TEST_F(SerialTest, SetRtsChangesOnlyBit1) {
  openPort(1);
  for (std::uint8_t start : {0x0B, 0x09, 0x01, 0x1D, 0x08, 0x1F}) {
    platform::outPort(0x3FC, start);
    setRts(false);
    EXPECT_EQ(mcr(), start & ~mcrRts) << std::hex << int(start);
    setRts(true);
    EXPECT_EQ(mcr(), start | mcrRts) << std::hex << int(start);
  }
}

// The line must see both edges, so the last two recorded pairs are checked as well as the final
// register value.
TEST_F(SerialTest, DtrOperationsTouchOnlyBit0) {
  openPort(1);
  dropDtr();
  EXPECT_EQ(mcr(), 0x0A);
  raiseDtr();
  EXPECT_EQ(mcr(), 0x0B);
  EXPECT_EQ(line.controls.back(), std::make_pair(true, true));
  EXPECT_EQ(line.controls[line.controls.size() - 2], std::make_pair(false, true));
}

// The divisor is 115200 / baud, rounded down: 9600 gives 12 and 65535 gives 1. Baud 0 would divide
// by zero and baud 1 would need 115200, which does not fit 16 bits, so both end at 57600, the
// divisor for baud 2.
TEST_F(SerialTest, LineParamsDivisorAndFraming) {
  openPort(1);
  struct Case {
    std::uint16_t baud;
    std::uint16_t divisor;
  };
  for (const Case& c : {Case{0, 57600}, Case{1, 57600}, Case{2, 57600}, Case{300, 384}, Case{2400, 48},
                        Case{9600, 12}, Case{38400, 3}, Case{57600, 2}, Case{65535, 1}}) {
    setLineParams(c.baud, 'N', 8, 1);
    EXPECT_EQ(divisor(), c.divisor) << "baud " << c.baud;
    EXPECT_EQ(line.settings.back().first, c.divisor) << "the line was told, baud " << c.baud;
  }
  // The low two bits of the LCR are the data bits minus 5, and 0x04 means two stop bits. E, 7, 2
  // is 0x18 + 0x02 + 0x04 = 0x1E. Values out of range fall back: data 9 or 4 to 8 bits, stop 3 to
  // one, parity X to none. A lower-case letter counts as its capital.
  struct Framing {
    char parity;
    std::uint8_t data, stop, lcr;
  };
  for (const Framing& f : {Framing{'N', 8, 1, 0x03}, Framing{'O', 7, 1, 0x0A}, Framing{'E', 7, 2, 0x1E},
                           Framing{'S', 5, 1, 0x28}, Framing{'M', 6, 2, 0x3D}, Framing{'X', 9, 3, 0x03},
                           Framing{'e', 4, 2, 0x1F}}) {
    setLineParams(2400, f.parity, f.data, f.stop);
    EXPECT_EQ(platform::inPort(0x3FB), f.lcr) << f.parity << int(f.data) << int(f.stop);
    EXPECT_EQ(line.settings.back(), std::make_pair(std::uint16_t{48}, f.lcr));
  }
}

// 0x43 is 8N1 with the break bit, 0x40. Reaching the divisor takes LCR bit 7, so the register is
// written more than once, and each write has to keep 0x40. Losing it even briefly would record a
// second entry in line.breaks.
TEST_F(SerialTest, LineParamsKeepABreakInProgress) {
  openPort(1);
  platform::outPort(0x3FB, 0x43);
  setLineParams(9600, 'E', 7, 1);
  EXPECT_EQ(platform::inPort(0x3FB), 0x40 | 0x1A);
  EXPECT_EQ(line.breaks.size(), 1u) << "the break was not interrupted";
}

// Each entry is the break state and the time in milliseconds at which it changed. Afterwards the
// LCR must be back at its framing, 0x03, with the break bit gone.
TEST_F(SerialTest, BreakHeldFor500ms) {
  openPort(1);
  sendBreak();
  ASSERT_EQ(line.breaks.size(), 2u);
  EXPECT_TRUE(line.breaks[0].first);
  EXPECT_FALSE(line.breaks[1].first);
  EXPECT_EQ(line.breaks[1].second - line.breaks[0].second, 500u);
  EXPECT_EQ(platform::inPort(0x3FB), 0x03);
}

// 0x09 has RTS off, unlike the 0x0B that a first open writes, so a second initialisation would
// show in the MCR. The same ring pointer and count show that unread bytes survive.
TEST_F(SerialTest, SecondOpenChangesNothing) {
  openPort(1);
  remoteSends("keep");
  std::uint8_t* ring = rxRing;
  platform::outPort(0x3FC, 0x09);
  openPort(1);
  EXPECT_EQ(rxRing, ring);
  EXPECT_EQ(mcr(), 0x09);
  EXPECT_EQ(rxCount, 4);
  EXPECT_EQ(readBytes(4), "keep");
}

// The mask goes from 0xB8 to 0xA8 on opening, to 0xA1 when others change bits 0 and 3, and to 0xB1
// on closing. Writing back the whole saved mask would give 0xB8 and undo the others' changes.
TEST_F(SerialTest, CloseLeavesDtrOnAndRestoresOnlyItsMaskBit) {
  platform::outPort(0x21, 0xB8);  // IRQ 3, 4, 5 and 7 masked
  platform::outPort(0x3FC, 0x00);
  platform::outPort(0x3F9, 0x00);
  // A lambda without captures converts to a plain function pointer, which is what the vector table
  // holds and what the comparison after closing casts to.
  auto previous = [] {};
  platform::setInterruptVector(0x0C, previous);
  openPort(1);
  platform::outPort(0x21, static_cast<std::uint8_t>((platform::picMask() | 0x01) & ~0x08));  // others change meanwhile
  closePort();
  EXPECT_FALSE(portOpen);
  EXPECT_EQ(platform::picMask(), (0xB8 | 0x01) & ~0x08);
  EXPECT_EQ(mcr(), 0x01) << "savedMcr or DTR";
  EXPECT_EQ(ier(), 0x00);
  EXPECT_EQ(platform::getInterruptVector(0x0C), static_cast<platform::InterruptHandler>(previous));
  EXPECT_EQ(rxRing, nullptr);
  EXPECT_EQ(txRing, nullptr);
  // Dropping DTR commonly makes a modem hang up, so closing the port must not do it.
  EXPECT_TRUE(line.controls.back().first) << "the line still sees DTR";
}

// The first session ends with two unread bytes and sending stopped by the remote XOFF (19). If
// either outlived the close, the next session would read old data or never transmit.
TEST_F(SerialTest, ReopenStartsTheRingsAndFlowStateAgain) {
  xonXoffEnabled = true;
  openPort(1);
  remoteSends(bytes({19, 'a', 'b'}));
  EXPECT_FALSE(txAllowed);
  closePort();
  openPort(1);
  EXPECT_TRUE(txAllowed);
  EXPECT_EQ(rxCount, 0);
  EXPECT_EQ(pendingFlowByte, 0);
  EXPECT_TRUE(mcr() & mcrDtr);
}

TEST_F(SerialTest, SendsInOrderAndStopsOnRemoteXoff) {
  xonXoffEnabled = true;
  openPort(1);
  sendString("one");
  EXPECT_EQ(line.sent, "one");
  remoteSends(kXoff);
  sendString("two");
  EXPECT_EQ(line.sent, "one") << "held by XOFF";
  // All three bytes are still in the ring: the XOFF holds back even the first, which would
  // otherwise go straight to the UART.
  EXPECT_EQ(txCount, 3);
  remoteSends(kXon);
  EXPECT_EQ(line.sent, "onetwo") << "XON restarts the transmitter without another sendByte";
}

TEST_F(SerialTest, SendBlockQueuesABlockInOrderAndSaysHowMuchItQueued) {
  openPort(1);
  std::string data(3000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
  // This local hides the fixture's bytes() helper for the rest of the test.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  EXPECT_EQ(sendBlock(bytes, data.size()), data.size()) << "three rings' worth";
  EXPECT_EQ(line.sent, data);

  line.sent.clear();
  line.accepting = false;
  // With no waiter installed, a stalled line ends the call after a limited time. The count
  // returned is the caller's only way to know where to resume, so it must match exactly what later
  // leaves the ring.
  const std::size_t queued = sendBlock(bytes, data.size());
  EXPECT_LT(queued, data.size()) << "a line that takes nothing ends the wait";
  EXPECT_GE(queued, std::size_t{txRingSize}) << "the ring filled first";
  line.accepting = true;
  platform::pollLines();
  EXPECT_EQ(line.sent, data.substr(0, queued)) << "what was queued goes out whole, and nothing after it";
}

// readBlock must work the flow marks just as single reads do. Each burst of 33 lies between the
// high mark, 30, and the full mark, 36, so each round brings one XOFF and, once the count is down
// to 10 or less, one XON.
TEST_F(SerialTest, ReadBlockTakesWhatReadByteWouldAcrossTheRingsEnd) {
  smallRing(40, true, false);  // low 10, high 30, full 36
  openPort(1);
  platform::setLineXonXoffAt(0x3F8, false);
  std::string sent, got;
  std::uint8_t into[64];
  for (int round = 0; round < 4; ++round) {
    std::string burst;
    for (int i = 0; i < 33; ++i) burst.push_back(static_cast<char>('a' + (round * 33 + i) % 26));
    remoteSends(burst);
    sent += burst;
    const std::size_t n = readBlock(into, 20);  // rxCount 33 to 13: not yet at the low mark
    EXPECT_EQ(n, 20u);
    got.append(reinterpret_cast<char*>(into), n);
    EXPECT_EQ(line.sent.back(), static_cast<char>(kXoff)) << "round " << round;
    // The buffer is filled while the arguments are evaluated, before append copies from it. The
    // call asks for 64 and gets the 13 that are there, without waiting for more.
    got.append(reinterpret_cast<char*>(into), readBlock(into, sizeof into));  // past it, to 0
    EXPECT_EQ(line.sent.back(), static_cast<char>(kXon)) << "round " << round;
  }
  EXPECT_EQ(got, sent) << "in order, across the ring's end four times";
  EXPECT_EQ(readBlock(into, sizeof into), 0u);
  closePort();
  remoteSends("more");
  EXPECT_EQ(readBlock(into, sizeof into), 0u) << "a closed port gives nothing";
}

// The counterpart for blocks of the RTS test with readBytes: 19 bytes leave 11, just above the low
// mark, and one more reaches it.
TEST_F(SerialTest, ReadBlockRaisesRtsAtTheLowMark) {
  smallRing(40, false, true);
  openPort(1);
  remoteSends(std::string(60, 'y'));
  EXPECT_FALSE(mcr() & mcrRts);
  std::uint8_t into[64];
  EXPECT_EQ(readBlock(into, 19), 19u);
  EXPECT_FALSE(mcr() & mcrRts) << "rxCount 11";
  const std::size_t controls = line.controls.size();
  EXPECT_EQ(readBlock(into, 1), 1u);
  ASSERT_GE(line.controls.size(), controls + 1);
  EXPECT_EQ(line.controls[controls], std::make_pair(true, true)) << "raised at rxLowMark";
  std::size_t got = 20;
  // The loop takes 0 as the end of the data. That holds only because a block read that crosses the
  // low mark raises RTS and the line refills the ring before the next call.
  for (std::size_t n; (n = readBlock(into, sizeof into)) > 0;) got += n;
  EXPECT_EQ(got, 60u) << "the line delivered the rest as the ring took it";
}

// The remote XOFF is acted on and not stored, so rxCount stays at 30 and 20 reads land on the low
// mark of 10. If our XON also waited for txAllowed, two ends that had stopped each other would
// never start again.
TEST_F(SerialTest, QueuedXonLeavesAheadOfDataWhileRemoteStoppedUs) {
  smallRing(40, true, false);
  openPort(1);
  platform::setLineXonXoffAt(0x3F8, false);
  remoteSends(std::string(30, 'x'));
  EXPECT_EQ(line.sent, bytes({kXoff}));
  remoteSends(kXoff);  // the remote end stops us too
  sendString("data");
  EXPECT_EQ(line.sent, bytes({kXoff}));
  readBytes(20);  // rxLowMark: XON must leave although txAllowed was false
  EXPECT_EQ(line.sent, bytes({kXoff, kXon}) + "data");
}

// The capacity is the ring plus the UART's holding register, so five bytes fit with a ring of 4.
// The refused f and g must not turn up later, which is why "abcdeh" is the whole of what is sent.
TEST_F(SerialTest, ALineThatTakesNothingFillsTheRingThenSendByteGivesUp) {
  txRingSize = 4;
  openPort(1);
  line.accepting = false;
  EXPECT_TRUE(sendString("abcde"));  // 1 in THR, 4 in the ring
  EXPECT_EQ(txCount, 4);
  for (const char byte : {'f', 'g'}) {
    const std::uint64_t before = platform::monotonicMs();
    EXPECT_FALSE(sendByte(byte)) << "without a waiter the wait has a limit";
    EXPECT_EQ(platform::monotonicMs() - before, kTransmitStallMs) << byte << ": every byte waits its own time";
    EXPECT_EQ(txCount, 4) << byte << " was not queued";
  }
  line.accepting = true;
  platform::pollLines();
  EXPECT_EQ(line.sent, "abcde");
  EXPECT_TRUE(sendByte('h'));
  EXPECT_EQ(line.sent, "abcdeh");
}

namespace {
// A waiter that records what it is told, ends the wait at endAtMs and
// lets the line take data again at resumeAtMs.
struct WaiterScript {
  // UINT32_MAX stands for a moment that never comes, so a case sets just the event it wants.
  std::uint32_t endAtMs = UINT32_MAX, resumeAtMs = UINT32_MAX;
  RecordingLine* line = nullptr;
  std::vector<TransmitWait> phases;
  std::uint32_t lastWaitedMs = 0;
};
// Shared with the test through a global because the waiter is a plain function that gets only the
// phase and the time waited.
WaiterScript script;
bool scriptedWaiter(TransmitWait phase, std::uint32_t waitedMs) {
  // Repeated waiting calls are folded into one entry, as their number depends on timing. begin and
  // end are recorded each time, so a doubled one would show.
  if (script.phases.empty() || script.phases.back() != phase || phase != TransmitWait::waiting)
    script.phases.push_back(phase);
  script.lastWaitedMs = waitedMs;
  if (phase != TransmitWait::waiting) return true;
  // The line is released from inside the wait, and the call still returns true here, so it is the
  // driver that must notice the new room and finish.
  if (waitedMs >= script.resumeAtMs) script.line->accepting = true;
  return waitedMs < script.endAtMs;
}
}  // namespace

TEST_F(SerialTest, TheWaiterDecidesHowLongSendByteWaits) {
  struct Case {
    const char* what;
    std::uint32_t endAtMs, resumeAtMs;
    bool queued;
    std::string sentAfterwards;  // once the line takes data again
  };
  const Case cases[] = {
      {"ended after 30 s", 30'000, UINT32_MAX, false, "abcde"},
      {"ended at once", 0, UINT32_MAX, false, "abcde"},
      {"the line resumes after 25 s", UINT32_MAX, 25'000, true, "abcdefgh"},
  };
  for (const Case& c : cases) {
    // txRingSize has to be set while the port is closed, since an open on an open port is ignored.
    closePort();
    txRingSize = 4;
    openPort(1);
    line.sent.clear();
    line.accepting = false;
    script = WaiterScript{c.endAtMs, c.resumeAtMs, &line, {}, 0};
    transmitWaiter = scriptedWaiter;
    EXPECT_TRUE(sendString("abcde")) << c.what << ": room enough, no wait";
    EXPECT_TRUE(script.phases.empty()) << c.what;
    // The ring is full, so f has to wait. If the wait is ended, sendString gives up there and
    // never tries g or h, so the phases show one wait and not three.
    EXPECT_EQ(sendString("fgh"), c.queued) << c.what;
    EXPECT_EQ(script.phases, (std::vector<TransmitWait>{TransmitWait::begin, TransmitWait::waiting, TransmitWait::end}))
        << c.what;
    EXPECT_GE(script.lastWaitedMs, std::min(c.endAtMs, c.resumeAtMs)) << c.what;
    // The waiter is asked at intervals, so the wait may overrun its moment by up to
    // kTransmitWaitWakeMs. The + 1 makes that bound inclusive.
    EXPECT_LT(script.lastWaitedMs, std::min(c.endAtMs, c.resumeAtMs) + kTransmitWaitWakeMs + 1) << c.what;
    line.accepting = true;
    for (int i = 0; i < 10; ++i) platform::pollLines();
    EXPECT_EQ(line.sent, c.sentAfterwards) << c.what << ": nothing after the byte not queued";
  }
}

TEST_F(SerialTest, CarrierFollowsDcd) {
  openPort(1);
  EXPECT_FALSE(carrierDetect());
  remoteModemLines(kCtsDsr | msrDcd);
  EXPECT_TRUE(carrierDetect());
  remoteModemLines(kCtsDsr);
  EXPECT_FALSE(carrierDetect());
}

// The chain is emptied first so that only the driver's handler runs, and again at the end so that
// it does not stay registered for later tests.
TEST_F(SerialTest, ExitHandlerClosesThePortWithDtrOn) {
  platform::resetExitChain();
  initSerialDriver();
  openPort(1);
  platform::runExitHandlers();
  EXPECT_FALSE(portOpen);
  EXPECT_TRUE(mcr() & mcrDtr);
  platform::resetExitChain();
}

// A byte that arrives while its interrupt is held back must be kept and delivered once the way is
// open, by the processor's flag in the first half and by bit 4 of the 8259 mask in the second.
TEST_F(SerialTest, InterruptsWaitWhileMaskedOrFlagClear) {
  openPort(1);
  platform::disableInterrupts();
  remoteSends("a");
  EXPECT_EQ(rxCount, 0) << "flag clear";
  platform::enableInterrupts();
  EXPECT_EQ(rxCount, 1);
  platform::outPort(0x21, platform::picMask() | 0x10);
  remoteSends("b");
  EXPECT_EQ(rxCount, 1) << "IRQ 4 masked";
  platform::outPort(0x21, platform::picMask() & ~0x10);
  EXPECT_EQ(rxCount, 2);
  EXPECT_EQ(platform::picInService(), 0) << "every interrupt ended with EOI";
}

TEST_F(SerialTest, OtherComPortsUseTheirStandardResources) {
  RecordingLine com2;
  platform::attachLineBackend(2, recordingBackend(com2));
  platform::lineSetModemInputs(*platform::lineForCom(2), kCtsDsr);
  useStandardPort(2);
  platform::outPort(0x21, 0xB8);
  openPort(2);
  ASSERT_TRUE(portOpen);
  EXPECT_EQ(platform::picMask(), 0xB0);
  sendString("com2");
  EXPECT_EQ(com2.sent, "com2");
  EXPECT_EQ(line.sent, "");
  closePort();
  // com2 is a local that the attached backend records into, so the lines are reset before it goes
  // out of scope.
  platform::resetLines();
}
