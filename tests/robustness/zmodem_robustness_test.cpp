// ZMODEM frames as a hostile or broken far end sends them: headers of
// every form, subpackets, CANs, escapes, noise and damage mixed, cut into
// pieces of every size; the frame reader reads them the same in any cut,
// keeps within its room, and what it reads encodes back to itself.
#include <gtest/gtest.h>

#include <string>

#include "overlay/transfer/zmodem_frames.h"
#include "tests/invariants/invariants.h"
#include "tests/robustness/random_bytes.h"

namespace {

using namespace zmodem;

// The length comes from n and not from a terminator, because encoded frames can hold NUL bytes.
std::string encoded(const std::uint8_t* bytes, std::size_t n) { return {reinterpret_cast<const char*>(bytes), n}; }

std::string zmodemPiece(TestRandom& rng) {
  // The data frame below needs the most room: a header and, behind it in the same buffer, a
  // subpacket of at most 2047 data bytes, since below(2048) stays under 2048.
  std::uint8_t out[encodedSubpacketRoom(2048) + kHeaderRoom];
  Escaper e;
  e.escapeControls = rng.chance(20);
  // The type runs up to kLastFrameType + 2, so a header may also carry one of two types past the
  // last one.
  Header h = headerAt(static_cast<std::uint8_t>(rng.below(kLastFrameType + 3)), static_cast<std::uint32_t>(rng.next()));
  switch (rng.below(9)) {
    case 0: return encoded(out, encodeHexHeader(out, h));
    case 1: return encoded(out, encodeBinaryHeader(e, out, h, rng.chance(50)));
    case 2: {  // a data frame, sometimes damaged
      const bool crc32 = rng.chance(50);
      std::size_t n = encodeBinaryHeader(e, out, headerAt(ZDATA, 0), crc32);
      const std::string data = rng.bytes(rng.below(2048));
      const std::uint8_t ends[] = {ZCRCE, ZCRCG, ZCRCQ, ZCRCW};
      n += encodeSubpacket(e, out + n, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), rng.pick(ends), crc32);
      // The mask is 1 to 255 and never 0, so the chosen byte always changes, wherever in the
      // header or the subpacket it lies.
      if (rng.chance(30)) out[rng.below(static_cast<std::uint32_t>(n))] ^= static_cast<std::uint8_t>(1 + rng.below(255));
      return encoded(out, n);
    }
    case 3: return std::string(1 + rng.below(7), '\x18');                        // CANs
    case 4: return std::string(1 + rng.below(5), '*') + "\x18" + rng.pick({"A", "B", "C", "D", "h"});
    case 5: return std::string{'\x18', static_cast<char>(rng.byte())};          // an escape, good or bad
    // Mostly under 64 letters, but about one run in twenty has kMaxSubpacket letters or more.
    case 6: return std::string(rng.chance(5) ? kMaxSubpacket + rng.below(100) : rng.below(64), 'a');
    case 7: return rng.pick({"\x11", "\x13", "\x91", "\x93", "\r\n", "\r\x8a", "OO"});
    default: return rng.bytes(1 + rng.below(40));
  }
}

TEST(ZmodemRobustness, MixedFramesAndNoiseReadTheSameInAnyCut) {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    TestRandom rng(seed);
    std::string stream;
    // The seed decides every draw, so the seed a failure prints is enough to build the same stream
    // again.
    for (int pieces = 1 + static_cast<int>(rng.below(30)); pieces > 0; --pieces) stream += zmodemPiece(rng);
    const std::size_t piece = rng.below(40);
    ASSERT_EQ(checkZmodemFrameInput(piece, rng.chance(25), stream), "") << "seed " << seed;
  }
}

TEST(ZmodemRobustness, RandomBytesReadTheSameInAnyCut) {
  for (std::uint64_t seed = 1; seed <= 100; ++seed) {
    // The first seed is 7919, past the 300 of the test above, so the two tests share none.
    TestRandom rng(seed * 7919);
    ASSERT_EQ(checkZmodemFrameInput(rng.below(64), rng.chance(25), rng.bytes(rng.below(20'000))), "") << "seed " << seed;
  }
}

TEST(ZmodemRobustness, HostileStreams) {
  const struct {
    const char* what;
    std::string stream;
  } cases[] = {
      {"ZDLE without end", std::string(50'000, '\x18') + "a"},
      {"stars without end", std::string(50'000, '*')},
      {"a header start again and again", [] {
         std::string s;
         // The literal is cut in two because a hex escape takes every hex digit that follows: the
         // A would otherwise become part of \x18.
         for (int i = 0; i < 5000; ++i) s += "*\x18" "A\x01\x02";
         return s;
       }()},
      {"a subpacket far past the room", [] {
         std::uint8_t out[kHeaderRoom];
         Escaper e;
         // A good header announces data, then three times kMaxSubpacket of plain letters follow
         // with no subpacket end among them.
         return encoded(out, encodeBinaryHeader(e, out, headerAt(ZDATA, 0), true)).append(kMaxSubpacket * 3, 'x');
       }()},
      {"hex digits without end", std::string("**\x18" "B").append(10'000, '0')},
      {"only escapes", [] {
         std::string s = "*\x18" "C\x0a";
         // Every byte value follows a ZDLE once. The braces add both characters by count, so the
         // NUL of c = 0 is kept too.
         for (int c = 0; c < 256; ++c) s += {'\x18', static_cast<char>(c)};
         return s;
       }()},
  };
  for (const auto& c : cases)
    for (const std::size_t piece : {0u, 1u, 7u, 4096u})
      for (const bool escaped : {false, true}) EXPECT_EQ(checkZmodemFrameInput(piece, escaped, c.stream), "") << c.what;
}

}  // namespace
