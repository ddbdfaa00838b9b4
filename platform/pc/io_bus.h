#pragma once
// The PC's I/O bus as the serial driver sees it: 8-bit port reads and
// writes, the processor's interrupt flag and its interrupt vector table.
// Ports 20h/21h reach the master 8259 (pic_8259.h); base+0..7 of COM1..COM4
// (3F8h, 2F8h, 3E8h, 2E8h) reach an 8250/16450 model whose line side is a
// real connection (line_port.h). Any other port floats: reads give FFh and
// writes are lost, as on an ISA bus with nothing decoding the address.
//
// There are no threads. An interrupt is taken at the bus's own call points
// (a port write that can raise one, enableInterrupts, and whenever the line
// is serviced) if the processor's interrupt flag is set and the 8259 lets
// the request through. The handler runs with the flag clear, as after INT,
// and the flag is set again when it returns, as IRET restores it.
#include <cstdint>

#include "platform/line/line_port.h"
#include "platform/pc/uart_8250.h"

namespace platform {

using InterruptHandler = void (*)();

// Ports without an attached UART: the 8259, a UART whose line must be
// connected first, or nothing.
std::uint8_t inPortOther(std::uint16_t port);
// A register read of an attached UART changes nothing on its line, so the
// interrupt handler's reads of every received byte are answered here.
inline std::uint8_t inPort(std::uint16_t port) {
  if (const int com = comAtPort(port))
    if (Uart8250* uart = attachedUarts[com - 1]) return uartRead(*uart, port & 7);
  return inPortOther(port);
}
// Port writes the inline path below does not take.
void outPortOther(std::uint16_t port, std::uint8_t value);
// A byte written to an attached UART's transmit FIFO that its line takes at
// the next step needs no call either; the rest goes through the line.
inline void outPort(std::uint16_t port, std::uint8_t value) {
  if ((port & 7) == uart_reg::data)
    if (const int com = comAtPort(port))
      if (Uart8250* uart = attachedUarts[com - 1]; uart && uartQueueTransmit(*uart, value)) {
        lineAttention = true;
        return;
      }
  outPortOther(port, value);
}
// A 16-bit OUT to a port pair: low byte to port, high byte to port + 1.
void outPortWord(std::uint16_t port, std::uint16_t value);

// Takes every interrupt that is pending and allowed now.
void deliverInterrupts();

// CLI and STI. The processor's interrupt flag; STI is a call point only
// when a line has something to deliver.
extern bool interruptFlag;
inline void disableInterrupts() { interruptFlag = false; }
inline void enableInterrupts() {
  interruptFlag = true;
  if (lineAttention) deliverInterrupts();
}
inline bool interruptsEnabled() { return interruptFlag; }

InterruptHandler getInterruptVector(std::uint8_t vector);
void setInterruptVector(std::uint8_t vector, InterruptHandler handler);

// The master 8259 raises IRQ n on vector 08h + n, as the PC BIOS programs it.
constexpr std::uint8_t kMasterPicVectorBase = 0x08;

// A fresh machine for tests: flag set, empty vector table, 8259 reset.
void resetIoBus();

}  // namespace platform
