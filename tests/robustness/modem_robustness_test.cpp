// AT command lines as a user, a script or line noise may type them at the
// virtual modem: whatever the bytes, each one gets its echo and whole
// result texts only, in whichever line ends and result form the commands
// chose, and no call is made (every name is unknown here).
#include <gtest/gtest.h>

#include <string>

#include "tests/invariants/invariants.h"
#include "tests/robustness/random_bytes.h"
#include "tests/serial/serial_fixture.h"

namespace {

class ModemRobustness : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    open("modem");
  }
  // A new modem at its factory settings, whatever the last input set.
  void freshModem() {
    TearDown();
    SetUp();
  }
};

const char* const kCommands[] = {"E0", "E1", "V0", "V1", "Q0", "Q1", "Z", "&F", "H", "H1", "A", "O", "D", "DT",
                                 "DP", "DT555-1234", "D77", "DTtcp:bbs.invalid:23", "D[::1]:23", "DT12345;",
                                 "I", "I0", "I3", "I9", "S0?", "S3=65", "S4=0", "S5=13", "S3=13", "S4=10", "S5=8",
                                 "S2=43", "S12=0", "S31?", "S32?", "S99=1", "S7", "S=", "S0=999", "&C0", "&C1",
                                 "&C2", "&D0", "&D3", "&D4", "&K3", "&S", "&W", "&", "L2", "M1", "X4", "B0", "Y",
                                 "9999999999", " ", "\x08", "a/", "A/"};

std::string randomLine(TestRandom& rng) {
  std::string line = rng.pick({"AT", "at", "aT", "A", "AAT", "A/", "noise AT", ""});
  for (std::uint32_t n = rng.below(8); n > 0; --n) line += rng.chance(85) ? rng.pick(kCommands) : rng.bytes(1 + rng.below(3));
  if (rng.chance(5)) line += std::string(250 + rng.below(20), 'L');
  return line + (rng.chance(90) ? "\r" : "");
}

TEST_F(ModemRobustness, RandomCommandLinesGetOnlyWholeResults) {
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    TestRandom rng(seed);
    std::string typed;
    for (std::uint32_t n = 1 + rng.below(12); n > 0; --n) typed += randomLine(rng);
    freshModem();
    ASSERT_EQ(checkModemInput(typed), "") << "seed " << seed << ": " << ::testing::PrintToString(typed);
  }
}

// Lines known to be hostile, the fuzz target's findings among them, each
// from the modem's factory settings.
TEST_F(ModemRobustness, KnownHostileLines) {
  const struct {
    const char* what;
    std::string typed;
  } cases[] = {
      {"results with other line ends", "ATS3=65S4=66I\rATIA"},
      {"numeric results with NUL as the line end", "ATV0S3=0\rAT" + std::string(1, '\0')},
      {"a line past the longest", "AT" + std::string(300, 'I') + "\r"},
      {"the repeat of a line that fills the buffer", "AT" + std::string(253, 'I') + "3\rA/A/"},
      {"backspace as the line end", "ATS3=8\rATS5=8E0\bAT\b"},
      {"SSH targets, bad and unknown", "ATDTssh:\rATDssh:bob\rATDTSSH:@bbs.invalid\rATDT ssh:bob@bbs.invalid:2222\r"
                                      "ATDssh:bob@[::1\rATDTssh:bob@bbs.invalid:99999\r"},
  };
  for (const auto& c : cases) {
    freshModem();
    EXPECT_EQ(checkModemInput(c.typed), "") << c.what;
  }
}

}  // namespace
