#include "platform/pc/pic_8259.h"

#include <bit>

namespace platform {

namespace {
// The BIOS leaves every IRQ but the timer, keyboard and cascade masked.
constexpr std::uint8_t kBiosMask = 0xB8;
std::uint8_t mask = kBiosMask;
std::uint8_t inService = 0;
bool readIsr = false;  // OCW3 choice for reads of port 20h
}  // namespace

std::uint8_t picRead(std::uint16_t port) {
  if (port == kPicDataPort) return mask;
  return readIsr ? inService : 0;  // no request register: requests are not latched here
}

void picWrite(std::uint16_t port, std::uint8_t value) {
  if (port == kPicDataPort) {
    mask = value;
    return;
  }
  if (value & 0x10) {  // ICW1: a re-initialisation; the PC's values stay
    inService = 0;
    return;
  }
  if ((value & 0x18) == 0x08) {  // OCW3
    if (value & 0x02) readIsr = value & 0x01;
    return;
  }
  if ((value & 0xE0) == 0x20) {  // non-specific EOI: the highest IRQ in service ends
    for (int irq = 0; irq < 8; ++irq) {
      if (inService & (1u << irq)) {
        inService = static_cast<std::uint8_t>(inService & ~(1u << irq));
        return;
      }
    }
  } else if ((value & 0xE0) == 0x60) {  // specific EOI
    inService = static_cast<std::uint8_t>(inService & ~(1u << (value & 7)));
  }
}

int picPendingIrq(std::uint8_t requestLines) {
  const unsigned candidates = requestLines & ~mask & 0xFFu;
  if (!candidates) return -1;
  const int irq = std::countr_zero(candidates);  // IRQ 0 has the highest priority
  // Fully nested: an IRQ in service at this priority or above holds it back.
  if (inService & ((2u << irq) - 1)) return -1;
  return irq;
}

void picAcknowledge(int irq) { inService = static_cast<std::uint8_t>(inService | (1u << irq)); }

std::uint8_t picMask() { return mask; }
std::uint8_t picInService() { return inService; }

void resetPic() {
  mask = kBiosMask;
  inService = 0;
  readIsr = false;
}

}  // namespace platform
