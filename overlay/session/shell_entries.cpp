// Entries 27 (the DOS shell) and 31 (a command text): the user's command
// interpreter with the host terminal handed over, and taken back after.
#include <string>

#include "overlay/entries.h"
#include "platform/dos/program_exec.h"
#include "ui/frames.h"
#include "ui/screen.h"
#include "ui/status_line.h"

namespace {
void reportFailure(const platform::ExecResult& result, std::string_view what) {
  if (result.dosError == 0) return;
  messageBox("Cannot run " + std::string(what), "DOS error " + std::to_string(result.dosError));
}
}  // namespace

std::int16_t entryDosShell(OverlayArgs&) {
  static ScreenImage saved;
  saveOrRestoreScreen(saved, true);
  const std::string shell = platform::commandInterpreter();
  const platform::ExecResult result = platform::runProgram(shell, "");
  saveOrRestoreScreen(saved, false);
  reportFailure(result, shell);
  refreshStatusLine();
  return static_cast<std::int16_t>(result.dosError ? -1 : result.exitStatus);
}

std::int16_t entryRunCommand(OverlayArgs& args) {
  if (args.text.empty()) return 0;
  static ScreenImage saved;
  saveOrRestoreScreen(saved, true);
  const platform::ExecResult result = platform::runCommand(args.text.view());
  saveOrRestoreScreen(saved, false);
  reportFailure(result, platform::commandInterpreter());
  refreshStatusLine();
  return static_cast<std::int16_t>(result.dosError ? -1 : result.exitStatus);
}
