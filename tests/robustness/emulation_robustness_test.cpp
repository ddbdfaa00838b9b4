// Random and hostile host output through the three emulations. Whatever the
// host sends, the cursor stays inside the terminal window, nothing is drawn
// outside it (row 25 belongs to the status line), the collectors stay
// within their capacities and the music queue within its budget.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "emul/emulation.h"
#include "emul/music.h"
#include "emul/state.h"
#include "ground/session.h"
#include "platform/dos/clock.h"
#include "platform/dos/console.h"
#include "platform/pc/text_page.h"
#include "tests/emul/emul_fixture.h"
#include "tests/invariants/invariants.h"
#include "tests/robustness/random_bytes.h"
#include "ui/screen.h"

namespace {

constexpr std::uint8_t kAnsi = 0, kVt100 = 1, kAvatar = 2;
constexpr std::size_t kRowBytes = 160;

// Numbers a host may put in a parameter: the edges of the window and of the
// 8- and 16-bit types, and texts far longer than a parameter holds.
const char* const kParams[] = {"",   "0",   "1",     "2",     "23",    "24",          "25",
                               "79", "80",  "81",    "127",   "128",   "255",         "256",
                               "999", "1000", "32767", "32768", "65535", "65536",       "4294967296",
                               "?",  "?6",  "00000000000000000000001", "99999999999999999999999999999999"};
const char kFinals[] = "ABCDHfJKmnrsugcMhlqxyzDEHM@PXZ`abdeG";
const char kMusicBytes[] = "ABCDEFG#+-<>0123456789LMSOPTN.";

// One token of host output: a valid, broken or random piece.
std::string hostToken(TestRandom& rng, std::uint8_t kind) {
  std::string t;
  switch (rng.below(kind == kAvatar ? 11 : 9)) {
    case 0:  // random bytes
      t = rng.bytes(1 + rng.below(12));
      break;
    case 1: {  // CSI with many or huge parameters
      t = "\x1b[";
      const std::uint32_t n = rng.below(14);
      for (std::uint32_t i = 0; i < n; ++i) {
        if (i) t += ';';
        t += rng.pick(kParams);
      }
      t += kFinals[rng.below(sizeof kFinals - 1)];
      break;
    }
    case 2:  // an unterminated sequence: ESC, CSI or parameters cut off
      t = rng.chance(50) ? "\x1b" : "\x1b[";
      if (rng.chance(50)) t += rng.pick(kParams);
      if (rng.chance(30)) t += ";";
      break;
    case 3: {  // ANSI music, sometimes without its SO, sometimes longer than the collector
      t = "\x1b[M";
      const std::uint32_t n = rng.chance(10) ? 300 + rng.below(200) : rng.below(40);
      for (std::uint32_t i = 0; i < n; ++i) t += kMusicBytes[rng.below(sizeof kMusicBytes - 1)];
      if (rng.chance(80)) t += '\x0e';
      break;
    }
    case 4:  // plain text with line and cursor controls
      for (std::uint32_t n = rng.below(100); n > 0; --n) {
        const char controls[] = "\r\n\b\t\x07\x0c\x0e\x0f";
        t += rng.chance(15) ? controls[rng.below(sizeof controls - 1)] : static_cast<char>(' ' + rng.below(95));
      }
      break;
    case 5: {  // character sets, save and restore, index, reverse index
      const char* const escapes[] = {"\x1b#8", "\x1b#3", "\x1bZ", "\x1b[6n", "\x1b[5n", "\x1b[c", "\x1b(0", "\x1b(A", "\x1b(B", "\x1b)0", "\x1b)A", "\x1b" "7", "\x1b" "8",
                                     "\x1b" "D", "\x1b" "M", "\x1b" "E", "\x1b" "c", "\x1b=", "\x1b>", "\x0e", "\x0f",
                                     "\x1b[s", "\x1b[u", "\x1b[?25l"};
      t = rng.pick(escapes);
      break;
    }
    case 6: {  // scrolling regions, sane and not
      t = "\x1b[" + std::string(rng.pick(kParams)) + ";" + rng.pick(kParams) + "r";
      break;
    }
    case 7:  // cursor addressing at and past the edges
      t = "\x1b[" + std::string(rng.pick(kParams)) + ";" + rng.pick(kParams) + "H";
      break;
    case 8:  // long runs that wrap and scroll
      t = std::string(rng.below(400), static_cast<char>('a' + rng.below(26)));
      break;
    case 9: {  // AVATAR ^V commands with wild arguments
      t = "\x16";
      const std::uint8_t command = static_cast<std::uint8_t>(rng.below(12));
      t += static_cast<char>(command);
      if (command == 1) t += static_cast<char>(rng.byte());
      if (command == 8) {
        t += static_cast<char>(rng.byte());
        t += static_cast<char>(rng.byte());
      }
      break;
    }
    default: {  // AVATAR ^Y repeat: any character, any count; sometimes cut short
      t = "\x19";
      t += static_cast<char>(rng.chance(20) ? rng.below(32) : rng.byte());
      if (rng.chance(90)) t += static_cast<char>(rng.byte());
      break;
    }
  }
  return t;
}

class EmulationRobustness : public EmulTest {
 protected:
  void SetUp() override {
    EmulTest::SetUp();
    mark_ = markBelowWindow();
  }

  void fuzz(std::uint8_t kind, std::uint64_t seed, int tokens, void (*settings)() = nullptr) {
    resetTerminal();
    if (settings) settings();
    mark_ = markBelowWindow();
    setKind(kind);
    TestRandom rng(seed);
    std::string recent;  // the last tokens, to show what led to a failure
    for (int i = 0; i < tokens; ++i) {
      const std::string token = hostToken(rng, kind);
      if (rng.chance(5)) {  // the main loop plays the queue while nothing arrives
        platform::advanceVirtualClock(rng.below(3000));
        for (int t = 0; t < 5; ++t) musicTick();
      }
      recent = recent.size() > 200 ? recent.substr(recent.size() - 200) + token : recent + token;
      for (char c : token) {
        emulateByte(kind, static_cast<std::uint8_t>(c));
        const std::string broken = brokenEmulationInvariant(mark_);
        ASSERT_EQ(broken, "") << "token " << i << " of seed " << seed << ": " << ::testing::PrintToString(recent);
      }
    }
    EXPECT_FALSE(answers.empty()) << "the stream asks for answers";
    EXPECT_EQ(strayAnswer(answers, terminalRows), "") << "seed " << seed;
    EXPECT_EQ(musicNotPlayedOut(), "") << "seed " << seed;
    EXPECT_EQ(malformedFrameOfPage(), "") << "seed " << seed;
  }

  BelowWindow mark_;
};

TEST_F(EmulationRobustness, AnsiKeepsEverythingInsideTheWindow) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    fuzz(kAnsi, seed, 20000);
    if (HasFatalFailure()) return;
  }
}

TEST_F(EmulationRobustness, Vt100KeepsEverythingInsideTheWindow) {
  for (std::uint64_t seed : {11u, 12u, 13u}) {
    fuzz(kVt100, seed, 20000);
    if (HasFatalFailure()) return;
  }
}

TEST_F(EmulationRobustness, AvatarKeepsEverythingInsideTheWindow) {
  for (std::uint64_t seed : {21u, 22u, 23u}) {
    fuzz(kAvatar, seed, 20000);
    if (HasFatalFailure()) return;
  }
}

// The user's other settings change how bells, backspaces, colours and tunes
// are shown, never where: the visible bell, a monochrome display and either
// backspace stay inside the window too.
TEST_F(EmulationRobustness, OtherDisplaySettingsKeepTheWindowToo) {
  const auto quietMonochrome = [] {
    audibleBell = false;
    colourDisplay = false;
    noBlink = true;
    terminalOptions.destructiveBackspace = true;
    musicEnabled = false;
  };
  const auto movingBackspace = [] { terminalOptions.destructiveBackspace = false; };
  for (std::uint8_t kind : {kAnsi, kVt100, kAvatar}) {
    fuzz(kind, 61 + kind, 5000, quietMonochrome);
    if (HasFatalFailure()) return;
    fuzz(kind, 71 + kind, 5000, movingBackspace);
    if (HasFatalFailure()) return;
  }
}

// Switching emulations in the middle of a sequence (the user changes the
// terminal type while the host is sending) leaves no state that breaks
// another one.
TEST_F(EmulationRobustness, SwitchingEmulationsMidStream) {
  TestRandom rng(31);
  for (int i = 0; i < 3000; ++i) {
    const auto kind = static_cast<std::uint8_t>(rng.below(3));
    for (char c : hostToken(rng, kAvatar)) {
      emulateByte(kind, static_cast<std::uint8_t>(c));
      ASSERT_EQ(brokenEmulationInvariant(mark_), "") << "switching, token " << i;
    }
  }
}

// A shorter window (the user's setting, 2 rows at the least) is kept just
// as well: the rows below it stay untouched.
TEST_F(EmulationRobustness, AShorterTerminalWindowIsKept) {
  for (std::uint8_t rows : {2, 3, 12, 20, 23}) {
    resetTerminal();
    terminalRows = rows;
    resetEmulationForConnection();
    platform::consoleSetWindow(1, 1, 80, terminalRows);
    const std::size_t belowOffset = rows * kRowBytes;
    for (std::size_t i = belowOffset; i < platform::kPageBytes; ++i) platform::textPage[i] = static_cast<std::uint8_t>(i);
    const std::string below(reinterpret_cast<const char*>(platform::textPage) + belowOffset, platform::kPageBytes - belowOffset);
    TestRandom rng(41 + rows);
    for (int i = 0; i < 2000; ++i) {
      const auto kind = static_cast<std::uint8_t>(rng.below(3));
      for (char c : hostToken(rng, kind)) emulateByte(kind, static_cast<std::uint8_t>(c));
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(platform::textPage) + belowOffset, below.size()), below)
          << rows << " rows, token " << i;
      ASSERT_LE(cursorY(), rows) << "token " << i;
      ASSERT_LE(scrollBottom, rows) << "token " << i;
    }
    EXPECT_EQ(strayAnswer(answers, rows), "") << rows << " rows";
  }
}

// A host that sends tunes faster than they play fills the queue to its
// budget and no further; the notes already queued are kept, and the
// screen goes on working.
TEST_F(EmulationRobustness, EndlessMusicStopsAtTheNoteBudget) {
  setKind(kAnsi);
  std::string tune = "\x1b[MFT255L64";
  for (int i = 0; i < 230; ++i) tune += "CDEFGAB"[i % 7];
  tune += '\x0e';
  ASSERT_LE(tune.size(), kMusicTextCapacity);
  for (int i = 0; i < 40; ++i) feed(tune);
  EXPECT_EQ(noteQueue.count, kNoteBudget);
  EXPECT_LT(noteQueue.head, kNoteBudget);
  feed("\x1b[2J\x1b[1;1Hafter");
  EXPECT_EQ(rowText(1).substr(0, 5), "after");
  EXPECT_FALSE(musicCollecting);
}

// A music text longer than the collector holds keeps its first 250 bytes
// and ends at its SO; the bytes past the SO are shown as text again.
TEST_F(EmulationRobustness, AnOverlongMusicTextIsCutNotRunOn) {
  setKind(kAnsi);
  feed("\x1b[M" + std::string(1000, 'P') + "\x0e" + "done");
  EXPECT_EQ(musicLength, kMusicTextCapacity);
  EXPECT_FALSE(musicCollecting);
  EXPECT_EQ(rowText(1).substr(0, 4), "done");
}

// The emulations keep no state outside the records their resets clear: the
// same stream after a reset gives the same picture.
TEST_F(EmulationRobustness, RandomStreamsAreDeterministicAcrossRuns) {
  for (std::uint8_t kind : {kAnsi, kVt100, kAvatar}) {
    TestRandom rng(51 + kind);
    std::string stream;
    for (int i = 0; i < 400; ++i) stream += hostToken(rng, kind);
    resetTerminal();
    feed(kind, stream);
    const TerminalPicture first = takePicture(answers);
    resetTerminal();
    feed(kind, stream);
    EXPECT_EQ(takePicture(answers), first) << "kind " << int(kind);
  }
}

// Streams known to be hostile, the fuzz targets' findings among them
// (fuzz/corpus/ has them too): each from a fresh terminal in its settings,
// with every invariant after every byte and at the end.
TEST_F(EmulationRobustness, KnownHostileStreams) {
  struct Case {
    const char* what;
    std::uint8_t kind;
    EmulationSettings settings;
    std::string stream;
  };
  const Case cases[] = {
      {"a cursor report after addressing past a 2-row window", kAnsi, {false, false, 2}, "\x1b[99;99H\x1b[6n\x1b[2;1H\x1b[6n"},
      {"a tune at the collector's end with no SO", kAnsi, {false, false, 24}, "\x1b[MT255L64" + std::string(300, 'C')},
      {"an AVATAR goto past a 12-row window", kAvatar, {true, false, 12}, "\x16\x08\xff\xff*\x16\x08\x0d\x51*\x16\x03\x16\x04"},
      {"backspaces that only move, past a 3-row VT100 region", kVt100, {false, true, 3}, "\x1b[2;99r\x1b[99B\n\n\x1bM\x1bM\x1bM\x1b[6n\b\b\r\b"},
      {"a repeat of an ESC", kAvatar, {false, false, 24}, "\x19\x1b\xff[6n"},
      {"wraps pending at the foot of a one-row region in a 3-row window", kVt100, {false, false, 3},
       "\x1b[3;3r\x1b[3;80Hab\x1b[3;80Hc\x1b" "7\x1b[r\x1b[2;3r\x1b" "8d\x1b[1;80He\x1b[99;99r\x1b[6nf"},
  };
  for (const Case& c : cases) {
    resetTerminal();
    EXPECT_EQ(checkEmulationInput(c.kind, c.settings, c.stream, answers), "") << c.what;
  }
}

// ANSI music as the emulation hands it over, one text at a time, straight
// into the music language: the queue stays within its budget, only the
// note table's frequencies are queued and sound, and every note plays out.
class MusicRobustness : public EmulTest {};

TEST_F(MusicRobustness, RandomTextsQueueOnlyNotesAndPlayOut) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    TestRandom rng(seed);
    std::string text;
    for (std::uint32_t n = rng.below(4000); n > 0; --n) {
      if (rng.chance(1)) text += '\n';  // the next text
      else if (rng.chance(70)) text += kMusicBytes[rng.below(sizeof kMusicBytes - 1)];
      else if (rng.chance(50)) text += rng.pick(kParams);
      else text += static_cast<char>(rng.byte());
    }
    resetTerminal();
    ASSERT_EQ(checkMusicInput(text), "") << "seed " << seed;
  }
}

TEST_F(MusicRobustness, KnownHostileTexts) {
  struct Case {
    const char* what;
    std::string text;
  };
  std::string pastTheBudget;  // texts as long as the collector holds
  while (pastTheBudget.size() < 2 * kNoteBudget) pastTheBudget += "T255L64" + std::string(kMusicTextCapacity - 7, 'C') + "\n";
  const Case cases[] = {
      {"lengths, tempos and pauses out of range", "L0CL99999C99999T0T99999999P0P65C65536."},
      {"octaves past both ends", "O0C<C<B>>>>>>>>>CO9CO7B>B"},
      {"sharps and flats at the table's ends", "O0C-O7B#O7B+O0A-"},
      {"dots without end", "T32L1C" + std::string(200, '.')},
      {"a queue filled past its budget", pastTheBudget},
  };
  for (const Case& c : cases) {
    resetTerminal();
    EXPECT_EQ(checkMusicInput(c.text), "") << c.what;
  }
}

}  // namespace
