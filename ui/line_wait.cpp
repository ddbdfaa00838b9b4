#include "ui/line_wait.h"

#include <string>
#include <string_view>

#include "ground/overlay_loader.h"
#include "platform/dos/keyboard.h"
#include "serial/driver.h"
#include "ui/frames.h"
#include "ui/screen.h"

namespace {
constexpr std::uint8_t kEsc = 27;

int keysBeforeTheWait = 0;
bool boxShown = false;
MessageBoxCover covered;
}  // namespace

bool waitForTheLine(TransmitWait phase, std::uint32_t waitedMs) {
  switch (phase) {
    case TransmitWait::begin:
      keysBeforeTheWait = platform::keyboardPending();
      boxShown = false;
      return true;
    case TransmitWait::waiting:
      // Only an Esc typed during the wait ends it: the keys before it (the
      // rest of a paste, typed ahead) were meant for the host.
      if (platform::keyboardTakeNewKey(keysBeforeTheWait, kEsc)) return false;
      if (!boxShown && waitedMs >= kLineWaitBoxMs) {
        openMessageBox("Waiting for the line...", "Esc stops", covered);
        boxShown = true;
      }
      return true;
    case TransmitWait::end:
      if (boxShown) closeMessageBox(covered);
      boxShown = false;
      return true;
  }
  return true;
}

void reportUnsentBytes(std::size_t count) {
  // A port that setup could not open takes nothing either, for another reason.
  const std::string_view why = portOpen ? "The line is not taking data" : "The serial port is not open";
  const std::string unsent =
      intToText(static_cast<std::int32_t>(count)).str() + (count == 1 ? " byte not sent" : " bytes not sent");
  callOverlayText(ovl::sessionNotice, std::string(why) + ", " + unsent);
  messageBox(why, unsent);
}
