// The 41 built-in functions of the "@" macro texts, in the order names are
// tried. Most hand over to an overlay entry or a toolkit screen; the ones
// that close the scroll-back file re-open it when they return.
#include <cstdint>

#include "capture/capture.h"
#include "capture/scrollback.h"
#include "core/connection_events.h"
#include "core/key_dispatch.h"
#include "core/phone_grab.h"
#include "core/printer.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/dos/exit_chain.h"
#include "script/script.h"
#include "serial/driver.h"
#include "ui/frames.h"
#include "ui/line_wait.h"
#include "ui/macro_send.h"
#include "ui/screen_tools.h"
#include "xfer/transfer.h"

namespace {

// For overlay entries that need nothing but their number: the table's lambdas drop the key's scan
// code before they call this.
void overlayOnly(int entry) { callOverlay(entry); }

// Setup, the DOS shell and mini-DOS give the scroll-back file up while they
// run: the shell may delete or grow it, and setup may change its size.
void withScrollbackClosed(int entry, bool reenter) {
  // A nonzero result is an error code and is reported before the overlay is entered. The close has
  // to come first, because the overlay may replace or resize the file.
  if (const std::uint16_t error = closeScrollbackFile()) platform::runtimeError(error, "closeScrollbackFile");
  callOverlay(entry);
  // The shell and mini-DOS ask for this extra entry, setup does not. It runs while the scroll-back
  // file is still closed.
  if (reenter) callOverlay(ovl::terminalReentry);
  // Last, after both overlay calls, so that the file is prepared from whatever state and settings
  // they left behind.
  prepareScrollbackFile();
}

// Sends the ring entry that grabSlot selects. The slot is not moved here, so a second press sends
// the same text unless another grab has come between.
void sendGrabbedText() { sendText(grabRing[grabSlot].view()); }

// The chart's result, not the character, decides whether something is sent: leaving the chart
// without a choice sends nothing, while a chosen character 0 would still go out. The one byte is
// reported as unsent when sendByte refuses it.
void asciiChartKey(std::uint8_t code) {
  std::uint8_t character = 0;
  if (asciiChart(code, character) && !sendByte(character)) reportUnsentBytes(1);
}

// Only sets the flag, and does so before the box appears, so the mode is already on while the
// message is up.
void doorwayOn() {
  doorwayActive = true;
  messageBox("Activating DOORWAY", "Same key to deactivate");
}

}  // namespace

// A row pairs a macro text with a function that takes the key's scan code; only the screen dump,
// the text grab and the ASCII chart use that code. A new row also needs the count asserted below
// changed, and a line in kMeanings (core/help_screen.cpp), or the help screen shows the bare "@"
// name.
const BuiltinFunction builtinFunctions[] = {
    {"@DIAL_MENU", [](std::uint8_t) { dialWithConnectionSetup(); }},
    {"@DIR_LISTER", [](std::uint8_t) { overlayOnly(ovl::directoryLister); }},
    {"@UPLOAD_FILE", [](std::uint8_t) { transferMenu(true); }},
    {"@DOWNLOAD_FILE", [](std::uint8_t) { transferMenu(false); }},
    {"@BINARY_READER", [](std::uint8_t) { overlayOnly(ovl::binaryReader); }},
    {"@MACRO_MENU", [](std::uint8_t) { callOverlay(ovl::macroMenu, 0); }},
    {"@SETUP_TELVOR", [](std::uint8_t) { withScrollbackClosed(ovl::setup, false); }},
    {"@HOST_MODE", [](std::uint8_t) { overlayOnly(ovl::hostMode); }},
    {"@CLRSCREEN", [](std::uint8_t) { platform::consoleClearWindow(); }},
    {"@SCREENDUMP", [](std::uint8_t code) { screenDump(code); }},
    {"@HANGUP", [](std::uint8_t) { overlayOnly(ovl::hangUp); }},
    {"@DOSSHELL", [](std::uint8_t) { withScrollbackClosed(ovl::dosShell, true); }},
    {"@CANCELAUTO", [](std::uint8_t) { overlayOnly(ovl::cancelAuto); }},
    {"@CHANGEPARAMS", [](std::uint8_t) { overlayOnly(ovl::lineParameters); }},
    {"@SCROLLBACK", [](std::uint8_t) { showScrollback(); }},
    {"@GRABTEXT", [](std::uint8_t code) { grabText(code); }},
    {"@STAMPTEXT", [](std::uint8_t) { sendGrabbedText(); }},
    {"@TEXTSEARCH", [](std::uint8_t) { overlayOnly(ovl::textSearch); }},
    {"@ASCIICHART", asciiChartKey},
    {"@HISTORY", [](std::uint8_t) { overlayOnly(ovl::history); }},
    {"@CAPTURETOGGLE", [](std::uint8_t) { toggleCapture(); }},
    {"@BACKWARDSTEXT", [](std::uint8_t) { overlayOnly(ovl::backwardsText); }},
    {"@NOTEPAD", [](std::uint8_t) { callOverlayText(ovl::notepad, currentDirEntry.common.notepadText.view()); }},
    {"@TOLLREPORTER", [](std::uint8_t) { tollReporter(); }},
    {"@BACKGROUND", [](std::uint8_t) { callOverlayText(ovl::background, "", 0); }},
    {"@BOARDHELP", [](std::uint8_t) { overlayOnly(ovl::boardHelp); }},
    {"@PRINTER", [](std::uint8_t) { togglePrinter(); }},
    {"@CALCULATOR", [](std::uint8_t) { overlayOnly(ovl::calculator); }},
    {"@MINIDOS", [](std::uint8_t) { withScrollbackClosed(ovl::miniDos, true); }},
    {"@ENCRYPTMSG", [](std::uint8_t) { overlayOnly(ovl::messageEncryption); }},
    {"@KEYLOCK", [](std::uint8_t) { overlayOnly(ovl::keyboardLock); }},
    {"@ANTIOFF", [](std::uint8_t) { overlayOnly(ovl::antiOffSwitch); }},
    {"@MODEMCOMMAND", [](std::uint8_t) { overlayOnly(ovl::modemCommand); }},
    {"@CHATMODE", [](std::uint8_t) { overlayOnly(ovl::chatMode); }},
    {"@SENDBREAK", [](std::uint8_t) { sendBreak(); }},
    {"@WORLDTIME", [](std::uint8_t) { overlayOnly(ovl::worldTime); }},
    {"@EXITWINDOW", [](std::uint8_t) { overlayOnly(ovl::exitWindow); }},
    {"@LOADSCRIPT", [](std::uint8_t) { loadScriptDialog(); }},
    {"@RINGMONITOR", [](std::uint8_t) { overlayOnly(ovl::ringMonitor); }},
    {"@BIGCLOCK", [](std::uint8_t) { overlayOnly(ovl::bigClock); }},
    {"@DOORWAY", [](std::uint8_t) { doorwayOn(); }},
};
const int builtinFunctionCount = sizeof builtinFunctions / sizeof builtinFunctions[0];
// Stops the build when a row is added or lost without this number being changed too.
static_assert(sizeof builtinFunctions / sizeof builtinFunctions[0] == 41);
