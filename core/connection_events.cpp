/*
 * Handles both ends of a connection. When the carrier is gone, the user is notified if a session
 * was online, and the session's flags are cleared. When the dialing menu leaves connectPending
 * set, the emulation is reset, the session block is written, the entry's script is loaded, and
 * only then do the notices and overlays for the new connection run. Both paths bring lastCarrier
 * up to date, since the next change is judged against it.
 */
#include "core/connection_events.h"

#include "capture/capture.h"
#include "core/help_screen.h"
#include "core/session_save.h"
#include "emul/state.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "platform/dos/clock.h"
#include "platform/line/line_port.h"
#include "script/script.h"
#include "serial/driver.h"
#include "ui/frames.h"
#include "ui/screen.h"
#include "ui/status_line.h"

std::string boardNotice(std::string_view what) {
  const std::string_view name = currentDirEntry.common.boardName.view();
  std::string text(1, '[');
  text.append(name);
  if (name.size() < 23) text.append(23 - name.size(), ' ');
  text.append("] ");
  text.append(what);
  return text;
}

namespace {
// A direct line that went down stays down until the dialing key connects
// it again (platform/line/line_port.h): the user is told which key that is.
void tellHowToConnectAgain() {
  // Goes by the bindings in force; with several keys bound to the dialing menu, the lowest scan
  // code is named.
  for (int code = 0; code < kKeyMacroCount; ++code) {
    if (!keyBoundTo(static_cast<std::uint8_t>(code), "@DIAL_MENU")) continue;
    messageBox("The line is down", helpKeyName(static_cast<std::uint8_t>(code)) + " connects it again");
    return;
  }
  messageBox("The line is down", "");
}
}  // namespace

void carrierChanged() {
  // Worked out first, because lastCarrier is overwritten further down.
  const bool directLineDown = lastCarrier && !carrierDetect() && platform::lineIsDirect(comPortNumber);
  if (!carrierDetect()) {
    if (online) callOverlayText(ovl::sessionNotice, boardNotice("Carrier dropped"));
    online = scriptRunning = autoLogonArmed = false;
  }
  refreshStatusLine();
  lastCarrier = carrierDetect();
  if (directLineDown) tellHowToConnectAgain();
}

void dialWithConnectionSetup() {
  callOverlay(ovl::dialingMenu);
  // Nothing was connected, so the state of the session stays as it was.
  if (!connectPending) return;
  resetEmulationForConnection();
  lastCarrier = carrierDetect();
  sessionBlock.terminalOptions = terminalOptions;
  sessionBlock.connectedEntryNumber = connectedEntryNumber;
  const platform::DosTime now = platform::dosTime();
  // Seconds since midnight: 13:05:10 gives 46800 + 300 + 10 = 47110.
  onlineStartSeconds = static_cast<std::uint32_t>(now.hour) * 3600u + now.minute * 60u + now.second;
  writeSessionBlock();
  scriptRunning = false;
  scriptCount = loadScript(currentDirEntry.common.scriptName.view());
  refreshStatusLine();
  callOverlayText(ovl::sessionNotice, boardNotice("Carrier detected"));
  callOverlayText(ovl::connectionText50, currentDirEntry.common.entry50Text.view(), 1);
  callOverlayText(ovl::connectionText49, currentDirEntry.common.entry49Text.view(), 1);
  callOverlay(ovl::connectionStep);
  if (currentDirEntry.common.openCapture) openCapture("CAPTURE\\" + currentDirEntry.common.captureName.str());
  if (eventNotices) callOverlayText(ovl::eventNotice, "connection established");
  if (currentDirEntry.common.openNotepad) callOverlayText(ovl::notepad, currentDirEntry.common.notepadText.view());
  refreshStatusLine();
  setTextColours(7, 0);
}
