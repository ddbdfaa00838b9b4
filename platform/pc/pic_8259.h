#pragma once
// The master 8259A programmable interrupt controller as the PC BIOS leaves
// it: fully nested mode (IRQ 0 highest), edge requests latched from the
// devices, the interrupt mask register at port 21h (OCW1) and non-specific
// end of interrupt (OCW2 = 20h) at port 20h.
#include <cstdint>

namespace platform {

constexpr std::uint16_t kPicCommandPort = 0x20;
constexpr std::uint16_t kPicDataPort = 0x21;

std::uint8_t picRead(std::uint16_t port);
void picWrite(std::uint16_t port, std::uint8_t value);

// The IRQ (0..7) the 8259 would raise now for the given request lines, or
// -1: the request must be unmasked and of higher priority than any IRQ in
// service.
int picPendingIrq(std::uint8_t requestLines);
// The processor acknowledged the IRQ: it is now in service until an EOI.
void picAcknowledge(int irq);

std::uint8_t picMask();
std::uint8_t picInService();
void resetPic();

}  // namespace platform
