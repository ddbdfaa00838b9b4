// The file of the scroll-back store is opened and closed around the session
// as it will be; the ring itself and its viewer are not built yet.
#include "capture/scrollback.h"

#include "platform/dos/dos_files.h"
#include "ui/frames.h"

namespace {
platform::DosFile scrollbackFile;
}

std::uint16_t openScrollbackFile() {
  if (scrollbackFile.isOpen()) return platform::dosError::none;
  if (platform::dosFileExists("TELVOR.SCL")) return scrollbackFile.open("TELVOR.SCL", platform::DosOpenMode::readWrite);
  return scrollbackFile.create("TELVOR.SCL");
}

std::uint16_t closeScrollbackFile() {
  if (!scrollbackFile.isOpen()) return platform::dosError::none;
  return scrollbackFile.close();
}

// Until the ring is built, finished lines are not kept on disk.
void flushScrollLines(std::uint16_t) {}
void prepareScrollbackFile() { openScrollbackFile(); }
void showScrollback() { notAvailableYet("Scroll-back"); }
