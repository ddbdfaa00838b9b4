// The serial port driver: an interrupt-driven 8250/16450 on the master 8259.
// Register use follows the 16450 datasheet; the foreground touches shared
// state only between disableInterrupts and enableInterrupts.
#include "serial/driver.h"

#include <algorithm>
#include <cstdint>

#include "ground/pstring.h"
#include "platform/dos/clock.h"
#include "platform/dos/exit_chain.h"
#include "platform/dos/wait.h"
#include "platform/line/line_port.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/pic_8259.h"
#include "serial/driver_config.h"
#include "serial/driver_state.h"

// --- Configuration -----------------------------------------------------------
std::uint16_t portBase = 0x3F8;
std::uint8_t irqVector = 0x0C;
std::uint8_t irqLine = 4;
std::uint16_t rxRingSize = kMaxRxRingSize;
std::uint16_t txRingSize = kMaxTxRingSize;
bool xonXoffEnabled = false;
bool rtsCtsEnabled = true;
TransmitWaiter transmitWaiter = nullptr;

// --- State -----------------------------------------------------------------------
bool portOpen = false;
std::uint8_t* rxRing = nullptr;
std::uint16_t rxHead = 1, rxTail = 1, rxCount = 0;
std::uint8_t* txRing = nullptr;
std::uint16_t txHead = 1, txTail = 1, txCount = 0;
std::uint16_t rxLowMark = 0, rxHighMark = 0, rxFullMark = 0;
bool txAllowed = true;
std::uint8_t pendingFlowByte = 0;
std::uint8_t lastFlowByteSent = 0;
std::uint8_t savedIer = 0, savedMcr = 0, savedPicMask = 0;
void (*savedVector)() = nullptr;
std::uint8_t irqMask = 0;

namespace {
// The eight register addresses, computed at open.
std::uint16_t dataPort, ierPort, iirPort, lcrPort, mcrPort, lsrPort, msrPort;
std::uint16_t ringSizeRx = 1, ringSizeTx = 1;  // the sizes the rings were allocated with

constexpr std::uint16_t kPicCommand = 0x20;
constexpr std::uint16_t kPicMask = 0x21;
constexpr std::uint8_t kEndOfInterrupt = 0x20;
constexpr std::uint8_t kIerTransmit = 0x02;
constexpr std::uint8_t kMcrRts = 0x02;
constexpr std::uint8_t kMsrCts = 0x10;
constexpr std::uint8_t kMsrDcd = 0x80;
constexpr std::uint8_t kLsrThrEmpty = 0x20;
constexpr std::uint8_t kLsrDataReady = 0x01;
// FCR: FIFOs on, both cleared, receive trigger at 14 bytes.
constexpr std::uint8_t kFifoOn = 0xC7;
constexpr std::uint8_t kIirFifosOn = 0xC0;

// The UART has a 16550A's FIFOs and the port runs with them on: a received
// data interrupt then brings every byte the FIFO holds.
bool fifoInUse = false;

inline void disableInterrupts() { platform::disableInterrupts(); }
inline void enableInterrupts() { platform::enableInterrupts(); }
inline std::uint8_t in(std::uint16_t port) { return platform::inPort(port); }
inline void out(std::uint16_t port, std::uint8_t value) { platform::outPort(port, value); }

std::uint16_t advance(std::uint16_t position, std::uint16_t size) { return position >= size ? 1 : position + 1; }

// The interrupt enable register's THRE bit set again: on an idle UART that
// raises a transmit interrupt at once. Used when a flow byte has been queued
// or XON has released data, since neither raises an interrupt of its own.
void kickTransmitter() { out(ierPort, static_cast<std::uint8_t>(in(ierPort) | kIerTransmit)); }

void resetTransmitRing() {
  disableInterrupts();
  txCount = 0;
  txHead = 1;
  txTail = 1;
  enableInterrupts();
}

void resetReceiveRing() {
  disableInterrupts();
  rxCount = 0;
  rxHead = 1;
  rxTail = 1;
  enableInterrupts();
}

void releaseRings() {
  delete[] rxRing;
  delete[] txRing;
  rxRing = nullptr;
  txRing = nullptr;
}

void transmitInterrupt();

void receiveInterrupt() {
  const std::uint8_t b = in(dataPort);
  if (xonXoffEnabled && b == kXon) {
    txAllowed = true;
    if (txCount || pendingFlowByte) kickTransmitter();
  } else if (xonXoffEnabled && b == kXoff) {
    txAllowed = false;
  } else if (rxCount < ringSizeRx) {
    rxRing[rxHead - 1] = b;
    rxHead = advance(rxHead, ringSizeRx);
    ++rxCount;
    if (rxCount == rxHighMark || rxCount == rxFullMark) {
      if (xonXoffEnabled) {
        pendingFlowByte = kXoff;
        // Out now rather than after the bytes still in the FIFO, which
        // have priority over THR empty: the far end stops at once.
        transmitInterrupt();
        if (pendingFlowByte) kickTransmitter();
      }
      if (rtsCtsEnabled) out(mcrPort, static_cast<std::uint8_t>(in(mcrPort) & ~kMcrRts));
    }
  }
  // else the ring is full and the byte is lost
}

// With the FIFOs on, one interrupt takes every byte the receiver holds.
void receivedDataInterrupt() {
  do receiveInterrupt();
  while (fifoInUse && (in(lsrPort) & kLsrDataReady));
}

void transmitInterrupt() {
  const std::uint8_t msr = in(msrPort);
  if (!(msr & kMsrCts) || !txAllowed) return;  // the IIR read acknowledged it
  if (pendingFlowByte != 0) {
    if (in(lsrPort) & kLsrThrEmpty) {
      out(dataPort, pendingFlowByte);
      lastFlowByteSent = pendingFlowByte;
      pendingFlowByte = 0;
    } else {
      out(ierPort, static_cast<std::uint8_t>(in(ierPort) | kIerTransmit));
    }
  }
  if (txCount == 0) {
    out(ierPort, static_cast<std::uint8_t>(in(ierPort) & ~kIerTransmit));
    if (pendingFlowByte != 0) out(ierPort, static_cast<std::uint8_t>(in(ierPort) | kIerTransmit));
  } else if (in(lsrPort) & kLsrThrEmpty) {
    // Right after a flow byte THR is full, so the data byte waits for the
    // next interrupt. An empty transmit FIFO takes up to 16 at once.
    int room = fifoInUse ? 16 : 1;
    do {
      out(dataPort, txRing[txTail - 1]);
      txTail = advance(txTail, ringSizeTx);
      --txCount;
    } while (--room && txCount);
  }
}

void modemStatusInterrupt() {
  const std::uint8_t msr = in(msrPort);
  if ((msr & kMsrCts) || pendingFlowByte != 0)
    out(ierPort, static_cast<std::uint8_t>(in(ierPort) | kIerTransmit));
  else
    out(ierPort, static_cast<std::uint8_t>(in(ierPort) & ~kIerTransmit));
}
}  // namespace

void useStandardPort(int comNumber) {
  if (comNumber < 1 || comNumber > 4) return;
  const StandardPort& p = kStandardPorts[comNumber - 1];
  portBase = p.base;
  irqLine = p.irq;
  irqVector = p.vector;
}

void uartInterrupt() {
  for (std::uint8_t iir = in(iirPort); !(iir & 1); iir = in(iirPort)) {
    switch ((iir & 0x0F) >> 1) {
      case 2:
      case 6: receivedDataInterrupt(); break;  // 6: the FIFO's character time-out
      case 1: transmitInterrupt(); break;
      case 0: modemStatusInterrupt(); break;
      case 3: in(lsrPort); break;
      default: break;
    }
  }
  out(kPicCommand, kEndOfInterrupt);
}

void openPort(std::int16_t comNumber) {
  if (portOpen) return;
  if (comNumber < 1 || comNumber > 4) return;

  ringSizeRx = std::clamp<std::uint16_t>(rxRingSize, 1, kMaxRxRingSize);
  ringSizeTx = std::clamp<std::uint16_t>(txRingSize, 1, kMaxTxRingSize);
  rxLowMark = static_cast<std::uint16_t>(ringSizeRx >> 2);
  rxHighMark = static_cast<std::uint16_t>((ringSizeRx >> 2) * 3);
  rxFullMark = static_cast<std::uint16_t>((ringSizeRx / 10) * 9);
  txAllowed = true;
  pendingFlowByte = 0;
  lastFlowByteSent = 0;

  dataPort = portBase;
  ierPort = static_cast<std::uint16_t>(portBase + 1);
  iirPort = static_cast<std::uint16_t>(portBase + 2);
  lcrPort = static_cast<std::uint16_t>(portBase + 3);
  mcrPort = static_cast<std::uint16_t>(portBase + 4);
  lsrPort = static_cast<std::uint16_t>(portBase + 5);
  msrPort = static_cast<std::uint16_t>(portBase + 6);
  irqMask = static_cast<std::uint8_t>(1u << (irqLine & 7));

  savedIer = in(ierPort);
  out(iirPort, 0);  // FCR: FIFO off
  out(ierPort, 0);
  if (in(ierPort) != 0) return;  // nothing answers at portBase
  // A 16550A shows its FIFOs on in IIR bits 7-6 once FCR asks for them; a
  // 16450 has no FCR, and an early 16550 with its faulty FIFO shows only
  // bit 7: those run without.
  out(iirPort, kFifoOn);
  fifoInUse = (in(iirPort) & kIirFifosOn) == kIirFifosOn;
  if (!fifoInUse) out(iirPort, 0);

  rxRing = new std::uint8_t[ringSizeRx];
  txRing = new std::uint8_t[ringSizeTx];

  disableInterrupts();
  savedPicMask = in(kPicMask);
  out(kPicMask, static_cast<std::uint8_t>(savedPicMask | irqMask));
  enableInterrupts();

  resetTransmitRing();
  resetReceiveRing();

  savedVector = platform::getInterruptVector(irqVector);
  platform::setInterruptVector(irqVector, uartInterrupt);
  // What AT&K4 would tell a modem: whether XON and XOFF from here are flow control.
  platform::setLineXonXoffAt(portBase, xonXoffEnabled);
  portOpen = true;

  out(lcrPort, 0x03);

  disableInterrupts();
  savedMcr = in(mcrPort);
  out(mcrPort, 0x0B);  // DTR, RTS and OUT2, which gates the IRQ onto the bus
  enableInterrupts();

  out(ierPort, 0x09);  // received data and modem status; sendByte adds THRE

  disableInterrupts();
  out(kPicMask, static_cast<std::uint8_t>(in(kPicMask) & ~irqMask));
  enableInterrupts();
}

void closePort() {
  if (!portOpen) return;
  portOpen = false;
  fifoInUse = false;
  out(mcrPort, static_cast<std::uint8_t>(savedMcr | 0x01));  // DTR stays on: the call stays up
  out(ierPort, savedIer);
  out(iirPort, 0);
  disableInterrupts();
  const std::uint8_t mask = in(kPicMask);
  out(kPicMask, static_cast<std::uint8_t>((mask & ~irqMask) | (savedPicMask & irqMask)));
  enableInterrupts();
  platform::setInterruptVector(irqVector, savedVector);
  releaseRings();
}

void setLineParams(std::uint16_t baud, char parity, std::uint8_t dataBits, std::uint8_t stopBits) {
  if (!portOpen) return;
  // Data bits outside 5..8 are taken as 8, an unknown parity letter as none.
  std::uint8_t value = dataBits >= 5 && dataBits <= 8 ? static_cast<std::uint8_t>(dataBits - 5) : 0x03;
  switch (parity) {
    case 'O': case 'o': value |= 0x08; break;
    case 'E': case 'e': value |= 0x18; break;
    case 'S': case 's': value |= 0x28; break;
    case 'M': case 'm': value |= 0x38; break;
    default: break;
  }
  if (stopBits == 2) value |= 0x04;

  disableInterrupts();
  if (baud < 2) baud = 2;
  const std::uint16_t divisor = static_cast<std::uint16_t>(115200u / baud);
  out(lcrPort, static_cast<std::uint8_t>(in(lcrPort) | 0x80));
  platform::outPortWord(dataPort, divisor);
  out(lcrPort, static_cast<std::uint8_t>(in(lcrPort) & ~0x80));
  out(lcrPort, static_cast<std::uint8_t>((in(lcrPort) & 0x40) | value));  // a break in progress survives
  enableInterrupts();
}

std::uint8_t readByte() {
  if (!portOpen || rxCount == 0) return 0;
  disableInterrupts();
  const std::uint8_t b = rxRing[rxTail - 1];
  rxTail = advance(rxTail, ringSizeRx);
  --rxCount;
  if (rxCount == rxLowMark || rxCount == 0) {
    if (xonXoffEnabled && lastFlowByteSent == kXoff) {
      lastFlowByteSent = 0;
      pendingFlowByte = kXon;
      txAllowed = true;  // the XON must leave even while the remote end stopped us
      kickTransmitter();
    }
    if (rtsCtsEnabled) out(mcrPort, static_cast<std::uint8_t>(in(mcrPort) | kMcrRts));
  }
  enableInterrupts();
  return b;
}

std::size_t readBlock(std::uint8_t* into, std::size_t most) {
  if (!portOpen) return 0;
  if (rxCount == 0) platform::pollLines();
  if (rxCount == 0 || most == 0) return 0;
  disableInterrupts();
  const std::uint16_t before = rxCount;
  const std::size_t n = std::min<std::size_t>(most, rxCount);
  // Up to the ring's end, then from its start.
  const std::size_t first = std::min<std::size_t>(n, static_cast<std::size_t>(ringSizeRx - rxTail + 1));
  std::copy(rxRing + (rxTail - 1), rxRing + (rxTail - 1) + first, into);
  std::copy(rxRing, rxRing + (n - first), into + first);
  rxTail = static_cast<std::uint16_t>((rxTail - 1 + n) % ringSizeRx + 1);
  rxCount = static_cast<std::uint16_t>(rxCount - n);
  // readByte's step at rxLowMark or 0, once for the block that passed it.
  if ((before > rxLowMark && rxCount <= rxLowMark) || rxCount == 0) {
    if (xonXoffEnabled && lastFlowByteSent == kXoff) {
      lastFlowByteSent = 0;
      pendingFlowByte = kXon;
      txAllowed = true;
      kickTransmitter();
    }
    if (rtsCtsEnabled) out(mcrPort, static_cast<std::uint8_t>(in(mcrPort) | kMcrRts));
  }
  enableInterrupts();
  return n;
}

bool receiveEmpty() {
  if (!portOpen) return true;
  // An empty ring is the moment to fetch what the line has without waiting,
  // so a stream runs at full speed while the main loop only polls.
  if (rxCount == 0) platform::pollLines();
  return rxCount == 0;
}

bool transmitHasRoom() { return !portOpen || txCount < ringSizeTx; }

namespace {
// Room comes only as the line takes data (CTS high again, an XON), which
// the interrupts of the lines serviced during the wait bring.
bool waitForTransmitRoom() {
  const TransmitWaiter waiter = transmitWaiter;
  const std::uint64_t start = platform::monotonicMs();
  const auto waited = [start] {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(platform::monotonicMs() - start, UINT32_MAX));
  };
  if (waiter) waiter(TransmitWait::begin, 0);
  bool ended = false;
  while (portOpen && !transmitHasRoom()) {
    if (waiter ? !waiter(TransmitWait::waiting, waited()) : waited() >= kTransmitStallMs) {
      ended = true;
      break;
    }
    platform::waitForEvents(static_cast<int>(waiter ? kTransmitWaitWakeMs : kTransmitStallMs - waited()));
  }
  if (waiter) waiter(TransmitWait::end, waited());
  return portOpen && !ended;
}
}  // namespace

bool sendByte(std::uint8_t byte) {
  if (!portOpen) return false;
  if (!transmitHasRoom() && !waitForTransmitRoom()) return false;
  disableInterrupts();
  txRing[txHead - 1] = byte;
  txHead = advance(txHead, ringSizeTx);
  ++txCount;
  if (in(msrPort) & kMsrCts) out(ierPort, static_cast<std::uint8_t>(in(ierPort) | kIerTransmit));
  enableInterrupts();
  return true;
}

std::size_t sendBlock(const std::uint8_t* bytes, std::size_t count) {
  std::size_t queued = 0;
  while (queued < count) {
    if (!portOpen) break;
    if (!transmitHasRoom() && !waitForTransmitRoom()) break;
    disableInterrupts();
    const std::size_t n = std::min<std::size_t>(count - queued, ringSizeTx - txCount);
    for (std::size_t i = 0; i < n; ++i) {
      txRing[txHead - 1] = bytes[queued + i];
      txHead = advance(txHead, ringSizeTx);
    }
    txCount = static_cast<std::uint16_t>(txCount + n);
    queued += n;
    if (in(msrPort) & kMsrCts) out(ierPort, static_cast<std::uint8_t>(in(ierPort) | kIerTransmit));
    enableInterrupts();
  }
  return queued;
}

bool sendString(std::string_view text) {
  const PString<255> copy(text);  // by value: the caller's text may change meanwhile
  for (std::size_t i = 0; i < copy.size(); ++i)
    if (!sendByte(copy.byte(i))) return false;
  return true;
}

bool carrierDetect() { return portOpen && (in(msrPort) & kMsrDcd); }

void raiseDtr() {
  if (!portOpen) return;
  disableInterrupts();
  out(mcrPort, static_cast<std::uint8_t>(in(mcrPort) | 0x01));
  enableInterrupts();
}

void dropDtr() {
  if (!portOpen) return;
  disableInterrupts();
  out(mcrPort, static_cast<std::uint8_t>(in(mcrPort) & ~0x01));
  enableInterrupts();
}

void setRts(bool on) {
  if (!portOpen) return;
  disableInterrupts();
  const std::uint8_t mcr = in(mcrPort);
  out(mcrPort, static_cast<std::uint8_t>(on ? (mcr | kMcrRts) : (mcr & ~kMcrRts)));
  enableInterrupts();
}

void sendBreak() {
  if (!portOpen) return;
  const std::uint8_t lcr = in(lcrPort);
  out(lcrPort, static_cast<std::uint8_t>(lcr | 0x40));
  platform::delayMs(500);
  out(lcrPort, lcr);
}

void serialExitHandler() { closePort(); }

void initSerialDriver() { platform::registerExitHandler(serialExitHandler); }

void resetSerialDriver() {
  releaseRings();
  portOpen = false;
  useStandardPort(1);
  rxRingSize = kMaxRxRingSize;
  txRingSize = kMaxTxRingSize;
  xonXoffEnabled = false;
  rtsCtsEnabled = true;
  rxHead = rxTail = txHead = txTail = 1;
  rxCount = txCount = 0;
  rxLowMark = rxHighMark = rxFullMark = 0;
  txAllowed = true;
  pendingFlowByte = 0;
  lastFlowByteSent = 0;
  savedIer = savedMcr = savedPicMask = 0;
  savedVector = nullptr;
  irqMask = 0;
  transmitWaiter = nullptr;
}
