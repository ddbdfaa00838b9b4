#include "platform/pc/io_bus.h"

#include <array>

#include "platform/line/line_port.h"
#include "platform/pc/pic_8259.h"

namespace platform {

bool interruptFlag = true;

namespace {
std::array<InterruptHandler, 256> vectors{};
// A line that never stops raising interrupts must not keep the program in
// one call point for ever; the rest is taken at the next one.
constexpr int kMaxInterruptsPerCall = 1 << 16;
}  // namespace

std::uint8_t inPortOther(std::uint16_t port) {
  if (port == kPicCommandPort || port == kPicDataPort) return picRead(port);
  std::uint8_t value = 0xFF;
  linePortRead(port, &value);
  return value;
}

void outPortOther(std::uint16_t port, std::uint8_t value) {
  if (port == kPicCommandPort || port == kPicDataPort)
    picWrite(port, value);
  else if (!linePortWrite(port, value))
    return;
  deliverInterrupts();
}

void outPortWord(std::uint16_t port, std::uint16_t value) {
  outPort(port, static_cast<std::uint8_t>(value & 0xFF));
  outPort(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

InterruptHandler getInterruptVector(std::uint8_t vector) { return vectors[vector]; }
void setInterruptVector(std::uint8_t vector, InterruptHandler handler) {
  vectors[vector] = handler;
  lineAttention = true;  // a request that waited for a handler may be taken now
}

void deliverInterrupts() {
  // While a handler runs the flag is clear, so a port write inside it
  // cannot nest another interrupt.
  if (!interruptFlag) return;
  for (int taken = 0; taken < kMaxInterruptsPerCall; ++taken) {
    const int irq = lineAttention ? picPendingIrq(lineStepAll()) : -1;
    if (irq < 0) return;
    const InterruptHandler handler = vectors[kMasterPicVectorBase + irq];
    if (!handler) return;  // nobody hooked it: the request waits
    picAcknowledge(irq);
    interruptFlag = false;
    handler();
    interruptFlag = true;
    lineAttention = lineAttentionNow();
  }
}

void resetIoBus() {
  interruptFlag = true;
  vectors.fill(nullptr);
  resetPic();
}

}  // namespace platform
