/*
 * Translates between the key names of "key.NAME" lines and one-byte scan codes, using a single
 * table for both directions. Both lookups scan from the top and stop at the first match, so if two
 * rows shared a name or a code, the earlier one would win. A code that has no row is written as
 * "code-N" in decimal, and the reader accepts that form, so such a key keeps its code through
 * writing and reading as long as N is below kKeyMacroCount.
 */
#include "overlay/config/key_names.h"

#include <cctype>
#include <charconv>

#include "ground/session.h"

// Scan codes as the PC BIOS reports them for extended keys (INT 16h).
const KeyName keyNames[] = {
    {"f1", 0x3B}, {"f2", 0x3C}, {"f3", 0x3D}, {"f4", 0x3E}, {"f5", 0x3F}, {"f6", 0x40},
    {"f7", 0x41}, {"f8", 0x42}, {"f9", 0x43}, {"f10", 0x44}, {"f11", 0x85}, {"f12", 0x86},
    {"shift-f1", 0x54}, {"shift-f2", 0x55}, {"shift-f3", 0x56}, {"shift-f4", 0x57},
    {"shift-f5", 0x58}, {"shift-f6", 0x59}, {"shift-f7", 0x5A}, {"shift-f8", 0x5B},
    {"shift-f9", 0x5C}, {"shift-f10", 0x5D}, {"shift-f11", 0x87}, {"shift-f12", 0x88},
    {"ctrl-f1", 0x5E}, {"ctrl-f2", 0x5F}, {"ctrl-f3", 0x60}, {"ctrl-f4", 0x61},
    {"ctrl-f5", 0x62}, {"ctrl-f6", 0x63}, {"ctrl-f7", 0x64}, {"ctrl-f8", 0x65},
    {"ctrl-f9", 0x66}, {"ctrl-f10", 0x67}, {"ctrl-f11", 0x89}, {"ctrl-f12", 0x8A},
    {"alt-f1", 0x68}, {"alt-f2", 0x69}, {"alt-f3", 0x6A}, {"alt-f4", 0x6B},
    {"alt-f5", 0x6C}, {"alt-f6", 0x6D}, {"alt-f7", 0x6E}, {"alt-f8", 0x6F},
    {"alt-f9", 0x70}, {"alt-f10", 0x71}, {"alt-f11", 0x8B}, {"alt-f12", 0x8C},
    {"alt-q", 0x10}, {"alt-w", 0x11}, {"alt-e", 0x12}, {"alt-r", 0x13}, {"alt-t", 0x14},
    {"alt-y", 0x15}, {"alt-u", 0x16}, {"alt-i", 0x17}, {"alt-o", 0x18}, {"alt-p", 0x19},
    {"alt-a", 0x1E}, {"alt-s", 0x1F}, {"alt-d", 0x20}, {"alt-f", 0x21}, {"alt-g", 0x22},
    {"alt-h", 0x23}, {"alt-j", 0x24}, {"alt-k", 0x25}, {"alt-l", 0x26},
    {"alt-z", 0x2C}, {"alt-x", 0x2D}, {"alt-c", 0x2E}, {"alt-v", 0x2F}, {"alt-b", 0x30},
    {"alt-n", 0x31}, {"alt-m", 0x32},
    {"alt-1", 0x78}, {"alt-2", 0x79}, {"alt-3", 0x7A}, {"alt-4", 0x7B}, {"alt-5", 0x7C},
    {"alt-6", 0x7D}, {"alt-7", 0x7E}, {"alt-8", 0x7F}, {"alt-9", 0x80}, {"alt-0", 0x81},
    {"shift-tab", 0x0F},
    {"home", 0x47}, {"up", 0x48}, {"pgup", 0x49}, {"left", 0x4B}, {"right", 0x4D},
    {"end", 0x4F}, {"down", 0x50}, {"pgdn", 0x51}, {"ins", 0x52}, {"del", 0x53},
    {"ctrl-left", 0x73}, {"ctrl-right", 0x74}, {"ctrl-end", 0x75}, {"ctrl-pgdn", 0x76},
    {"ctrl-home", 0x77}, {"ctrl-pgup", 0x84}, {"ctrl-up", 0x8D}, {"ctrl-down", 0x91},
    {"ctrl-ins", 0x92}, {"ctrl-del", 0x93},
};
// Computed here because only this file sees the full array; the header declares it without a size.
const int keyNameCount = sizeof keyNames / sizeof keyNames[0];

namespace {
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Equal lengths are settled first, so the loop can index both views with one counter.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
}  // namespace

int keyCodeFromName(std::string_view name) {
  for (int i = 0; i < keyNameCount; ++i)
    if (equalsIgnoringCase(name, keyNames[i].name)) return keyNames[i].code;
  if (name.size() > 5 && equalsIgnoringCase(name.substr(0, 5), "code-")) {
    const std::string_view digits = name.substr(5);
    int code = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
    // The whole rest must be a number: "code-59" gives 59, the code of "f1", while "code-12x"
    // stops early and "code--5" parses as -5, and both are refused. A number too large for int
    // sets the error.
    if (error == std::errc() && end == digits.data() + digits.size() && code >= 0 && code < kKeyMacroCount)
      return code;
  }
  return -1;
}

std::string keyNameOfCode(std::uint8_t code) {
  for (int i = 0; i < keyNameCount; ++i)
    if (keyNames[i].code == code) return keyNames[i].name;
  // The byte is promoted to int, so std::to_string writes digits: 148 has no row and becomes
  // "code-148".
  return "code-" + std::to_string(code);
}
