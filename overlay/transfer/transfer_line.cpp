/*
 * Feeds a transfer its input and carries its output, with one shared TransferLine holding the
 * unread bytes and the reason to stop. beginTransferLine must come first; after that awaitInput
 * refills the buffer when it is empty, and readLineByte takes from it. A stop stored in that state
 * ends later waits, while a timeout is only returned and the next wait starts afresh.
 */
#include "overlay/transfer/transfer_line.h"

#include <algorithm>

#include "overlay/transfer/progress_window.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "serial/driver.h"

TransferLine transferLine;

namespace {
// How often a stream that never pauses lets the keyboard be looked at, and
// the longest single sleep of a wait (so that the window's clock moves).
constexpr std::uint32_t kKeyLookMs = 50;
constexpr std::uint32_t kWaitSliceMs = 100;
constexpr std::uint8_t kEsc = 27;

void pullReceived() {
  TransferLine& l = transferLine;
  // Starting again at the front gives the driver the whole buffer to fill.
  if (l.at == l.end) l.at = l.end = 0;
  while (l.end < sizeof l.in) { const std::size_t n = readBlock(l.in + l.end, sizeof l.in - l.end); if (!n) break; l.end += n; }
}

// Keys typed during a transfer belong to it: Esc cancels, the rest are
// dropped rather than sent to the host afterwards.
void lookAtKeyboard() {
  while (platform::keyPressed()) {
    const std::uint16_t key = platform::readBiosKey();
    // The low byte of a BIOS key is its character; the high byte is the scan code.
    if ((key & 0xFF) == kEsc) transferLine.stop = LineStop::userCancelled;
  }
}
}  // namespace

void beginTransferLine() {
  transferLine.at = transferLine.end = 0;
  transferLine.stop = LineStop::none;
  // A line without carrier at the start, such as a plain cable, is not stopped for lacking one.
  transferLine.watchCarrier = carrierDetect();
  transferLine.nextKeyLookMs = 0;
}

bool transferMustStop() {
  TransferLine& l = transferLine;
  if (l.stop != LineStop::none) return true;
  const std::uint64_t now = platform::monotonicMs();
  if (now >= l.nextKeyLookMs) {
    l.nextKeyLookMs = now + kKeyLookMs;
    lookAtKeyboard();
  }
  return l.stop != LineStop::none;
}

LineStop awaitInput(std::uint32_t ms) {
  TransferLine& l = transferLine;
  if (l.stop != LineStop::none) return l.stop;
  // Held bytes return without a look at the keyboard, so a loop on steady data must call
  // transferMustStop itself.
  if (l.at < l.end) return LineStop::none;
  const std::uint64_t deadline = platform::monotonicMs() + ms;
  for (;;) {
    // Pulled before the port and carrier are checked, so bytes that came in ahead of a hangup are
    // still delivered. A wait of 0 ms also gets this one pull.
    pullReceived();
    if (l.at < l.end) return LineStop::none;
    if (!portOpen) l.stop = LineStop::notTaking;
    else if (l.watchCarrier && !carrierDetect()) l.stop = LineStop::carrierLost;
    if (transferMustStop()) return l.stop;
    progressTick();
    const std::uint64_t now = platform::monotonicMs();
    if (now >= deadline) return LineStop::timedOut;
    platform::waitForEvents(static_cast<int>(std::min<std::uint64_t>(deadline - now, kWaitSliceMs)));
  }
}

int readLineByte(std::uint32_t ms) {
  // A timeout and a stop both give -1; transferLine.stop tells them apart.
  if (awaitInput(ms) != LineStop::none) return -1;
  return transferLine.in[transferLine.at++];
}

void dropLineEnds() {
  TransferLine& l = transferLine;
  while (l.at < l.end) {
    // Without the top bit 0x8D is CR and 0x91 is XON.
    const std::uint8_t c = static_cast<std::uint8_t>(l.in[l.at] & 0x7F);
    if (c != '\r' && c != '\n' && c != 0x11) break;
    ++l.at;
  }
}

bool sendToLine(const std::uint8_t* bytes, std::size_t count) {
  if (transferLine.stop == LineStop::notTaking) return false;
  if (sendBlock(bytes, count) == count) return true;
  // An earlier Esc or carrier loss stays the reported reason.
  if (transferLine.stop == LineStop::none) transferLine.stop = LineStop::notTaking;
  return false;
}

bool sendToLine(std::uint8_t byte) { return sendToLine(&byte, 1); }

void sendCancelSequence() {
  static constexpr std::uint8_t kCancel[] = {24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
  // Goes around sendToLine, so it is tried even after a refusal and leaves the stop reason alone.
  sendBlock(kCancel, sizeof kCancel);
}

void purgeLine(std::uint32_t quietMs, std::uint32_t limitMs) {
  const std::uint64_t limit = platform::monotonicMs() + limitMs;
  while (awaitInput(quietMs) == LineStop::none) {
    transferLine.at = transferLine.end;
    // Checked only after bytes arrive: with 1,000 and 10,000 ms, a last byte just before the limit
    // stretches the purge to nearly 11 seconds.
    if (platform::monotonicMs() >= limit) break;
  }
}
