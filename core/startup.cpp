#include "core/startup.h"

#include "core/line_notices.h"

#include <string>

#include "capture/capture.h"
#include "capture/scrollback.h"
#include "core/command_line.h"
#include "core/first_run.h"
#include "core/key_dispatch.h"
#include "core/main_loop.h"
#include "core/session_save.h"
#include "emul/emulation.h"
#include "emul/state.h"
#include "ground/line_match.h"
#include "ground/overlay_loader.h"
#include "ground/scroll_lines.h"
#include "ground/session.h"
#include "platform/dos/clock.h"
#include "platform/dos/console.h"
#include "platform/dos/exit_chain.h"
#include "script/script.h"
#include "serial/driver.h"
#include "serial/driver_config.h"
#include "serial/driver_state.h"
#include "ui/line_wait.h"
#include "ui/screen.h"
#include "ui/status_line.h"

std::string versionText() { return std::string(kVersionText); }

void resetSession() {
  const platform::DosTime now = platform::dosTime();
  seedRandom(((now.hour * 60u + now.minute) * 60u + now.second) * 100u + now.hundredths);
  exitCode = 0;
  resetEmulationForSession();
  connectPending = false;
  doorwayActive = false;
  lastCarrier = carrierDetect();
  scrollLineCount = 0;
  resetLineMatch();
  if (const std::uint16_t error = openScrollbackFile()) platform::runtimeError(error, "resetSession");
}

void startSession() {
  resetSession();
  callOverlay(ovl::startupStep46);
  callOverlay(ovl::startupStep20);
  allocateScrollLineBuffer();
  callOverlay(ovl::startupStep51);
  buildTabStops();
  const int script = callOverlayText(ovl::optionSearch, "/L");
  if (script > 0) {
    scriptCount = loadScript(commandLineParam(script + 1));
  } else if (const int function = callOverlayText(ovl::optionSearch, "/F"); function > 0) {
    commandSlot() = upperText(commandLineParam(function + 1)).view();
    dispatchKey(kCommandSlot);
    connectFollowUp();
  }
  callOverlay(ovl::terminalReentry);
  prepareScrollbackFile();
  std::string banner;
  banner += '\xDA';
  banner.append(17, '\xC4');
  banner += " Telvor v" + versionText() + " Loaded ";
  banner.append(17, '\xC4');
  banner += '\xBF';
  callOverlayText(ovl::sessionNotice, banner);
  // A new user's screen is otherwise blank but for the status line.
  showFirstStartLine();
}

void shutDownSession() {
  writeSessionBlock();
  if (captureOpen) toggleCapture();
  callOverlay(ovl::shutdownStep47);
  if (const std::uint16_t error = closeScrollbackFile()) platform::runtimeError(error, "shutDownSession");
  releaseScrollLineBuffer();
  callOverlay(ovl::shutdownStep30);
  callOverlay(ovl::shutdownStep23);
}

namespace {
bool sessionRunning = false;
// A session ended from outside (SIGTERM, SIGHUP) or by a run-time error
// still leaves its block for the next start.
void saveSessionOnTheWayOut() {
  if (sessionRunning) writeSessionBlockQuietly();
  sessionRunning = false;
}
}  // namespace

int runTerminal(const std::string& overlayPath) {
  initSerialDriver();
  transmitWaiter = waitForTheLine;
  initEmulation();
  watchLineNotices();
  const int status = loadOverlay(overlayPath);
  if (status != overlayStatus::ok) {
    platform::consoleClearWindow();
    platform::consoleWrite("Overlay Error: " + std::to_string(status) + "\r\n");
    return 0;
  }
  sessionRunning = true;
  platform::registerExitHandler(saveSessionOnTheWayOut);
  runSession();
  sessionRunning = false;
  return exitCode;
}

void runSession() {
  startSession();
  // Even when a "#" text given with "/F" has asked for the end, the loop
  // runs: it ends in its first idle pass, after what the host has already
  // sent is on the screen.
  runMainLoop();
  shutDownSession();
}
