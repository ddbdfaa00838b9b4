#include "core/later_parts.h"

#include <string>

#include "core/session.h"
#include "platform/dos_files.h"
#include "ui/frames.h"

namespace {
platform::DosFile scrollbackFile;
}

void notAvailableYet(std::string_view function) {
  messageBox(std::string(function) + ":", "not available yet in this version");
}

void toggleCapture() { notAvailableYet("Capture"); }
void openCapture(std::string_view) { notAvailableYet("Capture"); }
// captureOpen never becomes true until the capture file exists, so the main
// loop never gets here with a file to write.
void captureWriteByte(std::uint8_t) {}
bool captureIoError() { return false; }
void closeCaptureAfterError() { captureOpen = false; }

std::uint16_t openScrollbackFile() {
  if (scrollbackFile.isOpen()) return platform::dosError::none;
  if (platform::dosFileExists("TELVOR.SCL")) return scrollbackFile.open("TELVOR.SCL", platform::DosOpenMode::readWrite);
  return scrollbackFile.create("TELVOR.SCL");
}
std::uint16_t closeScrollbackFile() {
  if (!scrollbackFile.isOpen()) return platform::dosError::none;
  return scrollbackFile.close();
}
// Until the scroll-back store lands, finished lines are not kept on disk.
void flushScrollLines(std::uint16_t) {}
void prepareScrollbackFile() { openScrollbackFile(); }
void showScrollback() { notAvailableYet("Scroll-back"); }

std::uint8_t scriptCount;
std::uint8_t loadScript(std::string_view name) {
  if (!name.empty()) notAvailableYet("Scripts");
  scriptRunning = false;
  return 0;
}
// scriptRunning never becomes true until scripts exist.
void scriptStep() {}
void loadScriptDialog() { notAvailableYet("Scripts"); }

void transferMenu(bool upload) { notAvailableYet(upload ? "Upload" : "Download"); }
void askPath(PString<255>& path) {
  notAvailableYet("File prompt");
  path = "|ESC|";
}
void autoStartTransfer(char) {}

bool printChar(std::uint8_t, std::uint8_t) { return false; }
void togglePrinter() { notAvailableYet("Printer echo"); }
void tollReporter() { notAvailableYet("Toll reporter"); }
