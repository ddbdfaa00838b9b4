/*
 * Checks code page 437 both ways, from byte to glyph and UTF-8 text and from character back to
 * byte, where -1 means that the code page has no such character.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/terminal/cp437.h"

using namespace platform;

TEST(Cp437Test, ControlCodeGlyphsHouseAndBlank) {
  const std::u32string controls = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  for (int b = 0; b < 32; ++b) EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(b)), controls[b]) << b;
  EXPECT_EQ(cp437ToUnicode(0x7F), U'⌂');
  EXPECT_EQ(cp437ToUnicode(0x00), U' ');
}

TEST(Cp437Test, UpperHalfSamples) {
  const struct {
    std::uint8_t byte;
    char32_t glyph;
  } table[] = {{0x80, U'Ç'}, {0x9E, U'₧'}, {0xB0, U'░'}, {0xB3, U'│'}, {0xBA, U'║'}, {0xC4, U'─'},
               {0xC9, U'╔'}, {0xCD, U'═'}, {0xDA, U'┌'}, {0xDB, U'█'}, {0xDF, U'▀'}, {0xE1, U'ß'},
               {0xE6, U'µ'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'}};
  for (const auto& t : table) EXPECT_EQ(cp437ToUnicode(t.byte), t.glyph) << int(t.byte);
}

TEST(Cp437Test, EveryByteHasItsOwnGlyphAndComesBackFromIt) {
  std::set<char32_t> seen;
  // Byte 0 is left out because it shows as a space, as 20h does, and would count as a shared
  // glyph.
  for (int b = 1; b < 256; ++b) {
    const char32_t g = cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(seen.insert(g).second) << "byte " << b << " shares its glyph";
    EXPECT_EQ(unicodeToCp437(g), b) << b;
  }
}

TEST(Cp437Test, Utf8FormsAndLookAlikes) {
  EXPECT_EQ(cp437Utf8(0x41), "A");
  EXPECT_EQ(cp437Utf8(0x00), " ");
  EXPECT_EQ(cp437Utf8(0x01), "\xE2\x98\xBA");
  EXPECT_EQ(cp437Utf8(0x82), "\xC3\xA9");
  EXPECT_EQ(cp437Utf8(0xC9), "\xE2\x95\x94");
  // Look-alikes go one way only: beta finds E1h, which itself shows as ß, and Greek mu finds E6h,
  // the micro sign.
  EXPECT_EQ(unicodeToCp437(U'β'), 0xE1);
  EXPECT_EQ(unicodeToCp437(U'μ'), 0xE6);
  EXPECT_EQ(unicodeToCp437(U'€'), -1);
  EXPECT_EQ(unicodeToCp437(U'😀'), -1);
}
