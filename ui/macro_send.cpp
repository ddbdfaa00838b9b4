#include "ui/macro_send.h"

#include "platform/dos/clock.h"
#include "serial/driver.h"
#include "ui/macros.h"

void sendMacro(std::string_view text) {
  // One millisecond between bytes: old modems and hosts lose characters
  // that arrive back to back from a macro.
  for (const char byte : caretBytes(expandMacros(text, ""))) {
    sendByte(static_cast<std::uint8_t>(byte));
    platform::delayMs(1);
  }
}
