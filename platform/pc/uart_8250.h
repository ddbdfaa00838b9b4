#pragma once
// A register model of the 8250/16450 UART (National Semiconductor 16450
// datasheet), without a FIFO: a 16550's FCR is accepted and ignored, so a
// FIFO probe finds none. The model knows nothing of what the line is
// connected to: a register write reports what it changed on the line side
// (uartWrite's result), and the line side hands bytes and modem status back
// through uartReceive and uartSetModemInputs.
#include <cstdint>

namespace platform {

// Register offsets from the base address.
namespace uart_reg {
constexpr int data = 0, ier = 1, iir = 2, fcr = 2, lcr = 3, mcr = 4, lsr = 5, msr = 6, scratch = 7;
}

namespace uart_bits {
// IER
constexpr std::uint8_t ierReceived = 0x01, ierTransmit = 0x02, ierLineStatus = 0x04, ierModem = 0x08;
// LCR
constexpr std::uint8_t lcrBreak = 0x40, lcrDlab = 0x80;
// MCR
constexpr std::uint8_t mcrDtr = 0x01, mcrRts = 0x02, mcrOut1 = 0x04, mcrOut2 = 0x08, mcrLoop = 0x10;
// LSR
constexpr std::uint8_t lsrDataReady = 0x01, lsrOverrun = 0x02, lsrParity = 0x04, lsrFraming = 0x08;
constexpr std::uint8_t lsrBreak = 0x10, lsrThrEmpty = 0x20, lsrTxEmpty = 0x40;
// MSR: delta bits 0..3, line states 4..7
constexpr std::uint8_t msrDeltaCts = 0x01, msrDeltaDsr = 0x02, msrTrailingRi = 0x04, msrDeltaDcd = 0x08;
constexpr std::uint8_t msrCts = 0x10, msrDsr = 0x20, msrRi = 0x40, msrDcd = 0x80;
}  // namespace uart_bits

// What a register write changed on the line side.
enum UartEffect : unsigned {
  uartNoEffect = 0,
  uartTransmitLoaded = 1,  // THR took a byte
  uartModemControl = 2,    // DTR, RTS or loopback changed
  uartLineSettings = 4,    // divisor or framing changed
  uartBreakChanged = 8,    // LCR bit 6 changed
};

struct Uart8250 {
  std::uint8_t rbr = 0, thr = 0, ier = 0, lcr = 0, mcr = 0, scratch = 0;
  std::uint8_t lsr = uart_bits::lsrThrEmpty | uart_bits::lsrTxEmpty;
  std::uint8_t msrDeltas = 0;    // bits 0..3
  std::uint8_t lineInputs = 0;   // CTS, DSR, RI, DCD from the line, in MSR positions
  std::uint16_t divisor = 12;    // 9600 bit/s, what the BIOS leaves after POST
  bool thrFull = false;          // THR holds a byte the line has not taken yet
  bool thrInterrupt = false;     // the THRE interrupt is pending
};

// IIR as a read would give it now (bit 0 clear: an interrupt is pending).
// Priorities of the 16450: line status, received data, THR empty, modem status.
inline std::uint8_t uartInterruptId(const Uart8250& u) {
  using namespace uart_bits;
  if ((u.ier & ierLineStatus) && (u.lsr & (lsrOverrun | lsrParity | lsrFraming | lsrBreak))) return 0x06;
  if ((u.ier & ierReceived) && (u.lsr & lsrDataReady)) return 0x04;
  if ((u.ier & ierTransmit) && u.thrInterrupt) return 0x02;
  if ((u.ier & ierModem) && u.msrDeltas) return 0x00;
  return 0x01;
}

// The rest of uartRead: the divisor latch, LCR, MCR, LSR (a read clears
// its error bits), MSR (a read clears the deltas) and scratch.
std::uint8_t uartReadOther(Uart8250& uart, int reg);
// A register read with its side effects. RBR (a read clears data ready)
// and IIR (a read acknowledges THRE) are read for every received byte, so
// they are answered here without a call.
inline std::uint8_t uartRead(Uart8250& u, int reg) {
  if (reg == uart_reg::data && !(u.lcr & uart_bits::lcrDlab)) {
    u.lsr = static_cast<std::uint8_t>(u.lsr & ~uart_bits::lsrDataReady);
    return u.rbr;
  }
  if (reg == uart_reg::iir) {
    const std::uint8_t id = uartInterruptId(u);
    if (id == 0x02) u.thrInterrupt = false;  // reading IIR acknowledges THRE
    return id;
  }
  return uartReadOther(u, reg);
}
unsigned uartWrite(Uart8250& uart, int reg, std::uint8_t value);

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
// The transmitter takes THR's byte onto the line: THR empty again.
bool uartTakeTransmit(Uart8250& uart, std::uint8_t* byte);

// The outputs as the line sees them (inactive in loopback mode).
inline bool uartDtr(const Uart8250& u) { return (u.mcr & (uart_bits::mcrDtr | uart_bits::mcrLoop)) == uart_bits::mcrDtr; }
inline bool uartRts(const Uart8250& u) { return (u.mcr & (uart_bits::mcrRts | uart_bits::mcrLoop)) == uart_bits::mcrRts; }
inline bool uartLoopback(const Uart8250& u) { return u.mcr & uart_bits::mcrLoop; }
inline bool uartBreak(const Uart8250& u) { return u.lcr & uart_bits::lcrBreak; }

}  // namespace platform
