#pragma once
// Code page 437, the PC's character set, against Unicode: the glyph the host
// terminal draws for every byte of the text page, and the byte a typed
// Unicode character stands for.
#include <cstdint>
#include <string_view>

namespace platform {

// The Unicode character shown for a page byte. 00h is shown as a space, as
// the adapter's ROM font draws it; 01h-1Fh and 7Fh are the font's glyphs
// (smileys, card suits, arrows, the house), never control characters.
char32_t cp437ToUnicode(std::uint8_t byte);

// The same glyph as UTF-8, ready to be written to the host terminal.
std::string_view cp437Utf8(std::uint8_t byte);

// The page byte for a typed character, or -1 when code page 437 has none.
// ASCII maps to itself; a few look-alikes (Greek beta for the sharp s, the
// micro sign and Greek mu) map to the glyph the PC font shares for both.
int unicodeToCp437(char32_t codePoint);

// Appends the UTF-8 form of a code point (no checks beyond the range).
void appendUtf8(char32_t codePoint, char* out, int* length);

}  // namespace platform
