// Random bytes from the host terminal through the key decoder: every key
// that comes out is a character or an extended key the PC keyboard has, no
// byte makes more than one key, and once the Esc time-out has passed the
// decoder is back at rest, so the next key is read as itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/key_decoder.h"
#include "tests/invariants/invariants.h"
#include "tests/robustness/random_bytes.h"

namespace {

// Pieces the host terminal really sends, mixed with noise, so the decoder
// is driven deep into its sequence states and not only through ground.
const char* const kPieces[] = {
    "\x1b", "\x1b[", "\x1bO", "\x1b[[", "\x1b\x1b", "\x1b[1;5A", "\x1b[15~", "\x1b[3;3~", "\x1b[200~",
    "\x1b[1;", "\x1b[99999999999999999999;99999~", "\x1b[27;5;13~", "\x1b[27;2;1114112~", "\x1b[?1;2c",
    "\x1bOP", "\x1bOx", "\x1b[M", "\x1b[<0;1;1M", "\xc3\xa9", "\xe2\x94\x80", "\xf0\x9f\x98\x80", "\xc3",
    "\xe2\x94", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc0\x80", "\xff", "\x80", "a", "Z", "\r", "\x7f", "\t",
};

class KeyDecoderRobustness : public ::testing::Test {
 protected:
  void SetUp() override { platform::keyDecoderInit(decoder, collectDecodedKey, &keys); }

  // Feeds a byte as the owner would: pending input whose deadline has come
  // is settled first.
  void feedAt(std::uint8_t b, std::uint64_t now) {
    if (platform::keyDecoderDeadline(decoder) <= now) platform::keyDecoderExpire(decoder, now);
    platform::keyDecoderFeed(decoder, b, now);
  }

  // After the time-out nothing is pending, and a plain letter is itself.
  void checkSettles(std::uint64_t& now, const std::string& context) {
    ASSERT_EQ(unsettledDecoder(decoder, keys, now), "") << context;
  }

  platform::KeyDecoder decoder;
  std::vector<DecodedKey> keys;
};

TEST_F(KeyDecoderRobustness, RandomBytesGiveOnlyKnownKeysAndSettle) {
  TestRandom rng(101);
  std::uint64_t now = 1000;
  for (int round = 0; round < 3000 && !HasFatalFailure(); ++round) {
    const std::string bytes = rng.bytes(1 + rng.below(24));
    for (char c : bytes) {
      // Mostly as fast as a paste, now and then slower than the time-out.
      now += rng.chance(90) ? rng.below(3) : rng.below(3 * platform::kEscapeTimeoutMs);
      feedAt(static_cast<std::uint8_t>(c), now);
    }
    EXPECT_LE(keys.size(), bytes.size()) << "round " << round;
    checkSettles(now, "round " + std::to_string(round) + ": " + ::testing::PrintToString(bytes));
  }
}

TEST_F(KeyDecoderRobustness, MixedSequencesGiveOnlyKnownKeysAndSettle) {
  TestRandom rng(102);
  std::uint64_t now = 1000;
  for (int round = 0; round < 3000 && !HasFatalFailure(); ++round) {
    std::string bytes;
    for (std::uint32_t n = 1 + rng.below(6); n > 0; --n) {
      if (rng.chance(75)) bytes += rng.pick(kPieces);
      else bytes += rng.bytes(1 + rng.below(3));
    }
    for (char c : bytes) feedAt(static_cast<std::uint8_t>(c), now += rng.below(2));
    EXPECT_LE(keys.size(), bytes.size()) << "round " << round;
    checkSettles(now, "round " + std::to_string(round) + ": " + ::testing::PrintToString(bytes));
  }
}

// A sequence far longer than the parameter buffer is dropped whole: none of
// its bytes come out as stray characters, and the next key is clean.
TEST_F(KeyDecoderRobustness, AnEndlessParameterListIsDroppedWhole) {
  std::uint64_t now = 1000;
  for (const std::string& body : {std::string(5000, '9'), std::string(5000, ';'), std::string(2500, '1') + ";"}) {
    for (char c : "\x1b[" + body + "~") feedAt(static_cast<std::uint8_t>(c), now);
    EXPECT_TRUE(keys.empty()) << keys.size() << " keys from a dropped sequence";
    checkSettles(now, "after " + std::to_string(body.size()) + " parameter bytes");
  }
}

// Input that stops in the middle of a sequence or a character is settled
// by the time-out, whatever state it stopped in.
TEST_F(KeyDecoderRobustness, EveryCutOffPieceSettles) {
  std::uint64_t now = 1000;
  for (const char* piece : kPieces) {
    const std::string whole = piece;
    for (std::size_t cut = 1; cut <= whole.size(); ++cut) {
      for (std::size_t i = 0; i < cut; ++i) feedAt(static_cast<std::uint8_t>(whole[i]), now);
      checkSettles(now, "piece " + ::testing::PrintToString(whole) + " cut at " + std::to_string(cut));
      if (HasFatalFailure()) return;
    }
  }
}

// A character cut off by the next key (a lost byte on the way, a paste
// that ends mid-character) costs only itself: the key after it comes out.
TEST_F(KeyDecoderRobustness, ACutCharacterDoesNotSwallowTheNextKey) {
  const char* const cut[] = {"\xc3", "\xe2", "\xe2\x94", "\xf0", "\xf0\x9f", "\xf0\x9f\x98", "\x80", "\xff"};
  const struct {
    const char* bytes;
    std::uint16_t key;
  } next[] = {{"q", platform::biosKey(0, 'q')}, {"\x1b[A", platform::biosKey(0x48, 0)},
              {"\x1bOP", platform::biosKey(0x3B, 0)}, {"\r", platform::biosKey(0x1C, '\r')},
              {"\xc3\xa9", platform::biosKey(0, 0x82)}};
  std::uint64_t now = 1000;
  for (const char* c : cut) {
    for (const auto& n : next) {
      keys.clear();
      for (const char* p = c; *p; ++p) feedAt(static_cast<std::uint8_t>(*p), now);
      for (const char* p = n.bytes; *p; ++p) feedAt(static_cast<std::uint8_t>(*p), now);
      ASSERT_FALSE(keys.empty()) << ::testing::PrintToString(c) << " then " << ::testing::PrintToString(n.bytes);
      EXPECT_EQ(keys.back().bios, n.key) << ::testing::PrintToString(c) << " then " << ::testing::PrintToString(n.bytes);
      checkSettles(now, ::testing::PrintToString(c));
    }
  }
}

// What the renderer shows, typed or pasted back: the UTF-8 of every code page
// 437 glyph from 80h up is that one character again, whichever split it
// arrives in.
TEST_F(KeyDecoderRobustness, EveryGlyphTheScreenShowsTypesBackAsItself) {
  std::uint64_t now = 1000;
  for (int c = 0x80; c <= 0xFF; ++c) {
    const std::string_view utf8 = platform::cp437Utf8(static_cast<std::uint8_t>(c));
    for (std::size_t split = 1; split <= utf8.size(); ++split) {
      keys.clear();
      for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (i == split) now += 1;  // a pause inside the character, shorter than the time-out
        feedAt(static_cast<std::uint8_t>(utf8[i]), now);
      }
      ASSERT_EQ(keys.size(), 1u) << "byte " << c;
      EXPECT_EQ(keys[0].bios, platform::biosKey(0, static_cast<std::uint8_t>(c))) << "byte " << c;
      checkSettles(now, "byte " + std::to_string(c));
    }
  }
}

// Inputs known to be hostile, the fuzz target's findings among them, with
// the Esc time-out passing before byte i when bit i % 8 of the pauses is
// set: only keys the PC keyboard has, no more than the bytes, and the
// decoder settles.
TEST(KeyDecoderInputs, KnownHostileInputs) {
  struct Case {
    const char* what;
    std::uint8_t pauses;
    std::string bytes;
  };
  const Case cases[] = {
      {"a time-out inside every sequence", 0xAA, "\x1b[1;5A\x1bOP\x1b[15~"},
      {"a time-out inside a character", 0x02, "\xe2\x94\x80\xf0\x9f\x98\x80"},
      {"meta before cut sequences", 0x00, "\x1b\x1b[\x1b\x1bO\x1b\x1b"},
      {"a parameter list past the buffer", 0x00, "\x1b[" + std::string(40, '1') + ";5~"},
  };
  for (const Case& c : cases) EXPECT_EQ(checkKeyInput(c.pauses, c.bytes), "") << c.what;
}

}  // namespace
