// Every emulation is a resumable byte parser: a stream cut anywhere, with an
// idle main-loop pass (music step, time passing) between the two halves,
// leaves the same page, cursor, colours and answers as the stream in one go.
#include <gtest/gtest.h>

#include <string>

#include "emul/emulation.h"
#include "emul/music.h"
#include "emul/state.h"
#include "ground/session.h"
#include "platform/dos/clock.h"
#include "tests/emul/emul_fixture.h"

namespace {

struct Stream {
  const char* name;
  std::uint8_t kind;
  std::string bytes;
};

// Some literals are broken after an escape because a hex escape takes every hex digit that
// follows: "\x1bE" would be read as 1BEh, not as ESC and "E". TheStreamsExerciseWhatTheyClaim
// picks entries by index, so their order matters.
const Stream kStreams[] = {
    {"ansi", terminalAnsi,
     std::string("\x1b[2J\x1b[1;33;44mTitle\x1b[0m\r\n\x1b[5;10H\x1b[31mred\x1b[s\x1b[10;1H\x1b[K\x1b[u") +
         "\x1b[6n\x1b[c\x1b[;34m\tx\x1b[MFT200L8CDE\x0e\x1b[1K[\x1b" + "A\x0c" + "end\x1b[3D\x1b[2Bq"},
    {"vt100", terminalVt100,
     std::string("\x1b[3;20r\x1b(0lqqk\x1b(B\x1b)0\x0ex\x0f\x1b[20;1H\n\n\x1b" "E\x1b" "D\x1b" "M\x1b" "7") +
         "\x1b[1;1H\x1b" "8\x1b" "Z\x1b#8\x1b[2M\x1b[r\x0b\x0c" "done"},
    {"vt100 wrap", terminalVt100,
     std::string("\x1b[24;80Hx\x1b" "7\x1b[Hy\x1b" "8z\x1b[5;20r\x1b[20;80Ha\x1b[1mb\x1b[10;80Hc\rd\x1b[r") +
         "\x1b[24;79Hef"},
    {"avatar", terminalAvatar,
     std::string("\x0c\x16\x01\x1f" "AV\x16\x02" "b\x19*\x05\x16\x08\x0a\x14" "g\x16\x04\x03\x16\x07") +
         "\x16\x01\x4e\x16\x05\x16\x06\x1b[1;31mz\x19\x0a\x02\x16" "A\x16\tq"},
};

class SplitTest : public EmulTest {
 protected:
  TerminalPicture feedWhole(const Stream& s) {
    resetTerminal();
    feed(s.kind, s.bytes);
    return takePicture(answers);
  }
  // The terminal isn't reset between the halves, so whatever a half-read sequence needs must
  // survive in the emulation's state. A cut at 0 or at the full size leaves one half empty.
  TerminalPicture feedSplit(const Stream& s, std::size_t at) {
    resetTerminal();
    feed(s.kind, std::string_view(s.bytes).substr(0, at));
    // The first pass can start a queued note; the second sees the clock 50 ms further on.
    musicTick();
    platform::advanceVirtualClock(50);
    musicTick();
    feed(s.kind, std::string_view(s.bytes).substr(at));
    return takePicture(answers);
  }
};

TEST_F(SplitTest, EveryCutGivesTheSamePicture) {
  for (const Stream& s : kStreams) {
    const TerminalPicture whole = feedWhole(s);
    // Copied now because feedSplit resets these globals, and the picture doesn't hold them.
    const std::uint8_t state = emulationState;
    const bool collecting = sequenceCollecting;
    const bool pending = wrapPending;
    for (std::size_t at = 0; at <= s.bytes.size(); ++at) {
      const TerminalPicture split = feedSplit(s, at);
      ASSERT_TRUE(split == whole) << s.name << " cut at byte " << at;
      ASSERT_EQ(emulationState, state) << s.name << " cut at byte " << at;
      ASSERT_EQ(sequenceCollecting, collecting) << s.name << " cut at byte " << at;
      ASSERT_EQ(wrapPending, pending) << s.name << " cut at byte " << at;
    }
  }
}

TEST_F(SplitTest, TheStreamsExerciseWhatTheyClaim) {
  const TerminalPicture ansi = feedWhole(kStreams[0]);
  // From row 5, column 10, "red" moves the cursor to column 13, which is saved and restored before
  // the report is requested.
  EXPECT_EQ(ansi.answers, "\x1b[5;13R\x1b[?1;0c");
  // feedWhole runs no music step, so C, D and E are all still queued.
  EXPECT_EQ(noteQueue.count, 3u);
  const TerminalPicture vt = feedWhole(kStreams[1]);
  EXPECT_EQ(vt.answers, "\x1b[?1;0c");
  const TerminalPicture wrap = feedWhole(kStreams[2]);
  // From column 79, "e" and "f" fill the row, and the wrap after "f" still waits.
  EXPECT_TRUE(wrapPending);
  EXPECT_EQ(wrap.x, 80);
  EXPECT_EQ(wrap.y, 24);
  const TerminalPicture av = feedWhole(kStreams[3]);
  EXPECT_NE(av.page, ansi.page);
}

}  // namespace
