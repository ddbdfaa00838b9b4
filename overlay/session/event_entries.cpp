// Entries 25 (event notice) and 26 (background). An event notice calls a
// user who may have walked away from a long transfer or a redial: a box
// with the event and, unless the bell is off, a short alarm; a key ends it
// early. The background entry does what is owed after something held the
// terminal: after a transfer (1), the keys typed while it ran are dropped,
// so that none of them goes to the host unasked.
#include <string>

#include "ground/session.h"
#include "overlay/entries.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/pc/speaker.h"
#include "ui/frames.h"

namespace {

constexpr std::uint16_t kAlarmHz[] = {880, 1175, 1568};
constexpr std::uint32_t kAlarmToneMs = 90;

// The text as a sentence: its first letter in upper case.
std::string asSentence(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

void soundAlarm() {
  for (const std::uint16_t hz : kAlarmHz) {
    platform::speakerTone(hz);
    platform::delayMs(kAlarmToneMs);
  }
  platform::speakerOff();
}

}  // namespace

std::int16_t entryEventNotice(OverlayArgs& args) {
  MessageBoxCover covered;
  openMessageBox(asSentence(args.text.view()), "Any key goes on", covered);
  const int pending = platform::keyboardPending();
  const std::uint64_t until = platform::monotonicMs() + messageDelay;
  if (audibleBell) soundAlarm();
  for (;;) {
    const std::uint64_t now = platform::monotonicMs();
    if (now >= until || platform::keyboardPending() > pending) break;
    platform::waitForEvents(static_cast<int>(until - now));
  }
  // The key that ended it was meant for the notice only.
  if (platform::keyboardPending() > pending) {
    const std::vector<std::uint16_t> keys = platform::keyboardTakeAll();
    for (int i = 0; i < pending && i < static_cast<int>(keys.size()); ++i) platform::keyboardPush(keys[static_cast<std::size_t>(i)]);
  }
  closeMessageBox(covered);
  return 0;
}

std::int16_t entryBackground(OverlayArgs& args) {
  if (args.value != 1) {
    notAvailableYet(overlayRole(ovl::background));
    return 0;
  }
  // Keys still on their way from the host terminal are taken in first.
  platform::pumpEvents();
  platform::keyboardTakeAll();
  return 0;
}
