// The dialer's directory file and the lists of boards it imports, from
// random and hostile bytes: nothing read is lost, nothing reaches past its
// field, and an import never doubles an entry.
#include <gtest/gtest.h>

#include <string>

#include "ground/dir_layouts.h"
#include "tests/dirconv/dirconv_fixture.h"
#include "tests/invariants/invariants.h"
#include "tests/robustness/random_bytes.h"

namespace {

using DialDirectoryRobustness = DirconvTest;

// The check returns an empty string when its rules hold, so a failure prints the text it gave
// back. The length bytes are tamed in the first record alone, and only when the file holds a whole
// record to write them into.
TEST_F(DialDirectoryRobustness, RandomDirectoriesKeepEveryByte) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    // A generator of its own for each seed lets a failing file be rebuilt from the printed seed
    // alone.
    TestRandom rng(seed);
    // From 0 to 7 records; with 0 the file is empty, or just the tail added below.
    const std::size_t entries = rng.below(8);
    std::string bytes = rng.chance(30) ? std::string(entries * kDirRecord85Size, '\0') : rng.bytes(entries * kDirRecord85Size);
    // The tail is 1 to kDirRecord85Size - 1 bytes, so it never completes another record.
    if (rng.chance(40)) bytes += rng.bytes(1 + rng.below(kDirRecord85Size - 1));
    // Now and then a sound record among them: lengths within the fields.
    if (rng.chance(50) && bytes.size() >= kDirRecord85Size)
      for (std::size_t at : {0u, 24u, 41u, 342u, 394u, 602u, 647u, 682u}) bytes[at] = static_cast<char>(rng.below(5));
    EXPECT_EQ(checkDialDirectoryInput(bytes), "") << "seed " << seed;
  }
}

// The product of the two record sizes divides evenly by either, so that file's size alone can't
// tell the layouts apart.
TEST_F(DialDirectoryRobustness, KnownHostileDirectories) {
  std::string longest(kDirRecord85Size, '\xff');
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"one byte", "\x01"},
      {"every byte FFh", longest},
      {"FFh and a tail", longest + "\xff\xff"},
      {"the old layout", oldDirectory(2)},
      {"a size of both layouts", std::string(kDirRecord75Size * kDirRecord85Size, '\0')},
      {"one byte short", std::string(kDirRecord85Size - 1, '\x10')},
  };
  for (const auto& c : cases) EXPECT_EQ(checkDialDirectoryInput(c.bytes), "") << c.what;
}

TEST_F(DialDirectoryRobustness, RandomListsOfBoards) {
  // 65535 is the highest port and 99999 lies past it; C3h A9h is one whole UTF-8 character, C3h
  // alone a cut one.
  const char* const pieces[] = {"[", "]", "=", "\n", "\r\n", ",", ":", "@", " ", "\t", "#", ";", "Address", "Port",
                                "ConnectionType", "Username", "Password", "Comment", "Telnet", "SSH", "Raw", "Modem",
                                "RLogin", "host.example.org", "127.0.0.1", "[::1]", "65535", "0", "99999", "tcp:",
                                "ssh:", "telnet:", "\xC3\xA9", "\xC3", "\xFF", "Board", "\x00"};
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    TestRandom rng(seed);
    std::string text;
    const std::size_t count = rng.below(120);
    // Now and then 1 to 30 raw bytes replace a piece, breaking up otherwise plausible syntax.
    for (std::size_t i = 0; i < count; ++i) text += rng.chance(10) ? rng.bytes(1 + rng.below(30)) : std::string(rng.pick(pieces));
    EXPECT_EQ(checkDialingListInput(text), "") << "seed " << seed;
  }
}

// The NUL case passes its length because a plain literal would end after "[A"; 19 counts the 18
// characters written and the literal's closing NUL.
TEST_F(DialDirectoryRobustness, KnownHostileListsOfBoards) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"nothing", ""},
      {"a lone bracket", "["},
      {"an empty section", "[]\n"},
      {"a section without keys", "[A]\n[B]\n"},
      {"the same board under two names", "[A]\nAddress=h.example.org\n[B]\nAddress=H.EXAMPLE.ORG\nPort=23\n"},
      {"a name of 300 characters", "[" + std::string(300, 'n') + "]\nAddress=h.example.org\n"},
      {"an address of 49 and of 50", "[A]\nAddress=" + std::string(49, 'a') + "\n[B]\nAddress=" + std::string(50, 'b') + "\n"},
      {"ssh with a long user", "[A]\nConnectionType=SSH\nUsername=" + std::string(60, 'u') + "\nAddress=h\n"},
      {"a plain list of commas", ",,,,\n, ,\n,x\nx,\n"},
      {"a byte order mark", "\xEF\xBB\xBF[A]\nAddress=h\n"},
      {"NUL bytes", std::string("[A\0]\nAddress=h\0st\n", 19)},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after one fails.
  for (const auto& c : cases) EXPECT_EQ(checkDialingListInput(c.text), "") << c.what;
}

}  // namespace
