#pragma once
// The driver's configuration, set by the setup services before openPort
// and read by it.
#include <cstdint>

extern std::uint16_t portBase;     // I/O address of the UART's first register
extern std::uint8_t irqVector;     // CPU vector on which the IRQ arrives
extern std::uint8_t irqLine;       // IRQ input of the master 8259, 0..7
extern std::uint16_t rxRingSize;   // 1..6144
extern std::uint16_t txRingSize;   // 1..1024
extern bool xonXoffEnabled;        // software flow control in both directions
extern bool rtsCtsEnabled;         // RTS follows the receive thresholds

// How sendByte waits while the transmit ring is full, which lasts only as
// long as the line holds CTS low or an XOFF goes unanswered: the program
// sets it at start-up to a wait the user sees and can end. The waiter is
// told when a wait begins, asked whenever the wait wakes (at least every
// kTransmitWaitWakeMs, with the time waited so far) whether to go on, and
// told when it ends, either way. False ends the wait: the byte is not queued.
// Without a waiter sendByte gives up after kTransmitStallMs.
enum class TransmitWait : std::uint8_t { begin, waiting, end };
using TransmitWaiter = bool (*)(TransmitWait phase, std::uint32_t waitedMs);
extern TransmitWaiter transmitWaiter;

constexpr std::uint16_t kMaxRxRingSize = 6144;
constexpr std::uint16_t kMaxTxRingSize = 1024;

// The PC's standard assignments: base address, IRQ and the vector the BIOS
// maps that IRQ to (08h + IRQ on the master 8259).
struct StandardPort {
  std::uint16_t base;
  std::uint8_t irq;
  std::uint8_t vector;
};
constexpr StandardPort kStandardPorts[4] = {
    {0x3F8, 4, 0x0C}, {0x2F8, 3, 0x0B}, {0x3E8, 4, 0x0C}, {0x2E8, 3, 0x0B}};

// Sets portBase, irqLine and irqVector to the standard values of COM 1..4.
void useStandardPort(int comNumber);
