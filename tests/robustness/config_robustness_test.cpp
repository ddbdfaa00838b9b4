// TELVOR.CFG as a user's editor, a damaged disk or a stray binary may leave
// it: every line that cannot be used is reported with its own number, the
// settings it would have changed keep their values, and whatever the file
// leaves in force is written back so that reading it again changes nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "overlay/config/config.h"
#include "tests/core/support/spine_fixture.h"
#include "tests/invariants/invariants.h"
#include "tests/robustness/random_bytes.h"

namespace {

class ConfigRobustness : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    resetConfiguration();
    defaults = configurationText();
    for (const std::string& line : lines(defaults)) {
      const std::size_t eq = line.find(" = ");
      if (!line.empty() && line[0] != '#' && eq != std::string::npos) keys.push_back(line.substr(0, eq));
    }
  }

  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t nl = text.find('\n', at);
      out.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
      at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
  }

  // A value of the kinds that break parsers: empty, huge numbers, signs,
  // bytes that are not UTF-8, controls, quotes, very long texts.
  std::string wildValue(TestRandom& rng) {
    const char* const values[] = {"", "0", "1", "-1", "255", "256", "65535", "65536", "99999999999999999999",
                                  "-99999999999999999999", "0x", "0x1FFFF", "3F8h", "FFFFh", "on", "OFF", "yes",
                                  "maybe", "\"", "\"\"", "\"\"\"", " ", "\t", "\xff\xfe", "\xc3(", "\xed\xa0\x80",
                                  "\x01\x02\x1b[2J", "ansi", "VT100", "avatar", "none", "N", "e", "x", "1 2 3",
                                  "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15", "16 16 16 16 16 16 16 16 16 16 16 16"};
    std::string v;
    switch (rng.below(4)) {
      case 0:
        v = rng.pick(values);
        break;
      case 1: {  // random bytes without a line end
        v = rng.bytes(rng.below(60));
        for (char& c : v)
          if (c == '\n') c = '\r';
        break;
      }
      case 2:
        v = std::string(1 + rng.below(300), static_cast<char>(' ' + rng.below(95)));
        break;
      default:
        v = std::string(1, static_cast<char>(rng.byte() == '\n' ? '\r' : rng.byte()));
        break;
    }
    if (rng.chance(30)) v = "\"" + v + "\"";
    return v;
  }

  std::string wildKey(TestRandom& rng) {
    switch (rng.below(5)) {
      case 0:
        return "logon." + std::to_string(rng.below(12)) + "." + std::string(rng.pick({"prompt", "prompt_char", "pause",
                                                                                      "send_ua", "send_ub", "send_uc"}));
      case 1:
        return std::string("protocol.") + static_cast<char>('a' + rng.below(11)) + "." +
               rng.pick({"name", "command", "upload", "download", "autostart", "ask_name", "use_download_dir",
                         "autostart_on"});
      case 2:
        return std::string(rng.chance(50) ? "receive." : "send.") + std::to_string(rng.below(300));
      case 3:
        return "key." + std::string(rng.pick({"code-", "code-0", "code-4", "code-255", "code-256", "code--1",
                                              "code-99999999999999", "f1", "alt-x", "ctrl-end", "", "nokey"})) +
               (rng.chance(20) ? std::to_string(rng.below(300)) : "");
      default:
        return keys[rng.below(static_cast<std::uint32_t>(keys.size()))];
    }
  }

  std::string defaults;
  std::vector<std::string> keys;  // every key the default file names
};

// Lines no setting can use, among comments and blank lines and with no
// final newline: each one is reported with its number and nothing changes.
TEST_F(ConfigRobustness, UnusableLinesAreReportedByNumberAndChangeNothing) {
  ASSERT_FALSE(keys.empty());
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    TestRandom rng(seed);
    std::string text;
    std::set<int> bad;
    const int count = 1 + static_cast<int>(rng.below(40));
    for (int n = 1; n <= count; ++n) {
      std::string line;
      switch (rng.below(6)) {
        case 0:
          break;  // blank
        case 1:
          line = "# " + rng.bytes(rng.below(80));
          break;
        case 2:
          line = std::string(" \t", rng.below(3));
          break;
        case 3:  // a huge line, with or without "="
          line = '\x01' + std::string(20000 + rng.below(50000), 'x') + (rng.chance(50) ? "= y" : "");
          bad.insert(n);
          break;
        default:  // binary garbage, bad UTF-8 included; the control byte first is no key or comment
          line = '\x01' + rng.bytes(rng.below(120));
          bad.insert(n);
          break;
      }
      for (char& c : line)
        if (c == '\n') c = '\x02';
      text += line;
      if (n < count || rng.chance(50)) text += '\n';
    }
    std::vector<ConfigProblem> problems;
    parseConfiguration(text, problems);
    EXPECT_EQ(misnumberedProblem(problems, text), "") << "seed " << seed;
    std::set<int> reported;
    for (const ConfigProblem& p : problems) reported.insert(p.line);
    EXPECT_EQ(reported, bad) << "seed " << seed;
    EXPECT_EQ(configurationText(), defaults) << "seed " << seed;
    resetConfiguration();
  }
}

// A bad value on any key of the file: either it is reported and the
// default stays, or it is taken and then survives a save and a load.
TEST_F(ConfigRobustness, EveryKeyEitherRejectsAValueOrKeepsIt) {
  TestRandom rng(7);
  for (int round = 0; round < 4; ++round) {
    for (const std::string& key : keys) {
      resetConfiguration();
      const std::string value = wildValue(rng);
      const std::string text = "# first\n\n" + key + " = " + value + "\n";
      std::vector<ConfigProblem> problems;
      parseConfiguration(text, problems);
      EXPECT_EQ(misnumberedProblem(problems, text), "") << key;
      ASSERT_LE(problems.size(), 1u) << key;
      const std::string after = configurationText();
      if (!problems.empty()) {
        EXPECT_EQ(problems[0].line, 3) << problems[0].message;
        EXPECT_EQ(after, defaults) << "rejected " << ::testing::PrintToString(value) << " for " << key;
        continue;
      }
      EXPECT_EQ(unstableConfigText(after), "") << key << " = " << ::testing::PrintToString(value);
    }
  }
}

// Many random settings at once, through the file: what save writes, load
// reads back to the same settings, without a problem.
TEST_F(ConfigRobustness, SavingThenLoadingReadsBackTheSame) {
  for (std::uint64_t seed = 100; seed < 140; ++seed) {
    TestRandom rng(seed);
    resetConfiguration();
    std::string text;
    for (std::uint32_t n = 1 + rng.below(80); n > 0; --n) text += wildKey(rng) + " = " + wildValue(rng) + "\n";
    std::vector<ConfigProblem> problems;
    parseConfiguration(text, problems);
    EXPECT_EQ(misnumberedProblem(problems, text), "") << "seed " << seed;
    const std::string saved = configurationText();
    ASSERT_TRUE(saveConfiguration());
    resetConfiguration();
    problems.clear();
    ASSERT_TRUE(loadConfiguration(problems));
    for (const ConfigProblem& p : problems) ADD_FAILURE() << "seed " << seed << ": " << p.message;
    EXPECT_EQ(configurationText(), saved) << "seed " << seed;
  }
}

// Files as users leave them: comments, unknown keys, bad values, blanks
// and letter case of their own, CR LF here and there. Saved unchanged they
// keep every byte; saved after a change they keep every line in place.
TEST_F(ConfigRobustness, SavingIntoAUsersFileKeepsItsOtherLines) {
  for (std::uint64_t seed = 200; seed < 260; ++seed) {
    TestRandom rng(seed);
    std::string text;
    for (std::uint32_t n = rng.below(60); n > 0; --n) {
      std::string line;
      switch (rng.below(8)) {
        case 0:
          line = "# " + rng.bytes(rng.below(40));
          break;
        case 1:
          break;  // blank
        case 2:
          line = "unknown_" + std::to_string(rng.below(9)) + " = 1";
          break;
        case 3: {
          std::string key = wildKey(rng);
          for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          line = std::string(rng.below(3), ' ') + key + std::string(rng.below(3), '\t') + "=" +
                 std::string(rng.below(2), ' ') + wildValue(rng);
          break;
        }
        default:
          line = wildKey(rng) + " = " + wildValue(rng);
          break;
      }
      for (char& c : line)
        if (c == '\n') c = '\x02';
      text += line + (rng.chance(20) ? "\r\n" : "\n");
    }
    if (rng.chance(30) && !text.empty()) text.pop_back();  // no line end after the last line
    EXPECT_EQ(unkeptConfigFile(text), "") << "seed " << seed;
  }
}

// Values that are only whole in quotes: ends that the line trimming would
// take away, and quotes at both ends.
TEST_F(ConfigRobustness, ValuesWithTrimmableEndsSurviveTheFile) {
  struct Case {
    const char* line;
  };
  const Case cases[] = {
      {"logon.1.prompt_char = \"\r\""},   {"logon.1.prompt_char = \" \""},  {"logon.1.prompt_char = \"\t\""},
      {"logon.1.prompt_char = \"\"\""}, {"logon.2.prompt = \"login:\r\""}, {"logon.2.prompt = \" name \""},
      {"protocol.a.name = \"\"x\"\""},    {"com1 = \"exec:cmd \r\""},
  };
  for (const Case& c : cases) {
    resetConfiguration();
    std::vector<ConfigProblem> problems;
    parseConfiguration(std::string(c.line) + "\n", problems);
    ASSERT_TRUE(problems.empty()) << ::testing::PrintToString(c.line) << ": " << problems[0].message;
    const std::string saved = configurationText();
    ASSERT_NE(saved, defaults) << ::testing::PrintToString(c.line);
    EXPECT_EQ(unstableConfigText(saved), "") << ::testing::PrintToString(c.line);
  }
}

// A good line right after a huge one, and as the last line with no newline,
// still takes effect.
TEST_F(ConfigRobustness, GoodLinesAroundHugeOnesStillCount) {
  std::vector<ConfigProblem> problems;
  parseConfiguration("port = 3\n" + std::string(1 << 20, '\xff') + "\nbaud = 2400\n" + std::string(300000, '=') +
                         "\ndatabits = 7",
                     problems);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].line, 2);
  EXPECT_EQ(problems[1].line, 4);
  const std::string text = configurationText();
  EXPECT_NE(text.find("\nport = 3\n"), std::string::npos);
  EXPECT_NE(text.find("\nbaud = 2400\n"), std::string::npos);
  EXPECT_NE(text.find("\ndatabits = 7\n"), std::string::npos);
}

// A file saved by an editor that starts UTF-8 with a byte order mark: the
// first key is still the first key. A mark anywhere else is no key.
TEST_F(ConfigRobustness, AByteOrderMarkBeforeTheFirstKeyIsSkipped) {
  std::vector<ConfigProblem> problems;
  parseConfiguration("\xEF\xBB\xBFport = 3\r\n\xEF\xBB\xBF" "baud = 2400\r\n", problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].line, 2);
  EXPECT_NE(configurationText().find("\nport = 3\n"), std::string::npos);
  EXPECT_EQ(configurationText().find("\nbaud = 2400\n"), std::string::npos);
}

// Files known to be hostile, the fuzz target's findings among them: read
// over the defaults, their problems are numbered, and what they leave in
// force is saved and loaded again without a problem and without a change.
TEST_F(ConfigRobustness, KnownHostileFiles) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"nothing but line ends", "\n\r\n\r\r\n"},
      {"a byte order mark alone", "\xEF\xBB\xBF"},
      {"values that are only quotes", "macro_a = \"\nmacro_b = \"\"\"\nline_watch_text = \" \"\n"},
      {"a key macro at its longest and past it", "key.f1 = " + std::string(50, 'x') + "\nkey.f2 = " + std::string(51, 'x')},
      {"a comment and a key with carriage returns", "#\r\r\nport\r = \r2\r\n"},
      {"CR LF ends, and none after the last line", "baud = 9600\r\n# comment\roff\r\nprotocol."},
  };
  for (const Case& c : cases) EXPECT_EQ(checkConfigInput(c.text), "") << c.what;
}

}  // namespace
