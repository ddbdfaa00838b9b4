// AVATAR level 0: ^L, ^Y and the ^V commands; every other byte goes to the
// ANSI emulation, so ANSI sequences and music work inside AVATAR screens.
#include "emul/emulation.h"
#include "emul/state.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "ui/screen.h"

namespace {

constexpr std::uint8_t kCtrlA = 1, kCtrlH = 8, kCtrlL = 12, kCtrlV = 22, kCtrlY = 25;

// A finished command also ends an ANSI music text it interrupted: left
// open, it would turn the host's next CSI into music and show its tail.
void commandDone() {
  avatarArgsPending = false;
  endSequence();
}

void argumentByte(std::uint8_t b) {
  switch (emulationState) {
    case kCtrlA:  // ^V^A attr: a PC attribute byte
      termForeground = b & 0x0F;
      termBackground = b >> 4;
      setTextColours(termForeground, termBackground);
      commandDone();
      return;
    case kCtrlH:  // ^V^H row column
      if (avatarArgsLeft == 2) savedCursorY = b;
      else if (avatarArgsLeft == 1) savedCursorX = b;
      if (--avatarArgsLeft == 0) {
        platform::consoleGotoXY(savedCursorX, savedCursorY);
        commandDone();
      }
      return;
    case kCtrlY:  // ^Y char count
      if (avatarArgsLeft == 2) savedCursorX = b;
      else if (avatarArgsLeft == 1) savedCursorY = b;
      if (--avatarArgsLeft == 0) {
        emulationState = savedCursorX;
        // Through the console writer: a repeated control byte keeps its
        // meaning, so ten LFs move down ten rows.
        for (int i = 0; i < savedCursorY; ++i) platform::consoleWrite(savedCursorX);
        commandDone();
      }
      return;
    default:
      commandDone();
      emulationState = 0;
      return;
  }
}

}  // namespace

void emulateAvatar(std::uint8_t b) {
  if (avatarArgsPending) {
    argumentByte(b);
    return;
  }
  const bool afterCtrlV = emulationState == kCtrlV;
  switch (b) {
    case kCtrlL:  // clear in cyan on black, the AVATAR default colour
      termForeground = 3;
      termBackground = 0;
      setTextColours(3, 0);
      platform::consoleClearWindow();
      return;
    case kCtrlY:
      emulationState = kCtrlY;
      sequenceCollecting = true;
      avatarArgsPending = true;
      avatarArgsLeft = 2;
      return;
    case kCtrlV:
      emulationState = kCtrlV;
      sequenceCollecting = true;
      avatarArgsPending = false;
      return;
    case 9:
      nextTab();
      return;
    default:
      break;
  }
  if (b >= 1 && b <= 8 && afterCtrlV) {
    const int x = platform::consoleWhereX(), y = platform::consoleWhereY();
    switch (b) {
      case 1:  // ^V^A: attribute follows
        emulationState = kCtrlA;
        avatarArgsPending = true;
        return;
      case 2:  // ^V^B: blink from the next character
        if (!noBlink) {
          termForeground |= 0x80;
          restoreTerminalColours();
        }
        break;
      case 3:  // ^V^C: up
        if (y > 1) platform::consoleGotoXY(x, y - 1);
        break;
      case 4:  // ^V^D: down
        if (y < terminalRows) platform::consoleGotoXY(x, y + 1);
        break;
      case 5:  // ^V^E: left
        if (x > 1) platform::consoleGotoXY(x - 1, y);
        break;
      case 6:  // ^V^F: right
        if (x < 80) platform::consoleGotoXY(x + 1, y);
        break;
      case 7:  // ^V^G: clear to end of line in the current colours
        writeAt(spaces(static_cast<std::int16_t>(81 - x)), y, x, makeAttr(termForeground, termBackground));
        break;
      case 8:  // ^V^H: row and column follow
        emulationState = kCtrlH;
        avatarArgsLeft = 2;
        avatarArgsPending = true;
        return;
      default:
        break;
    }
    // ^V^B..^V^G leave emulationState at ^V: a following 1..8 is another command.
    endSequence();
    return;
  }
  switch (b) {
    case 1: case 2: case 3: case 4: case 5: case 6:
      platform::consoleWrite(b);  // their code page 437 glyphs
      return;
    case 7:
      ringBell();
      return;
    case 8:
      backspaceOnScreen();
      return;
    default:
      emulateAnsi(b);
  }
}
