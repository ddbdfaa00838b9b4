/*
 * Keeps key words in one buffer, filled at the back by the push functions and drained from the
 * front by the readers. Keys with a due time wait in a second queue until a wait source,
 * registered on first use, moves them over during event waits. Reading by character splits an
 * extended key over two calls; the scan code still owed lives outside the buffer, so the key test,
 * the pending count and the drain all add it in.
 */
#include "platform/dos/keyboard.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "platform/dos/clock.h"
#include "platform/dos/wait.h"

namespace platform {

namespace {
std::deque<std::uint16_t> buffer;
std::deque<std::pair<std::uint64_t, std::uint16_t>> timedKeys;  // in time order
bool extendedPending = false;
std::uint8_t pendingScan = 0;
std::uint8_t shiftByte = 0;
int timedSourceId = -1;

void releaseDueKeys() {
  const std::uint64_t now = monotonicMs();
  while (!timedKeys.empty() && timedKeys.front().first <= now) {
    buffer.push_back(timedKeys.front().second);
    timedKeys.pop_front();
  }
}

// Only moves the wake time earlier, to when the first timed key is due; it adds no descriptors,
// hence 0.
int collectTimed(void*, pollfd*, int, std::uint64_t* wakeAt) {
  if (!timedKeys.empty() && timedKeys.front().first < *wakeAt) *wakeAt = timedKeys.front().first;
  return 0;
}
void dispatchTimed(void*, const pollfd*, int) { releaseDueKeys(); }
}  // namespace

std::uint8_t altLetterScan(char letter) {
  // The scan codes of the letter keys in keyboard order, indexed by letter.
  static constexpr std::uint8_t codes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (letter >= 'a' && letter <= 'z') return codes[letter - 'a'];
  if (letter >= 'A' && letter <= 'Z') return codes[letter - 'A'];
  return 0;
}

bool keyPressed() {
  if (extendedPending) return true;
  if (buffer.empty()) pumpEvents();
  return !buffer.empty();
}

std::uint16_t readBiosKey() {
  while (buffer.empty()) waitForEvents(-1);
  const std::uint16_t key = buffer.front();
  buffer.pop_front();
  return key;
}

// F1 (3B00h) gives 0 now and 3Bh on the next call. E0h with scan 0, as keyboardPushText stores it,
// stays an ordinary character.
std::uint8_t readKey() {
  if (extendedPending) {
    extendedPending = false;
    return pendingScan;
  }
  const std::uint16_t key = readBiosKey();
  const std::uint8_t character = key & 0xFF;
  // 0 and E0h mark the extended keys of the original and enhanced keyboards.
  if (character == 0 || (character == 0xE0 && (key >> 8) != 0)) {
    extendedPending = true;
    pendingScan = static_cast<std::uint8_t>(key >> 8);
    return 0;
  }
  return character;
}

void keyboardPush(std::uint16_t key) { buffer.push_back(key); }

void keyboardPushText(std::string_view cp437) {
  // Without the cast, a signed char from 80h up would be sign-extended and put FFh in the scan
  // byte.
  for (char c : cp437) buffer.push_back(static_cast<std::uint8_t>(c));
}

void keyboardPushExtended(std::uint8_t scanCode) { buffer.push_back(biosKey(scanCode, 0)); }

void keyboardPushAt(std::uint64_t atMs, std::uint16_t key) {
  if (timedSourceId < 0) timedSourceId = addWaitSource({nullptr, collectTimed, dispatchTimed});
  // Keys with equal times keep the order they were pushed in.
  auto it = timedKeys.begin();
  while (it != timedKeys.end() && it->first <= atMs) ++it;
  timedKeys.insert(it, {atMs, key});
}

int keyboardPending() { return static_cast<int>(buffer.size()) + (extendedPending ? 1 : 0); }

bool keyboardTakeNewKey(int pendingBefore, std::uint8_t character) {
  // An owed scan code was counted but is not in the buffer: 3 pending with one owed puts the first
  // new key at index 2.
  const int before = pendingBefore - (extendedPending ? 1 : 0);
  for (auto it = buffer.begin() + std::clamp(before, 0, static_cast<int>(buffer.size())); it != buffer.end(); ++it) {
    if ((*it & 0xFF) == character) {
      buffer.erase(it);
      return true;
    }
  }
  return false;
}

std::vector<std::uint16_t> keyboardTakeAll() {
  std::vector<std::uint16_t> keys;
  if (extendedPending) keys.push_back(biosKey(pendingScan, 0));
  keys.insert(keys.end(), buffer.begin(), buffer.end());
  buffer.clear();
  extendedPending = false;
  return keys;
}

std::uint8_t shiftState() { return shiftByte; }
void setShiftState(std::uint8_t state) { shiftByte = state; }

// timedSourceId is kept, so the wait source is not registered twice.
void resetKeyboard() {
  buffer.clear();
  timedKeys.clear();
  extendedPending = false;
  shiftByte = 0;
}

}  // namespace platform
