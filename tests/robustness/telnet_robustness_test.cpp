// A peer's telnet stream, negotiation and data mixed as a hostile or broken
// server sends them: whichever side the session is and however the stream
// is split, the data and the answers are the same, the session answers only
// with its own commands and agrees only to the options it takes, plain
// data passes unchanged, and what it sends is escaped.
#include <gtest/gtest.h>

#include <string>

#include "tests/invariants/invariants.h"
#include "tests/robustness/random_bytes.h"

namespace {

constexpr char IAC = '\xff', DONT = '\xfe', DO = '\xfd', WONT = '\xfc', WILL = '\xfb', SB = '\xfa', SE = '\xf0';

// Options a server may name: those the session takes, TTYPE and NAWS which
// it answers, COMPRESS and COMPRESS2 which it must never start, and others.
const char kOptions[] = {0, 1, 3, 24, 31, 85, 86, 34, 39, 5, '\xff', '\xfe'};

std::string telnetPiece(TestRandom& rng) {
  const char option = rng.pick(kOptions);
  switch (rng.below(8)) {
    case 0:
      return std::string{IAC, rng.pick({DO, DONT, WILL, WONT}), option};
    case 1: {  // a subnegotiation, whole, cut or overlong
      std::string s{IAC, SB, option};
      if (rng.chance(50)) s += '\x01';  // SEND
      s += rng.chance(10) ? std::string(1000 + rng.below(200), 'x') : rng.bytes(rng.below(12));
      if (rng.chance(85)) s += std::string{IAC, SE};
      return s;
    }
    case 2:  // escaped IACs, in data or a subnegotiation's worth
      return std::string(2 * (1 + rng.below(rng.chance(10) ? 700 : 4)), IAC);
    case 3:  // other commands: NOP, AYT, GA, BRK, a lone IAC
      return std::string{IAC, rng.pick({'\xf1', '\xf6', '\xf9', '\xf3', SE, IAC})};
    case 4: {  // CR NUL, CR LF and a CR alone
      const std::string endings[] = {std::string("\r\0", 2), "\r\n", "\r"};
      return rng.pick(endings);
    }
    case 5:
      return rng.bytes(1 + rng.below(16));
    default: {
      std::string text;
      for (std::uint32_t n = 1 + rng.below(40); n > 0; --n) text += static_cast<char>(' ' + rng.below(95));
      return text;
    }
  }
}

TEST(TelnetRobustness, RandomNegotiationAndDataInAnySplit) {
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    TestRandom rng(seed);
    std::string stream;
    for (std::uint32_t n = 1 + rng.below(40); n > 0; --n) stream += telnetPiece(rng);
    const bool server = rng.chance(30);
    const std::size_t chunk = rng.pick({1u, 2u, 3u, 7u, 64u, 1000u});
    ASSERT_EQ(checkTelnetInput(server, chunk, stream), "") << "seed " << seed << (server ? ", server: " : ", client: ")
                                                           << ::testing::PrintToString(stream);
  }
}

// Streams known to be hostile, the fuzz target's findings among them.
TEST(TelnetRobustness, KnownHostileStreams) {
  std::string escapedFlood;
  for (int i = 0; i < 3000; ++i) escapedFlood += std::string{IAC, IAC};
  const struct {
    const char* what;
    bool server;
    std::size_t chunk;
    std::string stream;
  } cases[] = {
      {"every negotiation twice", false, 1,
       std::string{IAC, DO, 24, IAC, DO, 24, IAC, WILL, 1, IAC, WILL, 1, IAC, DO, 31, IAC, DO, 31, IAC, DONT, 31}},
      {"a terminal type asked for by a client", true, 2, std::string{IAC, DO, 24, IAC, SB, 24, 1, IAC, SE}},
      {"COMPRESS2 started without agreement", false, 3, std::string{IAC, SB, 86, IAC, SE} + "after\r" + std::string(1, '\0')},
      {"a subnegotiation of escaped IACs past the limit", false, 5, std::string{IAC, SB, 24} + escapedFlood + IAC + SE + "x"},
      {"a command inside a subnegotiation", false, 1, std::string{IAC, SB, 24, 1, IAC, WILL, 3, IAC, SE}},
      {"a stream that ends inside a subnegotiation", false, 4, std::string{IAC, SB, 31, 0, 80, IAC}},
      // Found by fuzzing: the filter took the option IAC for a command and
      // the IAC SB after it for an escaped IAC, so COMPRESS2 reached libtelnet.
      {"DO with the option IAC before COMPRESS2", false, 2,
       std::string{IAC, DO, IAC, IAC, SB, 86, IAC, DO, 0, 4, IAC, IAC}},
      // Found by fuzzing: libtelnet's recovery from a command inside an
      // ENVIRON subnegotiation took the SB after it for the command.
      {"a command inside ENVIRON before COMPRESS2", false, 1,
       std::string{IAC, SB, 36, 1, IAC, 0, SB, 86, IAC, 4, IAC, '\xd0', IAC, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(checkTelnetInput(c.server, c.chunk, c.stream), "") << c.what;
}

}  // namespace
