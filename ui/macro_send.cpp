#include "ui/macro_send.h"

#include <cstdint>
#include <string>

#include "platform/dos/clock.h"
#include "serial/driver.h"
#include "ui/line_wait.h"
#include "ui/macros.h"

namespace {
// A text stops at the first byte the line does not take: the host gets its
// beginning whole, never a text with a piece missing in the middle.
bool sendBytes(std::string_view bytes, std::uint32_t spacingMs) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (!sendByte(static_cast<std::uint8_t>(bytes[i]))) {
      reportUnsentBytes(bytes.size() - i);
      return false;
    }
    if (spacingMs) platform::delayMs(spacingMs);
  }
  return true;
}
}  // namespace

// One millisecond between bytes: old modems and hosts lose characters that
// arrive back to back from a macro.
bool sendMacro(std::string_view text) { return sendBytes(caretBytes(expandMacros(text, "")), 1); }

bool sendText(std::string_view bytes) { return sendBytes(bytes, 0); }
