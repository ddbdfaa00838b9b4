// Host mode's caller as a hostile one: whatever bytes come at the name
// prompt or, logged in, at the main menu, the call ends by itself, no
// transfer names anything outside the folder, and host mode hands the
// screen back.
#include <gtest/gtest.h>

#include <string>

#include "tests/core/support/spine_fixture.h"
#include "tests/invariants/invariants.h"
#include "tests/robustness/random_bytes.h"

namespace {

class HostCallers : public SpineTest {};

std::string times(int count, const std::string& piece) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

TEST_F(HostCallers, HostileInputEndsTheCallWithinTheFolder) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a line without end", std::string(100'000, 'a')},
      {"NUL bytes", std::string(5000, '\0')},
      {"Enter after Enter", times(2000, "\r")},
      {"LF after LF", times(2000, "\n")},
      {"CR LF pairs", times(2000, "\r\n")},
      {"backspaces", times(2000, "\b\x7f")},
      {"telnet's IAC", times(2000, "\xff")},
      {"an escape that never ends", "\x1b[" + std::string(5000, '1')},
      {"escapes at the end", times(50, "\x1b")},
      {"cursor keys", times(2000, "\x1b[A\x1bOB")},
      {"high characters", times(500, "\x80\xff\xe4\xb0")},
      {"the download of paths", times(20, "d../SECRET.TXT\rd..\\SECRET.TXT\rd/etc/passwd\rdFILES\\..\\SECRET.TXT\r")},
      {"uploads under paths", times(10, "ux../x.txt\ruk\\x.txt\ruxFILES\\y\r")},
      {"a message past its lines", 'm' + times(100, "line\r") + "y"},
      {"a message of long lines", 'm' + times(30, std::string(200, 'q') + "\r") + ".\ry"},
      {"chat with Ctrl-Z and back", times(20, "c\x1a\x1a")},
      {"pages and keys", times(30, "cx")},
      {"the login again and again", times(20, "alice\rsecret\r")},
  };
  for (const bool loggedIn : {false, true}) {
    for (const auto& c : cases) {
      EXPECT_EQ(checkHostCallerInput(loggedIn, c.bytes), "") << c.what << (loggedIn ? ", logged in" : ", at the name");
    }
  }
}

// Random keys weighted towards the menus' letters and line ends, so that
// every menu is reached.
TEST_F(HostCallers, RandomKeysEndTheCallWithinTheFolder) {
  const std::string menuKeys = "FDUMCfdumcZXKQzxkqYN.";
  for (std::uint64_t seed = 1; seed <= 24; ++seed) {
    TestRandom rng(seed);
    std::string keys;
    for (int i = 0; i < 3000; ++i) {
      const std::uint32_t kind = rng.below(10);
      if (kind < 4) keys += menuKeys[rng.below(static_cast<std::uint32_t>(menuKeys.size()))];
      else if (kind < 6) keys += static_cast<char>(' ' + rng.below(95));
      else if (kind < 7) keys += rng.chance(50) ? '\r' : '\n';
      else if (kind < 8) keys += "report.txt\r";
      else keys += static_cast<char>(rng.byte());
    }
    EXPECT_EQ(checkHostCallerInput(true, keys), "") << "seed " << seed;
    EXPECT_EQ(checkHostCallerInput(false, rng.bytes(2000)), "") << "seed " << seed;
  }
}

}  // namespace
