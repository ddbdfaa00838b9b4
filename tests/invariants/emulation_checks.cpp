/*
 * Feeds bytes to the terminal emulation and the music player and checks that their global state
 * stays in range, returning an empty string or a description of the first breach.
 * checkEmulationInput sends a stream byte by byte, then examines the answers given to the host,
 * plays the note queue out and draws the page; checkMusicInput hands texts straight to the player.
 * Both move a virtual clock forward themselves, so no note takes real time. The rows below the
 * window are marked after the row count is settled and before the first byte, because the mark
 * depends on that count.
 */
#include <cstdio>
#include <cstring>
#include <memory>

#include "emul/emulation.h"
#include "emul/music.h"
#include "emul/state.h"
#include "ground/session.h"
#include "platform/dos/clock.h"
#include "platform/dos/console.h"
#include "platform/pc/speaker.h"
#include "platform/terminal/host_bell.h"
#include "platform/terminal/renderer.h"
#include "tests/invariants/invariants.h"
#include "ui/screen.h"

namespace {

// A row is 80 cells of two bytes, the character and then its attribute.
constexpr std::size_t kRowBytes = 160;

// A short quoted piece of bytes for a message, non-printing bytes in hex.
std::string quoted(std::string_view bytes, std::size_t at, std::size_t length = 16) {
  std::string out = "at " + std::to_string(at) + ": \"";
  // substr throws if at lies past the end, so callers pass a position inside bytes; length may run
  // over and is cut.
  for (char c : bytes.substr(at, length)) {
    const auto b = static_cast<std::uint8_t>(c);
    // The quote and the backslash go out in hex as well, so the quoted piece reads one way only.
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      out += c;
    } else {
      // Room for the backslash, the x, two digits and the terminating zero.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out + "\"";
}

// Table entries of 0 are passed over, so 0 is not a note here; callers treat it as silence before
// asking.
bool noteFrequency(std::uint16_t hz) {
  for (int i = 1; i <= kNoteTableSize; ++i)
    if (noteTable[i] != 0 && noteTable[i] == hz) return true;
  return false;
}

}  // namespace

// Fills the page from the first row below the window to its end and keeps a copy. With 24 rows the
// fill starts at byte 24 * 160 = 3840.
BelowWindow markBelowWindow() {
  BelowWindow mark;
  mark.offset = static_cast<std::size_t>(terminalRows) * kRowBytes;
  for (std::size_t i = mark.offset; i < platform::kPageBytes; ++i) {
    const std::size_t column = i % kRowBytes;
    // The letter depends on row plus column, so text moved by one row or one cell shows up as a
    // change. Row 24 starts with 'Y' and row 25 with 'Z'.
    platform::textPage[i] = static_cast<std::uint8_t>(column % 2 ? 0x5E : 'A' + (column / 2 + i / kRowBytes) % 26);
  }
  std::memcpy(mark.bytes, platform::textPage, platform::kPageBytes);
  return mark;
}

std::string brokenMusicInvariant() {
  // The count may equal kNoteBudget when the ring is full, but the head is an index and must stay
  // below it.
  if (noteQueue.count > kNoteBudget || noteQueue.head >= kNoteBudget) return "note queue past its budget";
  if (musicLength > kMusicTextCapacity || musicText.length > kMusicTextCapacity) return "music text past its capacity";
  if (musicOctave < 0 || musicOctave > 7 || defaultLength < 1 || defaultLength > 64 || musicTempo < 32 ||
      musicTempo > 255 || musicStyle < 6 || musicStyle > 8)
    return "music state out of range";
  const std::uint16_t sounding = platform::speakerFrequency();
  if (sounding != 0 && !noteFrequency(sounding)) return "the speaker sounds " + std::to_string(sounding) + " Hz";
  return {};
}

std::string brokenEmulationInvariant(const BelowWindow& mark) {
  const platform::ConsoleWindow w = platform::consoleWindow();
  if (std::memcmp(mark.bytes + mark.offset, platform::textPage + mark.offset, platform::kPageBytes - mark.offset) != 0)
    return mark.offset == 24 * kRowBytes ? "row 25 changed" : "a row below the window changed";
  const int x = platform::consoleWhereX(), y = platform::consoleWhereY();
  if (x < 1 || x > 80 || y < 1 || y > terminalRows) return "cursor at " + std::to_string(x) + "," + std::to_string(y);
  // The hardware cursor counts from 0 and the console position from 1, hence the limits one lower
  // than those above.
  if (platform::cursorRow() > terminalRows - 1 || platform::cursorColumn() > 79) return "hardware cursor off the window";
  if (w.top != 1 || w.bottom != terminalRows || w.left != 1 || w.right != 80) return "window changed";
  if (seqParamCount > kSeqParams) return "parameter count " + std::to_string(seqParamCount);
  for (const auto& p : seqParams)
    if (p.length > p.capacity()) return "parameter text past its capacity";
  // Both margins count from 1 and may be equal, which is a region of one row.
  if (scrollTop < 1 || scrollBottom > terminalRows || scrollTop > scrollBottom)
    return "scrolling region " + std::to_string(scrollTop) + ".." + std::to_string(scrollBottom);
  if (sgrForeground > 7 || g0Set > charsetLineDrawing || g1Set > charsetLineDrawing) return "SGR or SCS state out of range";
  if (finishedLineRow > terminalRows) return "finished line row " + std::to_string(finishedLineRow);
  return brokenMusicInvariant();
}

// Walks the answers from front to back and accepts three forms: the status reply, the
// identification reply, and a cursor report that lies within rows and 80 columns. Whatever else
// stands at the current position is returned as stray.
std::string strayAnswer(std::string_view answers, int rows) {
  std::size_t at = 0;
  while (at < answers.size()) {
    const std::string_view rest = answers.substr(at);
    if (rest.starts_with("\x1b[0n")) {
      at += 4;
    } else if (rest.starts_with("\x1b[?1;0c")) {
      at += 7;
    } else {
      int row = 0, column = 0, used = 0;
      // sscanf needs a terminating zero, which a view does not promise. Twelve bytes are ample, as
      // the longest valid report, such as ESC[24;80R, has 8.
      const std::string text(rest.substr(0, 12));
      // %n is not counted in the result, so 2 comes back even when the R is missing; used staying
      // 0 reveals that. For ESC[5;10R used becomes 7, the length to step over.
      if (std::sscanf(text.c_str(), "\x1b[%d;%dR%n", &row, &column, &used) != 2 || used == 0 || row < 1 ||
          row > rows || column < 1 || column > 80)
        return quoted(answers, at, 20);
      at += static_cast<std::size_t>(used);
    }
  }
  return {};
}

std::string musicNotPlayedOut() {
  // Three steps a note at the most (sound, rest, next), each of them over
  // after the longest a note can sound (65535 ms is 1180 ticks).
  constexpr std::uint64_t kStepMs = 70'000;
  // The step limit turns a queue that is stuck into a message instead of an endless loop.
  for (std::size_t step = 0; step < 3 * kNoteBudget + 3 && (noteQueue.count > 0 || noteSounding); ++step) {
    platform::advanceVirtualClock(kStepMs);
    musicTick();
    if (const std::string broken = brokenMusicInvariant(); !broken.empty()) return "playing out: " + broken;
  }
  if (noteQueue.count > 0 || noteSounding) return "the queue did not play out";
  if (platform::speakerFrequency() != 0) return "the speaker sounds after the last note";
  return {};
}

// Accepts printable ASCII, CR, LF, BEL, complete control sequences that begin with ESC [, and
// well-formed UTF-8. The first byte that fits none of these ends the walk with a message giving
// its position.
std::string malformedHostOutput(std::string_view out) {
  std::size_t i = 0;
  while (i < out.size()) {
    const auto b = static_cast<std::uint8_t>(out[i]);
    if (b == 0x1B) {
      const std::size_t start = i;
      if (i + 1 >= out.size() || out[i + 1] != '[') return "ESC not followed by [ " + quoted(out, start);
      // Parameter bytes 0x30..0x3F come first, then intermediates 0x20..0x2F, then a single final
      // byte 0x40..0x7E. In ESC[?25h the first loop takes "?25" and h is the final.
      i += 2;
      while (i < out.size() && static_cast<std::uint8_t>(out[i]) >= 0x30 && static_cast<std::uint8_t>(out[i]) <= 0x3F) ++i;
      while (i < out.size() && static_cast<std::uint8_t>(out[i]) >= 0x20 && static_cast<std::uint8_t>(out[i]) <= 0x2F) ++i;
      if (i >= out.size() || static_cast<std::uint8_t>(out[i]) < 0x40 || static_cast<std::uint8_t>(out[i]) > 0x7E)
        return "unterminated control sequence " + quoted(out, start);
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      if (b != '\r' && b != '\n' && b != '\a') return "control byte " + quoted(out, i);
      ++i;
    } else if (b < 0x80) {
      ++i;
    } else {
      // The number of bytes that follow the lead. Continuation bytes and the leads C0 and C1 give
      // -1; F5 and above fall into the 2 case and are refused by the b > 0xF4 test.
      const int extra = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
      if (extra < 0 || b > 0xF4) return "bad UTF-8 lead " + quoted(out, i);
      // The shifted mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 following
      // bytes. E2 94 80 gives 2, then 0x94, then 0x2500.
      char32_t cp = b & (0x3F >> extra);
      for (int k = 1; k <= extra; ++k) {
        if (i + k >= out.size() || (static_cast<std::uint8_t>(out[i + k]) & 0xC0) != 0x80) return "cut UTF-8 " + quoted(out, i);
        cp = (cp << 6) | (static_cast<std::uint8_t>(out[i + k]) & 0x3F);
      }
      if (cp >= 0x80 && cp <= 0x9F) return "C1 control " + quoted(out, i);
      // The two-byte form needs no test for overlong coding, because C0 and C1 were already
      // refused as leads.
      if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return "overlong or surrogate " + quoted(out, i);
      i += static_cast<std::size_t>(extra) + 1;
    }
  }
  return {};
}

// Draws with a newly made and reset renderer, so no earlier frame has a part in the output, and at
// 80 by 25 whatever terminalRows is.
std::string malformedFrameOfPage() {
  const auto r = std::make_unique<platform::Renderer>();
  platform::rendererReset(*r, platform::ColourDepth::trueColour);
  const platform::FrameInput frame{platform::textPage, platform::cursorRow(), platform::cursorColumn(),
                                   platform::cursorShape(), platform::takePendingBells()};
  std::string out;
  platform::renderFrame(*r, frame, 80, 25, out);
  return malformedHostOutput(out);
}

// Expects answers to collect what the emulation sends while the stream runs. It is a reference
// read after the loop, so a copy made at the call would miss everything.
std::string checkEmulationInput(std::uint8_t kind, const EmulationSettings& settings, std::string_view stream,
                                const std::string& answers) {
  // quietMonochrome wins when both settings are on. These are globals and are not put back here,
  // so the caller has to start each input from a known state.
  if (settings.quietMonochrome) {
    audibleBell = false;
    colourDisplay = false;
    noBlink = true;
    terminalOptions.destructiveBackspace = true;
    musicEnabled = false;
  } else if (settings.movingBackspace) {
    terminalOptions.destructiveBackspace = false;
  }
  if (settings.rows != terminalRows) {
    terminalRows = static_cast<std::uint8_t>(settings.rows);
    resetEmulationForConnection();
    // The invariant demands a window that ends at terminalRows, so without this the first byte
    // would be reported as a window change.
    platform::consoleSetWindow(1, 1, 80, terminalRows);
  }
  const BelowWindow mark = markBelowWindow();
  terminalOptions.terminalKind = kind;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    // The main loop plays the queue while nothing arrives.
    if (i % 64 == 63) {
      // Happens before bytes 63, 127, 191 and so on, which lets notes end in the middle of a
      // stream.
      platform::advanceVirtualClock(100);
      musicTick();
    }
    emulateByte(kind, static_cast<std::uint8_t>(stream[i]));
    // Checking after each byte lets the message name the one that did the damage.
    if (const std::string broken = brokenEmulationInvariant(mark); !broken.empty())
      return "byte " + std::to_string(i) + ": " + broken;
  }
  if (const std::string stray = strayAnswer(answers, terminalRows); !stray.empty()) return "stray answer " + stray;
  if (const std::string broken = musicNotPlayedOut(); !broken.empty()) return broken;
  // Playing the notes must not disturb the screen either, so the whole invariant is tested again.
  if (const std::string broken = brokenEmulationInvariant(mark); !broken.empty()) return "after the music: " + broken;
  if (const std::string broken = malformedFrameOfPage(); !broken.empty()) return "page drawn: " + broken;
  return {};
}

std::string checkMusicInput(std::string_view text) {
  std::size_t start = 0;
  // The <= lets an empty piece through at the end: an empty text is played once, and "a\n" gives
  // "a" and then an empty text.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    // A music text holds what the collector holds.
    const std::string_view piece = text.substr(start, std::min(end - start, kMusicTextCapacity));
    const std::size_t queuedBefore = noteQueue.count;
    playMusicText(piece);
    if (const std::string broken = brokenMusicInvariant(); !broken.empty()) return "after a text: " + broken;
    // A byte may queue one note at most. The subtraction is unsigned, so a queue that became
    // shorter would wrap to a huge number and be reported as well.
    if (noteQueue.count - queuedBefore > piece.size()) return "more notes than bytes";
    for (std::size_t i = 0; i < noteQueue.count; ++i) {
      // The waiting notes start at head and wrap round the end of the array.
      const NoteEntry& note = noteQueue.entries[(noteQueue.head + i) % kNoteBudget];
      if (note.frequency != 0 && !noteFrequency(note.frequency))
        return "a note of " + std::to_string(note.frequency) + " Hz queued";
    }
    // The queue is played a little but not cleared, so the next text can meet notes still waiting
    // from this one.
    platform::advanceVirtualClock(300);
    musicTick();
    musicTick();
    if (const std::string broken = brokenMusicInvariant(); !broken.empty()) return "playing: " + broken;
    start = end + 1;
  }
  return musicNotPlayedOut();
}
