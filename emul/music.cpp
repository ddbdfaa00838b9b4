// The music language: notes A..G with sharps, flats, lengths and dots; L, O,
// <, >, T, P and the articulations MS, MN, ML.
#include <cmath>
#include <cstdint>

#include "emul/music.h"
#include "emul/state.h"

namespace {

constexpr double kSemitone = 1.0594630943592953;  // 2^(1/12)

// Halves away from zero, as the table's frequencies are rounded.
std::uint16_t roundHz(double hz) { return static_cast<std::uint16_t>(std::lround(hz)); }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

class TextReader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}
  bool more() const { return i_ < text_.size(); }
  char peek() const { return more() ? upper(text_[i_]) : '\0'; }
  char take() { return more() ? upper(text_[i_++]) : '\0'; }
  bool digitNext() const { return peek() >= '0' && peek() <= '9'; }
  // The digits that follow (none gives 0). Long runs saturate instead of
  // wrapping, so "L99999" is out of range rather than some small length.
  long number() {
    long value = 0;
    while (digitNext()) {
      value = value * 10 + (take() - '0');
      if (value > 100000) value = 100000;
    }
    return value;
  }
  // Dots after a note or pause: each one makes it half as long again. Past
  // kScaleLimit every time is beyond 16 bits anyway, so the scale stops
  // growing there instead of overflowing.
  long dots(long scale) {
    while (peek() == '.') {
      take();
      if (scale < kScaleLimit) scale += scale / 2;
    }
    return scale;
  }
  static constexpr long kScaleLimit = 10'000'000;

 private:
  std::string_view text_;
  std::size_t i_ = 0;
};

void playNote(char letter, TextReader& in) {
  int index = 7 * musicOctave + (letter - 'A' + 1);
  if (letter == 'A' || letter == 'B') index += 7;  // an octave runs from C up to B
  if (in.peek() == '#' || in.peek() == '+') {
    in.take();
    index += 60;
  } else if (in.peek() == '-') {
    in.take();
    index += 59;  // the raised note below
  }
  long length = defaultLength;
  if (in.digitNext()) {
    length = in.number();
    // A length of 0 would divide by zero and one past 16 bits has no
    // meaning: such a note takes the default length.
    if (length < 1 || length > 65535) length = defaultLength;
  }
  const long scale = in.dots(1000);
  const double duration = std::round(static_cast<double>(scale) / musicTempo / static_cast<double>(length) * 240.0);
  const long durationMs = static_cast<long>(duration);
  // Rounded like the duration; in 32 bits a whole note at tempo 32
  // (7500 ms) times 8 cannot overflow.
  const long soundMs = (musicStyle * durationMs * 2 + 8) / 16;
  const std::uint16_t frequency = index >= 1 && index <= kNoteTableSize ? noteTable[index] : 0;
  queueNote(frequency, static_cast<std::uint16_t>(soundMs > 65535 ? 65535 : soundMs),
            static_cast<std::uint16_t>(durationMs - soundMs > 65535 ? 65535 : durationMs - soundMs));
}

// A pause is queued as a silent note of its length with no rest after it.
void playPause(TextReader& in) {
  long length = in.number();
  if (length < 1 || length > 64) length = defaultLength;
  const long scale = in.dots(1000);
  const long ms = (240 / length) * (scale / musicTempo);
  queueNote(0, static_cast<std::uint16_t>(ms > 65535 ? 65535 : ms), 0);
}

}  // namespace

void buildNoteTable() {
  musicOctave = 3;
  octaveShift = 0;
  defaultLength = 4;
  musicTempo = 120;
  musicStyle = 7;
  // Entries 57..60 and 117..120 stay 0: octave 7 has no A or B above it.
  for (auto& f : noteTable) f = 0;
  // Semitone steps from each note to the next, A B C D E F G.
  static constexpr int kSteps[7] = {0, 2, 1, 2, 2, 1, 2};
  double base = 27.5;
  for (int r = 0; r <= 7; ++r) {
    double hz = base;
    for (int j = 1; j <= 7; ++j) {
      hz *= std::pow(kSemitone, kSteps[j - 1]);
      noteTable[7 * r + j] = roundHz(hz);
      noteTable[7 * r + j + 60] = roundHz(hz * kSemitone);
    }
    base *= 2;
  }
}

void playMusicText(std::string_view text) {
  TextReader in(text);
  while (in.more()) {
    const char c = in.take();
    switch (c) {
      case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G':
        playNote(c, in);
        break;
      case 'L': {
        const long n = in.number();
        defaultLength = static_cast<std::int16_t>(n < 1 || n > 64 ? 4 : n);
        break;
      }
      case 'M':
        switch (in.take()) {
          case 'S': musicStyle = 6; break;  // staccato
          case 'N': musicStyle = 7; break;  // normal
          case 'L': musicStyle = 8; break;  // legato
          default: break;
        }
        break;
      case '>':
        musicOctave = static_cast<std::int16_t>(musicOctave + 1 > 7 ? 3 : musicOctave + 1);
        in.number();
        break;
      case '<':
        musicOctave = static_cast<std::int16_t>(musicOctave - 1 < 0 ? 3 : musicOctave - 1);
        in.number();
        break;
      case 'O': {
        const long n = in.number() + octaveShift;
        musicOctave = static_cast<std::int16_t>(n > 7 ? 3 : n);
        break;
      }
      case 'P':
        playPause(in);
        break;
      case 'T': {
        const long n = in.number();
        musicTempo = static_cast<std::int16_t>(n < 32 || n > 255 ? 120 : n);
        break;
      }
      default:
        break;
    }
  }
}
