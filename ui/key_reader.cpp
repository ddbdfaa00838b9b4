#include "ground/pstring.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "ui/macros.h"
#include "ui/screen.h"

namespace {
// Milliseconds until the seconds of the time of day change. DOS gives
// hundredths, truncated, so this never wakes before the change.
int msToNextSecond() { return (100 - platform::dosTime().hundredths) * 10; }
}  // namespace

std::uint8_t readKeyWithClock() {
  PString<12> lastShown;
  while (!platform::keyPressed()) {
    if (clockShown == 1) {
      const PString<12> now = timeText(1);
      if (now.view() != lastShown.view()) {
        lastShown = now;
        writeAt(lastShown, clockRow, clockColumn, clockAttr);
      }
      platform::waitForEvents(msToNextSecond());
    } else {
      platform::waitForEvents(-1);
    }
  }
  return platform::readKey();
}

bool shiftKeysDown(std::uint8_t mask) { return (platform::shiftState() & mask) != 0; }
