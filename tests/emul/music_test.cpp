// ANSI music: the note table, the music language, the queue and the player
// on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emul/emulation.h"
#include "emul/music.h"
#include "emul/state.h"
#include "ground/session.h"
#include "platform/dos/clock.h"
#include "platform/dos/exit_chain.h"
#include "platform/pc/speaker.h"
#include "tests/emul/emul_fixture.h"

namespace {
const std::string CSI = "\x1b[";
const std::string SO = "\x0e";

std::vector<NoteEntry> queued() {
  std::vector<NoteEntry> notes;
  for (std::size_t i = 0; i < noteQueue.count; ++i) notes.push_back(noteQueue.entries[(noteQueue.head + i) % kNoteBudget]);
  return notes;
}

struct Note {
  std::uint16_t hz, sound, rest;
};
void expectNotes(const std::vector<Note>& want) {
  const auto got = queued();
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].frequency, want[i].hz) << "note " << i;
    EXPECT_EQ(got[i].soundMs, want[i].sound) << "note " << i;
    EXPECT_EQ(got[i].restMs, want[i].rest) << "note " << i;
  }
}

// A speaker change as the player made it, in ticks since the tune began.
struct Change {
  std::uint16_t hz;
  std::uint64_t ms;
  bool operator==(const Change&) const = default;
};

class MusicTest : public EmulTest {
 protected:
  void clearQueue() { noteQueue.head = noteQueue.count = 0; }
  // Runs the player as an idle main loop would, one pass per millisecond,
  // and records every change of the speaker.
  std::vector<Change> play(std::uint64_t forMs) {
    std::vector<Change> changes;
    const std::uint64_t start = platform::monotonicMs();
    std::uint16_t last = platform::speakerFrequency();
    for (std::uint64_t t = 0; t < forMs; ++t) {
      musicTick();
      if (platform::speakerFrequency() != last) {
        last = platform::speakerFrequency();
        changes.push_back({last, platform::monotonicMs() - start});
      }
      platform::advanceVirtualClock(1);
    }
    return changes;
  }
};

TEST_F(MusicTest, NoteTableRows) {
  struct Row {
    int r;
    std::uint16_t a, b, c, d, e, f, g, raisedA, raisedC;
  };
  const Row rows[] = {
      {0, 28, 31, 33, 37, 41, 44, 49, 29, 35},
      {3, 220, 247, 262, 294, 330, 349, 392, 233, 277},
      {4, 440, 494, 523, 587, 659, 698, 784, 466, 554},
      {7, 3520, 3951, 4186, 4699, 5274, 5588, 6272, 3729, 4435},
  };
  for (const Row& row : rows) {
    const int base = 7 * row.r;
    const std::uint16_t naturals[7] = {row.a, row.b, row.c, row.d, row.e, row.f, row.g};
    for (int j = 1; j <= 7; ++j) EXPECT_EQ(noteTable[base + j], naturals[j - 1]) << "row " << row.r << " note " << j;
    EXPECT_EQ(noteTable[base + 1 + 60], row.raisedA) << row.r;
    EXPECT_EQ(noteTable[base + 3 + 60], row.raisedC) << row.r;
  }
  for (int i : {57, 58, 59, 60, 117, 118, 119, 120}) EXPECT_EQ(noteTable[i], 0) << i;
}

// The collected text starts with the "M" of CSI M, which takes the next
// letter as its style: hosts send "M F" (or "M B") first.
TEST_F(MusicTest, TheWorkedExampleQueuesCDEOfOctaveThree) {
  feed(CSI + "MFT120L4CDE" + SO);
  expectNotes({{262, 438, 62}, {294, 438, 62}, {330, 438, 62}});
  EXPECT_FALSE(sequenceCollecting);
  EXPECT_FALSE(musicCollecting);
  EXPECT_EQ(musicStyle, 7);  // "M F" selects nothing
}

TEST_F(MusicTest, AndPlaysThemFor8TicksWith1TickOfSilence) {
  feed(CSI + "MFT120L4CDE" + SO);
  const auto changes = play(2000);
  // The BIOS timer ticks every 65536 / 1193180 s (54.9 ms): 8 ticks sounding,
  // 1 tick of rest, one pass to start the next. A tick at 1000/18 ms would
  // give 445, 501, ...
  const std::vector<Change> want = {{262, 0}, {0, 440}, {294, 496}, {0, 934}, {330, 990}, {0, 1429}};
  EXPECT_EQ(changes, want);
  EXPECT_EQ(noteQueue.count, 0u);
}

TEST_F(MusicTest, MusicLanguage) {
  struct Case {
    std::string text;
    std::vector<Note> notes;
  };
  const std::vector<Case> cases = {
      {"C", {{262, 438, 62}}},
      {"A", {{440, 438, 62}}},          // A of octave 3 lies above its C
      {"O4C", {{523, 438, 62}}},
      {"O9C", {{262, 438, 62}}},        // above 7: octave 3
      {"O7A", {{0, 438, 62}}},          // silent
      {"O7A-", {{6645, 438, 62}}},      // A flat sounds as the raised G
      {"O7B+", {{0, 438, 62}}},
      {"C#D+E-", {{277, 438, 62}, {311, 438, 62}, {311, 438, 62}}},
      {"C-F-", {{262, 438, 62}, {349, 438, 62}}},  // C and F flat sound as C and F
      {"L8C", {{262, 219, 31}}},
      {"C8", {{262, 219, 31}}},         // a length on the note only
      {"L0C", {{262, 438, 62}}},        // L 0: length 4
      {"LC", {{262, 438, 62}}},
      {"L65C", {{262, 438, 62}}},
      {"T20C", {{262, 438, 62}}},       // out of range: tempo 120
      {"T32L1C", {{262, 6563, 937}}},   // 7500 ms: the longest note
      {"T255C64", {{262, 13, 2}}},
      {"MSC", {{262, 375, 125}}},       // staccato
      {"MLC", {{262, 500, 0}}},         // legato
      {"MNC", {{262, 438, 62}}},
      {">C<<C", {{523, 438, 62}, {131, 438, 62}}},
      {"O7>C", {{262, 438, 62}}},       // above 7 wraps to 3
      {"O0<C", {{262, 438, 62}}},       // below 0 wraps to 3
      {">12C", {{523, 438, 62}}},       // digits after ">" are discarded
      {"P4", {{0, 480, 0}}},            // (240 div 4) x (1000 div 120)
      {"P", {{0, 480, 0}}},
      {"P8", {{0, 240, 0}}},
      {"XNSC", {{262, 438, 62}}},       // letters without a rule are skipped
      {"C0", {{262, 438, 62}}},         // a note length of 0: the default length
      // Times past 16 bits are the longest an entry holds, not the time
      // modulo 65536 (85200 ms here), and any number of dots is safe.
      {"T32P1......", {{0, 65535, 0}}},
      {"T32L1C" + std::string(200, '.'), {{262, 65535, 65535}}},
  };
  for (const Case& c : cases) {
    buildNoteTable();
    clearQueue();
    playMusicText(c.text);
    SCOPED_TRACE(c.text);
    expectNotes(c.notes);
  }
}

TEST_F(MusicTest, DotsReachThePlayerOnlyWhenPlayedDirectly) {
  playMusicText("C.P4.");
  expectNotes({{262, 656, 94}, {0, 720, 0}});
  clearQueue();
  feed(CSI + "MC.D" + SO + "x");  // the collector stops at "." and drops it
  expectNotes({});
  EXPECT_EQ(charAt(1, 1), 'D');
}

TEST_F(MusicTest, SecondTextQueuesBehindAndKeepsTheSettings) {
  feed(CSI + "MFT240O4L8MSC" + SO);
  feed(CSI + "MFD" + SO);
  expectNotes({{523, 94, 31}, {587, 94, 31}});
  EXPECT_EQ(musicTempo, 240);
  EXPECT_EQ(musicOctave, 4);
  EXPECT_EQ(defaultLength, 8);
  EXPECT_EQ(musicStyle, 6);
}

TEST_F(MusicTest, NothingIsQueuedWhenMusicIsOff) {
  musicEnabled = false;
  feed(CSI + "MCDE" + SO + "x");
  EXPECT_EQ(noteQueue.count, 0u);
  EXPECT_EQ(charAt(1, 1), 'x');
}

TEST_F(MusicTest, TheCollectorEndsOnAForeignByteAndDropsIt) {
  feed(CSI + "MCD" + "\r" + "E" + SO);
  EXPECT_EQ(noteQueue.count, 0u);
  EXPECT_EQ(charAt(1, 1), 'E');
  EXPECT_EQ(charAt(1, 2), 0x0E);  // SO outside a sequence is its glyph
  feed(CSI + "2M");  // with parameters CSI M does nothing
  EXPECT_FALSE(musicCollecting);
  EXPECT_FALSE(sequenceCollecting);
}

TEST_F(MusicTest, ABracketEndsAMusicTextAndTheNextSequenceIsNoMusic) {
  feed(CSI + "MFCD[" + CSI + "2J");
  EXPECT_FALSE(musicCollecting);
  EXPECT_EQ(noteQueue.count, 0u);
  EXPECT_EQ(charAt(1, 1), ' ');  // the "[" was shown, then cleared by ED 2
  EXPECT_EQ(cursorX(), 1);
}

TEST_F(MusicTest, ALongTextKeepsItsFirst250Characters) {
  feed(CSI + "M" + std::string(300, 'C') + SO);
  EXPECT_EQ(musicText.size(), 250u);
  EXPECT_EQ(noteQueue.count, 248u);  // "M" takes the first "C" as its style letter
}

TEST_F(MusicTest, TheQueueHasAFixedBudgetAndDropsNotesPastIt) {
  for (std::size_t i = 0; i < kNoteBudget; ++i) ASSERT_TRUE(queueNote(440, 10, 0));
  EXPECT_FALSE(queueNote(880, 10, 0));
  playMusicText("CDE");
  EXPECT_EQ(noteQueue.count, kNoteBudget);
  EXPECT_EQ(queued().back().frequency, 440);
  musicTick();  // taking one frees room for one
  EXPECT_TRUE(queueNote(880, 10, 0));
  EXPECT_EQ(queued().back().frequency, 880);
}

TEST_F(MusicTest, ANoteShorterThanHalfATickStopsOnTheNextPass) {
  queueNote(1000, 20, 0);
  musicTick();
  EXPECT_EQ(platform::speakerFrequency(), 1000);
  musicTick();
  EXPECT_EQ(platform::speakerFrequency(), 0);
}

TEST_F(MusicTest, APauseIsSilentForItsLength) {
  playMusicText("CP4C");
  const auto changes = play(2000);
  // C: 8 ticks and 1 of rest; P4: 480 ms, 9 ticks of silence.
  const std::vector<Change> want = {{262, 0}, {0, 440}, {262, 990}, {0, 1429}};
  EXPECT_EQ(changes, want);
}

TEST_F(MusicTest, TicksWrapAt16Bits) {
  platform::advanceVirtualClock(65536ull * 65'536'000 / 1'193'180 - 100);  // 100 ms before the tick count wraps
  playMusicText("C");
  const auto changes = play(1000);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].hz, 262);
  EXPECT_NEAR(static_cast<double>(changes[1].ms - changes[0].ms), 8 * 65'536'000.0 / 1'193'180, 56);
}

TEST_F(MusicTest, InitEmulationEmptiesTheQueueAndSilencesTheSpeaker) {
  playMusicText("CDE");
  musicTick();
  ASSERT_EQ(platform::speakerFrequency(), 262);
  initEmulation();
  EXPECT_EQ(platform::speakerFrequency(), 0);
  EXPECT_EQ(noteQueue.count, 0u);
  EXPECT_FALSE(noteSounding);
}

TEST_F(MusicTest, ProgramEndSilencesATuneAndFinishesTheRecording) {
  ASSERT_TRUE(platform::openSpeakerWav(home + "/end.wav"));
  playMusicText("CDE");
  musicTick();
  platform::advanceVirtualClock(100);
  ASSERT_EQ(platform::speakerFrequency(), 262);
  platform::runExitHandlers();
  EXPECT_EQ(platform::speakerFrequency(), 0);
  EXPECT_EQ(platform::speakerOutput(), platform::SpeakerOutput::none);
  const std::string wav = readFile("end.wav");
  ASSERT_GE(wav.size(), 44u);
  const auto dataBytes = static_cast<std::uint32_t>(static_cast<std::uint8_t>(wav[40]) | static_cast<std::uint8_t>(wav[41]) << 8 |
                                                    static_cast<std::uint8_t>(wav[42]) << 16 | static_cast<std::uint8_t>(wav[43]) << 24);
  EXPECT_EQ(dataBytes, wav.size() - 44);
  EXPECT_EQ(dataBytes, 2u * (100 * platform::kSpeakerSampleRate / 1000 + platform::kSpeakerSampleRate / 500));
}

}  // namespace
