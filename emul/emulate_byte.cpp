// The choice of emulation for each received byte, apart from the
// emulations themselves, which share the plain-text handling of ansi.cpp.
#include "emul/emulation.h"
#include "ground/session.h"
#include "platform/dos/console.h"

void emulateNone(std::uint8_t b) { platform::consoleWrite(b); }

void emulateByte(std::uint8_t kind, std::uint8_t b) {
  switch (kind) {
    case terminalAnsi:
      emulateAnsi(b);
      break;
    case terminalVt100:
      emulateVt100(b);
      break;
    case terminalAvatar:
      emulateAvatar(b);
      break;
    default:
      emulateNone(b);
  }
}
