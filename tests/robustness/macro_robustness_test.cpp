// Macro texts at their full 255 characters, packed with %-codes whose values
// are themselves full, and the caret notation at every edge of a text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ground/session.h"
#include "tests/robustness/random_bytes.h"
#include "tests/support/headless.h"
#include "ui/macros.h"

namespace {

class MacroRobustness : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    resetMacroSettings();
  }
  void TearDown() override {
    resetMacroSettings();
    HeadlessTest::TearDown();
  }
};

const char* const kCodes[] = {"%P",  "%S",  "%F",  "%D",  "%T",  "%Ma", "%Mb", "%Mc", "%Md", "%Me", "%Mf",
                              "%Ba", "%Bb", "%Bc", "%Bd", "%Ua", "%Ub", "%Uc", "%Ud", "%Ue", "%Uf", "%Ug",
                              "%Uh", "%Ui", "%Uj", "%Ea", "%Eb", "%Ec", "%Ed", "%Ee", "%",   "%M",  "%Mz",
                              "%%",  "%B",  "%U",  "%E",  "^",   "^M",  "^^"};

std::string textOfCodes(TestRandom& rng, std::size_t length) {
  std::string text;
  while (text.size() < length) text += rng.chance(80) ? rng.pick(kCodes) : std::string(1, static_cast<char>(rng.byte()));
  return text.substr(0, length);
}

// Full texts of codes, with full macro strings that hold codes too and a
// dialing entry whose every length byte is damaged: the result holds what
// a PString holds and no value is read past its field.
TEST_F(MacroRobustness, FullTextsOfCodesStayInsideTheirTexts) {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    TestRandom rng(seed);
    std::memset(static_cast<void*>(&currentDirEntry), rng.chance(50) ? 0xFF : rng.byte(), sizeof currentDirEntry);
    for (auto& m : macroStrings) m = textOfCodes(rng, rng.below(251));
    const std::string fileName = textOfCodes(rng, rng.below(256));
    const std::string text = textOfCodes(rng, 255);
    const PString<255> result = expandMacros(text, fileName);
    // The caret walk over a whole expanded text: a pair becomes one byte,
    // so the bytes never outnumber the text's.
    EXPECT_LE(caretBytes(result).size(), result.size());
  }
}

// A dialing entry from a damaged directory, every length byte 255: each
// code gives its field's text at its capacity, never the bytes behind it.
TEST_F(MacroRobustness, DamagedEntryFieldsGiveTheirCapacity) {
  std::memset(static_cast<void*>(&currentDirEntry), 0xFF, sizeof currentDirEntry);
  const struct {
    const char* code;
    std::size_t capacity;
  } fields[] = {{"%Ba", 23}, {"%Bb", 16}, {"%Bc", 40}, {"%Bd", 20}, {"%Ua", 25}, {"%Ub", 20}, {"%Uc", 4},
                {"%Ud", 40}, {"%Ue", 8},  {"%Uf", 25}, {"%Ug", 14}, {"%Uh", 14}, {"%Ui", 40}, {"%Uj", 40},
                {"%Ea", 40}, {"%Eb", 40}, {"%Ec", 40}, {"%Ed", 40}, {"%Ee", 40}};
  for (const auto& f : fields)
    EXPECT_EQ(expandMacros(std::string("<") + f.code + ">", "").view(), '<' + std::string(f.capacity, '\xff') + ">")
        << f.code;
}

// Each code is replaced once, so a value that holds its own code, or a
// text of nothing but one code, cannot make the expansion run away.
TEST_F(MacroRobustness, SelfReferringValuesAreReplacedOnce) {
  std::string manyF;
  for (int i = 0; i < 127; ++i) manyF += "%F";
  manyF += "x";
  ASSERT_EQ(manyF.size(), 255u);
  const std::string longName(255, 'n');
  EXPECT_EQ(expandMacros(manyF, longName).view(), (longName + manyF.substr(2)).substr(0, 255));
  EXPECT_EQ(expandMacros("%F%F", "%F").view(), "%F%F");
  macroStrings[0] = "%Ma%Ma";
  EXPECT_EQ(expandMacros("%Ma", "").view(), "%Ma%Ma");
  macroStrings[1] = std::string(250, 'b');
  macroStrings[2] = std::string(250, 'c');
  const PString<255> both = expandMacros("%Mb%Mc", "");
  EXPECT_EQ(both.view(), std::string(250, 'b') + std::string(5, 'c'));
}

// The caret notation at the ends of a text and next to itself.
TEST_F(MacroRobustness, CaretNotationAtTheEdges) {
  struct Case {
    std::string text, bytes;
  };
  const Case cases[] = {
      {"^M", "\r"},       {"^m", "\r"},           {"^[", "\x1b"},       {"^^", "\x1e"},
      {"^^M", "\x1eM"},   {"^", "^"},             {"x^", "x^"},         {"^@", "^@"},
      {"^1", "^1"},       {"^ ", "^ "},           {"^M^J", "\r\n"},     {"a^_b", "a\x1f" "b"},
      {std::string(254, 'a') + "^", std::string(254, 'a') + "^"},
      {std::string(253, 'a') + "^M", std::string(253, 'a') + "\r"},
  };
  for (const Case& c : cases) EXPECT_EQ(caretBytes(c.text), c.bytes) << ::testing::PrintToString(c.text);
}

// Random texts: a text without a caret goes out as it is, and each pair of
// a caret and a letter or one of [\]^_ becomes one control byte.
TEST_F(MacroRobustness, CaretWalkOverRandomTexts) {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    TestRandom rng(seed);
    std::string text = rng.bytes(rng.below(256));
    std::string plain = text;
    for (char& c : plain)
      if (c == '^') c = '~';
    EXPECT_EQ(caretBytes(plain), plain) << "seed " << seed;

    std::string controls, want;
    for (std::uint32_t n = rng.below(120); n > 0; --n) {
      const char c = "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_abcdefghijklmnopqrstuvwxyz"[rng.below(57)];
      controls += '^';
      controls += c;
      want += static_cast<char>((c >= 'a' ? c - 'a' + 'A' : c) - 0x40);
    }
    EXPECT_EQ(caretBytes(controls), want) << "seed " << seed;
  }
}

}  // namespace
