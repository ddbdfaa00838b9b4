/*
 * Feeds arbitrary bytes to a key decoder and looks for keys that no keyboard could give.
 * checkKeyInput keeps its own millisecond clock; the decoder passes its keys to collectDecodedKey,
 * which appends them to the vector given at initialisation, and impossibleKey judges them.
 * unsettledDecoder then lets pending input run out and types a plain q to show that nothing is
 * left over. An empty string means no complaint.
 */
#include <cstdio>

#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "tests/invariants/invariants.h"

namespace {
std::string describe(const DecodedKey& k) {
  char text[40];
  std::snprintf(text, sizeof text, "key %04X mods %02X", k.bios, k.modifiers);
  return text;
}
}  // namespace

void collectDecodedKey(void* keys, std::uint16_t biosKey, std::uint8_t modifiers) {
  static_cast<std::vector<DecodedKey>*>(keys)->push_back({biosKey, modifiers});
}

// Scan 03h passes although its neighbours 02h and 04h to 0Dh do not; A6h is the highest accepted.
bool knownExtendedScan(std::uint8_t scan) {
  if (scan == 0 || scan > 0xA6) return false;
  if (scan == 0x02 || (scan >= 0x04 && scan <= 0x0D)) return false;
  switch (scan) {
    case 0x2A: case 0x36: case 0x38: case 0x39: case 0x3A: case 0x45: case 0x46:
      return false;
    default:
      return true;
  }
}

std::string impossibleKey(const DecodedKey& k) {
  const std::uint8_t character = k.bios & 0xFF, scan = k.bios >> 8;
  if (k.modifiers & ~(platform::keyMod::shift | platform::keyMod::ctrl | platform::keyMod::alt))
    return describe(k) + ": unknown modifiers";
  if (character == 0 && !knownExtendedScan(scan)) return describe(k) + ": unknown extended key";
  if (character != 0 && scan > 0xA6) return describe(k) + ": scan code past A6h";
  return {};
}

std::string unsettledDecoder(platform::KeyDecoder& decoder, std::vector<DecodedKey>& keys, std::uint64_t& now) {
  const std::uint64_t deadline = platform::keyDecoderDeadline(decoder);
  if (deadline != platform::kNoWake) {
    // Checked before the clock moves, as now is about to be set to the deadline and must not run
    // backwards.
    if (deadline < now) return "deadline " + std::to_string(now - deadline) + " ms in the past";
    if (deadline > now + platform::kEscapeTimeoutMs) return "deadline past the Esc time-out";
    now = deadline;
    platform::keyDecoderExpire(decoder, now);
  }
  if (platform::keyDecoderDeadline(decoder) != platform::kNoWake) return "input still pending after its deadline";
  for (const DecodedKey& k : keys)
    if (const std::string bad = impossibleKey(k); !bad.empty()) return bad;
  keys.clear();
  // The q goes in one millisecond after the settled time; had a sequence still been open, it could
  // swallow the q or alter it.
  platform::keyDecoderFeed(decoder, 'q', ++now);
  if (keys.size() != 1) return std::to_string(keys.size()) + " keys for a plain q after settling";
  if (keys[0].bios != platform::biosKey(0, 'q') || keys[0].modifiers != 0) return "q read as " + describe(keys[0]);
  keys.clear();
  return {};
}

std::string checkKeyInput(std::uint8_t pauses, std::string_view bytes) {
  platform::KeyDecoder decoder;
  std::vector<DecodedKey> keys;
  platform::keyDecoderInit(decoder, collectDecodedKey, &keys);
  std::uint64_t now = 1000;
  std::size_t keysSeen = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Bit i % 8 of pauses chooses the gap before byte i: with pauses 01h, bytes 0, 8, 16 and so on
    // come after three time-outs, the others after 1 ms.
    now += (pauses >> (i % 8)) & 1 ? 3 * platform::kEscapeTimeoutMs : 1;
    if (platform::keyDecoderDeadline(decoder) <= now) platform::keyDecoderExpire(decoder, now);
    platform::keyDecoderFeed(decoder, static_cast<std::uint8_t>(bytes[i]), now);
    for (; keysSeen < keys.size(); ++keysSeen)
      if (const std::string bad = impossibleKey(keys[keysSeen]); !bad.empty()) return "byte " + std::to_string(i) + ": " + bad;
    if (keys.size() > i + 1) return std::to_string(keys.size()) + " keys from " + std::to_string(i + 1) + " bytes";
    if (decoder.paramLength > sizeof decoder.params || decoder.utf8Length > 4 || decoder.utf8Needed > 3)
      return "byte " + std::to_string(i) + ": a collector past its capacity";
  }
  if (const std::string unsettled = unsettledDecoder(decoder, keys, now); !unsettled.empty()) return "at the end: " + unsettled;
  return {};
}
