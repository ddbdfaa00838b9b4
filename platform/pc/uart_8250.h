#pragma once
// A register model of the 8250 family: the 16450 (National Semiconductor
// 16450 datasheet) and, where fifoPresent is set, the 16550A with its two
// 16-byte FIFOs behind FCR. A plain model answers a FIFO probe with none.
// The model knows nothing of what the line is connected to: a register
// write reports what it changed on the line side (uartWrite's result), and
// the line side hands bytes and modem status back through uartReceive, the
// receive window and uartSetModemInputs.
#include <cstdint>

namespace platform {

// Register offsets from the base address.
namespace uart_reg {
constexpr int data = 0, ier = 1, iir = 2, fcr = 2, lcr = 3, mcr = 4, lsr = 5, msr = 6, scratch = 7;
}

namespace uart_bits {
// IER
constexpr std::uint8_t ierReceived = 0x01, ierTransmit = 0x02, ierLineStatus = 0x04, ierModem = 0x08;
// FCR
constexpr std::uint8_t fcrEnable = 0x01, fcrClearReceive = 0x02, fcrClearTransmit = 0x04, fcrTrigger = 0xC0;
// IIR: both bits 7-6 are set while the FIFOs are on.
constexpr std::uint8_t iirFifosOn = 0xC0, iirCause = 0x0F;
// LCR
constexpr std::uint8_t lcrBreak = 0x40, lcrDlab = 0x80;
// MCR
constexpr std::uint8_t mcrDtr = 0x01, mcrRts = 0x02, mcrOut1 = 0x04, mcrOut2 = 0x08, mcrLoop = 0x10;
// LSR
constexpr std::uint8_t lsrDataReady = 0x01, lsrOverrun = 0x02, lsrParity = 0x04, lsrFraming = 0x08;
constexpr std::uint8_t lsrBreak = 0x10, lsrThrEmpty = 0x20, lsrTxEmpty = 0x40;
constexpr std::uint8_t lsrErrors = lsrOverrun | lsrParity | lsrFraming | lsrBreak;
// MSR: delta bits 0..3, line states 4..7
constexpr std::uint8_t msrDeltaCts = 0x01, msrDeltaDsr = 0x02, msrTrailingRi = 0x04, msrDeltaDcd = 0x08;
constexpr std::uint8_t msrCts = 0x10, msrDsr = 0x20, msrRi = 0x40, msrDcd = 0x80;
}  // namespace uart_bits

constexpr int kUartFifoDepth = 16;

// What a register write changed on the line side.
enum UartEffect : unsigned {
  uartNoEffect = 0,
  uartTransmitLoaded = 1,  // THR (or the transmit FIFO) took a byte
  uartModemControl = 2,    // DTR, RTS or loopback changed
  uartLineSettings = 4,    // divisor or framing changed
  uartBreakChanged = 8,    // LCR bit 6 changed
  uartFifoControl = 16,    // FCR turned the FIFOs on or off, or cleared the receiver
};

struct Uart8250 {
  std::uint8_t rbr = 0, ier = 0, lcr = 0, mcr = 0, scratch = 0;
  std::uint8_t lsr = uart_bits::lsrThrEmpty | uart_bits::lsrTxEmpty;
  std::uint8_t msrDeltas = 0;    // bits 0..3
  std::uint8_t lineInputs = 0;   // CTS, DSR, RI, DCD from the line, in MSR positions
  std::uint16_t divisor = 12;    // 9600 bit/s, what the BIOS leaves after POST
  bool thrInterrupt = false;     // the THRE interrupt is pending
  // The 16550A: the chip has FIFOs, and FCR has them on (with the receive
  // trigger level of FCR bits 7-6: 1, 4, 8 or 14 bytes).
  bool fifoPresent = false;
  bool fifoEnabled = false;
  std::uint8_t rxTrigger = 1;
  // Bytes written and not yet taken by the line: THR's one on a 16450, up
  // to 16 in the transmit FIFO.
  std::uint8_t txFifo[kUartFifoDepth] = {};
  std::uint8_t txHead = 0, txCount = 0;
  // Set by the line when it takes what the transmit FIFO holds at its next
  // step rather than byte by byte as it is written.
  bool transmitLater = false;
  // The receive FIFO, with the FIFOs on: a window on the bytes at the head
  // of the line's queue that the receiver holds now. The line opens it; RBR
  // reads take from it and count what they took, which the line then drops
  // from its queue. A byte the window does not hold has not been received.
  const std::uint8_t* rxWindow = nullptr;
  std::uint16_t rxWindowCount = 0;  // bytes left to read
  std::uint16_t rxWindowTaken = 0;  // bytes read since the line last counted
};

// Bytes the receiver holds: RBR's, and what is left in the receive window.
inline unsigned uartReceiverHolds(const Uart8250& u) {
  return u.rxWindowCount + ((u.lsr & uart_bits::lsrDataReady) ? 1u : 0u);
}

// IIR as a read would give it now (bit 0 clear: an interrupt is pending).
// Priorities of the 16450: line status, received data, THR empty, modem
// status. With the FIFOs on, received data below the trigger level shows as
// a character time-out (0Ch): the line delivers a burst at once, so no more
// is on its way.
inline std::uint8_t uartInterruptId(const Uart8250& u) {
  using namespace uart_bits;
  const std::uint8_t fifo = u.fifoEnabled ? iirFifosOn : 0;
  if ((u.ier & ierLineStatus) && (u.lsr & lsrErrors)) return fifo | 0x06;
  if (u.ier & ierReceived) {
    const unsigned held = uartReceiverHolds(u);
    if (held) return fifo | (u.fifoEnabled && held < u.rxTrigger ? 0x0C : 0x04);
  }
  if ((u.ier & ierTransmit) && u.thrInterrupt) return fifo | 0x02;
  if ((u.ier & ierModem) && u.msrDeltas) return fifo | 0x00;
  return fifo | 0x01;
}

// In loopback the four modem inputs are wired to the MCR outputs inside the
// chip: RTS to CTS, DTR to DSR, OUT1 to RI, OUT2 to DCD.
inline std::uint8_t uartLoopbackInputs(std::uint8_t mcr) {
  using namespace uart_bits;
  return static_cast<std::uint8_t>(((mcr & mcrRts) ? msrCts : 0) | ((mcr & mcrDtr) ? msrDsr : 0) |
                                   ((mcr & mcrOut1) ? msrRi : 0) | ((mcr & mcrOut2) ? msrDcd : 0));
}
inline std::uint8_t uartVisibleInputs(const Uart8250& u) {
  return (u.mcr & uart_bits::mcrLoop) ? uartLoopbackInputs(u.mcr) : u.lineInputs;
}

// The rest of uartRead: the divisor latch (behind data and IER while DLAB
// is set), LCR, MCR and scratch.
std::uint8_t uartReadOther(Uart8250& uart, int reg);
// A register read with its side effects. RBR (a read takes the byte), LSR
// (a read clears its error bits), IIR (a read acknowledges THRE), IER and
// MSR (a read clears the deltas) are read for every byte received or sent,
// so they are answered here without a call.
inline std::uint8_t uartRead(Uart8250& u, int reg) {
  using namespace uart_bits;
  if (reg <= uart_reg::ier && (u.lcr & lcrDlab)) return uartReadOther(u, reg);
  if (reg == uart_reg::data) {
    if (u.rxWindowCount) {
      --u.rxWindowCount;
      ++u.rxWindowTaken;
      return *u.rxWindow++;
    }
    u.lsr = static_cast<std::uint8_t>(u.lsr & ~lsrDataReady);
    return u.rbr;
  }
  if (reg == uart_reg::lsr) {
    const std::uint8_t value = static_cast<std::uint8_t>(u.lsr | (u.rxWindowCount ? lsrDataReady : 0));
    u.lsr = static_cast<std::uint8_t>(u.lsr & ~lsrErrors);
    return value;
  }
  if (reg == uart_reg::iir) {
    const std::uint8_t id = uartInterruptId(u);
    if ((id & iirCause) == 0x02) u.thrInterrupt = false;  // reading IIR acknowledges THRE
    return id;
  }
  if (reg == uart_reg::ier) return u.ier;
  if (reg == uart_reg::msr) {
    const std::uint8_t value = static_cast<std::uint8_t>(uartVisibleInputs(u) | u.msrDeltas);
    u.msrDeltas = 0;
    return value;
  }
  return uartReadOther(u, reg);
}
unsigned uartWrite(Uart8250& uart, int reg, std::uint8_t value);
// A byte for the transmit FIFO while the line takes it later: queued here
// without a call (true), as a data write would queue it. False where the
// write must go through uartWrite and the line.
inline bool uartQueueTransmit(Uart8250& u, std::uint8_t value) {
  using namespace uart_bits;
  if (!u.transmitLater || (u.lcr & lcrDlab) || (u.mcr & mcrLoop) || u.txCount >= kUartFifoDepth) return false;
  u.txFifo[(u.txHead + u.txCount++) % kUartFifoDepth] = value;
  u.thrInterrupt = false;
  u.lsr = static_cast<std::uint8_t>(u.lsr & ~(lsrThrEmpty | lsrTxEmpty));
  return true;
}

// The UART's interrupt output as the PC's bus sees it: gated by OUT2, and
// cut in loopback mode, where the OUT2 pin is held inactive.
inline bool uartIrqAsserted(const Uart8250& u) {
  return (u.mcr & (uart_bits::mcrOut2 | uart_bits::mcrLoop)) == uart_bits::mcrOut2 && !(uartInterruptId(u) & 1);
}

// The modem status inputs (CTS, DSR, RI, DCD in MSR bit positions); changes
// set the delta bits. Ignored for MSR while in loopback.
void uartSetModemInputs(Uart8250& uart, std::uint8_t inputs);
// The receiver assembled a byte: into RBR, data ready set (overrun if the
// previous byte was not read).
void uartReceive(Uart8250& uart, std::uint8_t byte);
inline bool uartReceiverFree(const Uart8250& u) { return !(u.lsr & uart_bits::lsrDataReady); }
// The transmitter takes the next byte written onto the line: with the last
// one taken THR is empty again.
bool uartTakeTransmit(Uart8250& uart, std::uint8_t* byte);
inline bool uartTransmitPending(const Uart8250& u) { return u.txCount != 0; }
inline std::uint8_t uartNextTransmit(const Uart8250& u) { return u.txFifo[u.txHead]; }

// The outputs as the line sees them (inactive in loopback mode).
inline bool uartDtr(const Uart8250& u) { return (u.mcr & (uart_bits::mcrDtr | uart_bits::mcrLoop)) == uart_bits::mcrDtr; }
inline bool uartRts(const Uart8250& u) { return (u.mcr & (uart_bits::mcrRts | uart_bits::mcrLoop)) == uart_bits::mcrRts; }
inline bool uartLoopback(const Uart8250& u) { return u.mcr & uart_bits::mcrLoop; }
inline bool uartBreak(const Uart8250& u) { return u.lcr & uart_bits::lcrBreak; }

}  // namespace platform
