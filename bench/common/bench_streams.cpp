#include "bench/common/bench_streams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace bench {

namespace {

// xorshift32: the same stream on every machine and every run.
struct Rng {
  std::uint32_t x;
  unsigned below(unsigned n) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x % n;
  }
};

void appendNumber(std::string& out, unsigned n) { out.append(std::to_string(n)); }

// Units (a row with what leads to it) go in whole while they fit; then the
// reset, filler bytes to the exact size and CR LF, so that the stream ends
// outside any sequence with the cursor at the start of a line.
template <typename NextUnit>
std::string fillTo(std::size_t bytes, std::string_view reset, char filler, NextUnit next) {
  std::string out;
  out.reserve(bytes);
  std::string unit;
  const std::size_t closing = reset.size() + 2;
  while (bytes >= closing) {
    unit.clear();
    next(unit);
    if (out.size() + unit.size() + closing > bytes) break;
    out += unit;
  }
  if (bytes < closing) return std::string(bytes, filler);
  out += reset;
  out.append(bytes - out.size() - 2, filler);
  out += "\r\n";
  return out;
}

// Weighted as the art looks: mostly full and half blocks, then shades.
constexpr unsigned char kBlocks[] = {0xDB, 0xDB, 0xDB, 0xDC, 0xDC, 0xDF, 0xDF, 0xDD,
                                     0xDE, 0xB0, 0xB1, 0xB2, 0xB2, 0xFE, 0xFA};
constexpr unsigned char kLines[] = {0xC4, 0xC4, 0xCD, 0xB3, 0xBA, 0xDA, 0xBF, 0xC0, 0xD9, 0xC9, 0xBB, 0xC8, 0xBC};
constexpr const char* kWords[] = {"files", "msgs", "node 1", "sysop", "doors", "new scan", "online", "the board"};

struct ArtPen {
  Rng rng{2463534242u};
  unsigned row = 0, rowsInPiece = 0;
  unsigned background = 40;  // ESC[nC skips cells only where they stay black
  bool skipped = false;      // one ESC[nC for a stretch, not several in a row
};

// The SGR forms art editors write: a reset with bold and both colours, a
// foreground alone, bold and a foreground, both colours, a reset and a
// foreground; now and then blink, which iCE colour boards use for bright
// backgrounds.
void appendSgr(std::string& out, ArtPen& pen) {
  const unsigned fg = 30 + pen.rng.below(8), bg = 40 + pen.rng.below(8);
  out += "\x1b[";
  switch (pen.rng.below(6)) {
    case 0:
      out += "0;1;";
      appendNumber(out, fg);
      out += ';';
      appendNumber(out, bg);
      pen.background = bg;
      break;
    case 1:
      appendNumber(out, fg);
      break;
    case 2:
      out += "1;";
      appendNumber(out, fg);
      break;
    case 3:
      appendNumber(out, fg);
      out += ';';
      appendNumber(out, bg);
      pen.background = bg;
      break;
    case 4:
      out += "0;";
      appendNumber(out, fg);
      pen.background = 40;
      break;
    default:
      out += "5;";
      appendNumber(out, bg);
      pen.background = bg;
  }
  out += 'm';
}

// One row of cells; its blank tail is left out, as editors save a row.
void appendArtRow(std::string& out, ArtPen& pen) {
  const unsigned width = 60 + pen.rng.below(20);
  for (unsigned column = 0; column < width;) {
    const unsigned room = width - column;
    const unsigned kind = pen.skipped ? 3 + pen.rng.below(17) : pen.rng.below(20);
    pen.skipped = kind < 3;
    if (kind < 3) {  // an empty stretch
      const unsigned n = std::min(room, 1 + pen.rng.below(12));
      if (pen.background == 40 && n > 1) {
        out += "\x1b[";
        appendNumber(out, n);
        out += 'C';  // CUF
      } else {
        out.append(n, ' ');
      }
      column += n;
      continue;
    }
    if (kind < 12) appendSgr(out, pen);
    if (kind == 19) {  // a word of the board's menu or logo
      const char* word = kWords[pen.rng.below(sizeof kWords / sizeof kWords[0])];
      const std::size_t n = std::min<std::size_t>(room, std::strlen(word));
      out.append(word, n);
      column += static_cast<unsigned>(n);
      continue;
    }
    const unsigned n = std::min(room, 1 + pen.rng.below(6));
    for (unsigned i = 0; i < n; ++i) {
      const unsigned char glyph = kind < 16 ? kBlocks[pen.rng.below(sizeof kBlocks)] : kLines[pen.rng.below(sizeof kLines)];
      out += static_cast<char>(glyph);
    }
    column += n;
  }
  if (pen.rng.below(3) == 0) {
    out += "\x1b[0m";  // so the background does not run on into the next row
    pen.background = 40;
  }
}

// The next row and what brings the cursor to it: a new piece clears the
// screen and homes, its first screen is drawn row by row with CUP, the
// rows after it end the row before with CR LF and scroll.
void nextArtUnit(std::string& out, ArtPen& pen) {
  if (pen.row == pen.rowsInPiece) {
    out += "\x1b[0m\x1b[2J\x1b[1;1H";  // SGR 0, ED 2, CUP
    pen.background = 40;
    pen.row = 0;
    pen.rowsInPiece = 30 + pen.rng.below(170);
  } else if (pen.row < 24) {
    out += "\x1b[";
    appendNumber(out, pen.row + 1);
    out += ";1H";
  } else {
    out += "\r\n";
  }
  appendArtRow(out, pen);
  ++pen.row;
}

}  // namespace

std::string textStream(std::size_t bytes) {
  const std::string source =
      "The quick brown fox jumps over the lazy dog; 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ "
      "abcdefghijklmnopqrstuvwxyz. Pack my box with five dozen liquor jugs, then call again. ";
  Rng rng{88172645u};
  std::size_t at = 0;
  return fillTo(bytes, "", '.', [&](std::string& unit) {
    const std::size_t length = 20 + rng.below(60);
    for (std::size_t i = 0; i < length; ++i) unit += source[(at + i) % source.size()];
    at = (at + length) % source.size();
    unit += "\r\n";
  });
}

std::string artStream(std::size_t bytes) {
  ArtPen pen;
  return fillTo(bytes, "\x1b[0m", ' ', [&](std::string& unit) { nextArtUnit(unit, pen); });
}

}  // namespace bench
