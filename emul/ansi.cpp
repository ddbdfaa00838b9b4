// The ANSI emulation's plain text and control bytes, and what the
// emulations share: bell, tab, form feed, backspace and the start-up reset.
#include "emul/emulation.h"
#include "emul/music.h"
#include "emul/state.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/dos/exit_chain.h"
#include "platform/pc/speaker.h"
#include "platform/pc/text_page.h"
#include "ui/screen.h"

void ringBell() {
  if (audibleBell) {
    platform::consoleWrite(7);
    return;
  }
  // Visible bell: the cell under the cursor blinks in a bright random colour
  // on red. The character stays and the attribute is left as it is.
  const std::uint8_t colour = static_cast<std::uint8_t>(9 + randomBelow(7));
  fillAttr(1, platform::cursorRow() + 1, platform::cursorColumn() + 1,
           static_cast<std::uint8_t>(makeAttr(colour, 4) + 128));
}

void nextTab() {
  int x = platform::consoleWhereX() + 1;
  while (x < kTabColumns && !tabStops[x]) ++x;
  if (x > kTabColumns) x = kTabColumns;
  platform::consoleGotoXY(x, platform::consoleWhereY());
}

void clearTerminal() {
  setTextColours(7, 0);
  platform::consoleClearWindow();
  restoreTerminalColours();
}

void backspaceOnScreen() {
  if (terminalOptions.destructiveBackspace)
    platform::consoleWrite("\x08 \x08");
  else
    platform::consoleWrite(8);
}

void emulateAnsi(std::uint8_t b) {
  switch (b) {
    case 27:  // ESC
    case 0:   // NUL
      break;
    case 12:  // FF
      clearTerminal();
      break;
    case 7:  // BEL
      ringBell();
      break;
    case 9:  // HT
      nextTab();
      break;
    case 8:  // BS
      backspaceOnScreen();
      break;
    case '[':
      // ESC [ is CSI; a "[" after anything else is text and ends a sequence
      // being collected, a music text in it included, so the next CSI is
      // not taken for more music.
      if (emulationState == 27) {
        startSequence();
      } else {
        platform::consoleWrite('[');
        endSequence();
      }
      break;
    default:
      if (!sequenceCollecting) {
        // Plain text, most of every stream: the state is set first, so the
        // write is the last thing done (the console writer never reads it).
        emulationState = b;
        platform::consoleWrite(b);
        return;
      }
      parseSequenceByte(b);
  }
  emulationState = b;
}

namespace {
// However the program ends, a tune still playing stops with it, and the
// speaker's output is finished (a WAV recording gets its sizes).
void silenceSpeakerAtExit() { platform::closeSpeaker(); }
}  // namespace

void initEmulation() {
  static const bool exitHandlerRegistered = (platform::registerExitHandler(silenceSpeakerAtExit), true);
  (void)exitHandlerRegistered;
  avatarArgsPending = false;
  finishedLineRow = 0;
  sequenceCollecting = false;
  noteQueue.head = noteQueue.count = 0;
  noteSounding = false;
  platform::speakerOff();
  buildNoteTable();
}
