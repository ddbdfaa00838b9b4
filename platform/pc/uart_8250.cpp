#include "platform/pc/uart_8250.h"

namespace platform {

using namespace uart_bits;

namespace {
void noteInputChange(Uart8250& u, std::uint8_t before, std::uint8_t after) {
  const std::uint8_t changed = before ^ after;
  if (changed & msrCts) u.msrDeltas |= msrDeltaCts;
  if (changed & msrDsr) u.msrDeltas |= msrDeltaDsr;
  if ((before & msrRi) && !(after & msrRi)) u.msrDeltas |= msrTrailingRi;  // trailing edge only
  if (changed & msrDcd) u.msrDeltas |= msrDeltaDcd;
}

void clearTransmitter(Uart8250& u) {
  u.txHead = u.txCount = 0;
  u.lsr |= lsrThrEmpty | lsrTxEmpty;
}

// FCR on a 16550A: bit 0 turns both FIFOs on or off (which clears them),
// bits 1 and 2 clear the receiver and the transmitter, bits 7-6 set the
// receive trigger level. A 16450 has no FCR.
unsigned writeFifoControl(Uart8250& u, std::uint8_t value) {
  if (!u.fifoPresent) return uartNoEffect;
  static constexpr std::uint8_t kTriggerLevels[4] = {1, 4, 8, 14};
  const bool enable = value & fcrEnable;
  const bool switched = enable != u.fifoEnabled;
  u.fifoEnabled = enable;
  u.rxTrigger = kTriggerLevels[value >> 6];
  if (switched || (value & fcrClearTransmit)) clearTransmitter(u);
  if (switched || (value & fcrClearReceive)) {
    // What the window holds has not been received yet: it stays on the
    // line, and the line closes the window (uartFifoControl).
    u.lsr = static_cast<std::uint8_t>(u.lsr & ~lsrDataReady);
    return uartFifoControl;
  }
  return uartNoEffect;
}
}  // namespace

std::uint8_t uartReadOther(Uart8250& u, int reg) {
  switch (reg) {
    case uart_reg::data:
      return static_cast<std::uint8_t>(u.divisor & 0xFF);
    case uart_reg::ier:
      return static_cast<std::uint8_t>(u.divisor >> 8);
    case uart_reg::lcr:
      return u.lcr;
    case uart_reg::mcr:
      return u.mcr;
    default:
      return u.scratch;
  }
}

unsigned uartWrite(Uart8250& u, int reg, std::uint8_t value) {
  switch (reg) {
    case uart_reg::data:
      if (u.lcr & lcrDlab) {
        u.divisor = static_cast<std::uint16_t>((u.divisor & 0xFF00) | value);
        return uartLineSettings;
      }
      if (u.fifoEnabled) {
        // A write to a full FIFO is lost, as on the chip.
        if (u.txCount < kUartFifoDepth) u.txFifo[(u.txHead + u.txCount++) % kUartFifoDepth] = value;
      } else {
        u.txFifo[u.txHead] = value;  // THR: a byte not yet taken is overwritten
        u.txCount = 1;
      }
      u.thrInterrupt = false;
      u.lsr = static_cast<std::uint8_t>(u.lsr & ~(lsrThrEmpty | lsrTxEmpty));
      return uartTransmitLoaded;
    case uart_reg::ier:
      if (u.lcr & lcrDlab) {
        u.divisor = static_cast<std::uint16_t>((u.divisor & 0x00FF) | (value << 8));
        return uartLineSettings;
      }
      u.ier = value & 0x0F;
      // Enabling the THRE interrupt while THR is empty raises it at once;
      // drivers rely on this to start an idle transmitter.
      if ((u.ier & ierTransmit) && (u.lsr & lsrThrEmpty)) u.thrInterrupt = true;
      return uartNoEffect;
    case uart_reg::fcr:
      return writeFifoControl(u, value);
    case uart_reg::lcr: {
      const std::uint8_t before = u.lcr;
      u.lcr = value;
      unsigned effect = uartNoEffect;
      if ((before ^ value) & ~lcrBreak) effect |= uartLineSettings;  // framing, or DLAB closing the divisor
      if ((before ^ value) & lcrBreak) effect |= uartBreakChanged;
      return effect;
    }
    case uart_reg::mcr: {
      const std::uint8_t before = uartVisibleInputs(u);
      const std::uint8_t old = u.mcr;
      u.mcr = value & 0x1F;
      noteInputChange(u, before, uartVisibleInputs(u));
      return (old ^ u.mcr) ? uartModemControl : uartNoEffect;
    }
    case uart_reg::scratch:
      u.scratch = value;
      return uartNoEffect;
    default:
      return uartNoEffect;  // LSR and MSR writes are factory test only
  }
}

void uartSetModemInputs(Uart8250& u, std::uint8_t inputs) {
  inputs &= 0xF0;
  if (!(u.mcr & mcrLoop)) noteInputChange(u, u.lineInputs, inputs);
  u.lineInputs = inputs;
}

void uartReceive(Uart8250& u, std::uint8_t byte) {
  if (u.lsr & lsrDataReady) u.lsr |= lsrOverrun;
  u.rbr = byte;
  u.lsr |= lsrDataReady;
}

bool uartTakeTransmit(Uart8250& u, std::uint8_t* byte) {
  if (!u.txCount) return false;
  *byte = u.txFifo[u.txHead];
  u.txHead = static_cast<std::uint8_t>((u.txHead + 1) % kUartFifoDepth);
  if (--u.txCount) return true;
  u.txHead = 0;
  u.lsr |= lsrThrEmpty | lsrTxEmpty;
  u.thrInterrupt = true;
  return true;
}

}  // namespace platform
