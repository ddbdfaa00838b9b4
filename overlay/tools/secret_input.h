#pragma once
// A password or key typed without showing it: one '*' a character, held in
// a fixed buffer that the caller wipes once it is used, so that the secret
// is never copied into the field editor's texts or any other string.
#include <cstddef>
#include <cstdint>
#include <string_view>

struct HiddenText {
  static constexpr std::size_t kCapacity = 127;
  char chars[kCapacity + 1] = {};
  std::size_t length = 0;
  std::string_view view() const { return {chars, length}; }
};
// Overwrites every byte, in a way the compiler cannot leave out.
void wipeHidden(HiddenText& secret);

enum class HiddenEnd : std::uint8_t { entered, cancelled, timedOut };

// Reads the secret in a field of width cells at (row, column): Enter ends
// it, Esc cancels (the text is wiped), Backspace takes back a character.
// firstKey, when not 0, is a key already read, taken as the first one
// typed. With idleMs >= 0 the field gives up after that long without a key.
HiddenEnd readHidden(HiddenText& secret, int row, int column, int width, std::uint8_t attr, int idleMs = -1,
                     int firstKey = 0);
