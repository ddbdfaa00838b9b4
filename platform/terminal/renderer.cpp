#include "platform/terminal/renderer.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/terminal/cp437.h"

namespace platform {

namespace {

constexpr std::uint32_t kVga[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// PC colours count blue as bit 0 and red as bit 2; ANSI the other way round.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kCells = kPageColumns * kPageRows;

// The entry of the xterm 256-colour palette nearest each PC colour, from the
// 6x6x6 cube (16-231) and the grey ramp (232-255).
std::array<int, 16> nearest256() {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  std::array<int, 16> result{};
  for (int c = 0; c < 16; ++c) {
    const int r = static_cast<int>(kVga[c] >> 16), g = static_cast<int>((kVga[c] >> 8) & 0xFF),
              b = static_cast<int>(kVga[c] & 0xFF);
    long best = -1;
    for (int i = 16; i < 256; ++i) {
      int pr, pg, pb;
      if (i < 232) {
        pr = kLevels[(i - 16) / 36];
        pg = kLevels[(i - 16) / 6 % 6];
        pb = kLevels[(i - 16) % 6];
      } else {
        pr = pg = pb = 8 + 10 * (i - 232);
      }
      const long d = long(r - pr) * (r - pr) + long(g - pg) * (g - pg) + long(b - pb) * (b - pb);
      if (best < 0 || d < best) {
        best = d;
        result[c] = i;
      }
    }
  }
  return result;
}

void appendNumber(std::string& out, int value) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void appendColour(std::string& out, ColourDepth depth, int colour, bool background) {
  switch (depth) {
    case ColourDepth::trueColour: {
      const std::uint32_t rgb = kVga[colour];
      out += background ? "48;2;" : "38;2;";
      appendNumber(out, static_cast<int>(rgb >> 16));
      out += ';';
      appendNumber(out, static_cast<int>((rgb >> 8) & 0xFF));
      out += ';';
      appendNumber(out, static_cast<int>(rgb & 0xFF));
      return;
    }
    case ColourDepth::palette256: {
      static const std::array<int, 16> table = nearest256();
      out += background ? "48;5;" : "38;5;";
      appendNumber(out, table[colour]);
      return;
    }
    case ColourDepth::ansi16:
      if (colour < 8) appendNumber(out, (background ? 40 : 30) + kAnsiOfPc[colour]);
      else appendNumber(out, (background ? 100 : 90) + kAnsiOfPc[colour - 8]);
      return;
  }
}

// SGR for an attribute; only the parts that differ from what the host draws
// in, all of them when that is not known.
void appendSgr(std::string& out, ColourDepth depth, int from, std::uint8_t to) {
  const int fg = to & 0x0F, bg = (to >> 4) & 0x07;
  const bool blink = (to & 0x80) != 0;
  out += "\x1b[";
  bool first = true;
  auto part = [&] {
    if (!first) out += ';';
    first = false;
  };
  if (from < 0) {
    out += '0';
    first = false;
  }
  if (from < 0 ? blink : ((from & 0x80) != 0) != blink) {
    part();
    out += blink ? "5" : "25";
  }
  if (from < 0 || (from & 0x0F) != fg) {
    part();
    appendColour(out, depth, fg, false);
  }
  if (from < 0 || ((from >> 4) & 0x07) != bg) {
    part();
    appendColour(out, depth, bg, true);
  }
  out += 'm';
}

void appendCup(std::string& out, int row, int column) {  // 0-based
  out += "\x1b[";
  appendNumber(out, row + 1);
  out += ';';
  appendNumber(out, column + 1);
  out += 'H';
}

// Moves the host cursor to (row, column) the cheapest way: forward along
// the row (CUF), by redrawing a few unchanged cells of the current colour,
// or with CUP.
void moveTo(Renderer& r, const std::uint8_t* page, int row, int column, std::string& out) {
  if (r.atRow == row && r.atColumn == column) return;
  if (r.atRow == row && r.atColumn >= 0 && column > r.atColumn) {
    const int gap = column - r.atColumn;
    std::size_t fillBytes = 0;
    bool fillable = gap <= 3;
    for (int c = r.atColumn; fillable && c < column; ++c) {
      const std::size_t at = static_cast<std::size_t>(row * kPageColumns + c) * 2;
      if (page[at + 1] != r.sgr) fillable = false;
      else fillBytes += cp437Utf8(page[at]).size();
    }
    const std::size_t cufBytes = gap == 1 ? 3 : gap < 10 ? 4 : 5;
    if (fillable && fillBytes <= cufBytes) {
      for (int c = r.atColumn; c < column; ++c) out += cp437Utf8(page[static_cast<std::size_t>(row * kPageColumns + c) * 2]);
    } else if (gap == 1) {
      out += "\x1b[C";
    } else {
      out += "\x1b[";
      appendNumber(out, gap);
      out += 'C';
    }
  } else {
    appendCup(out, row, column);
  }
  r.atRow = row;
  r.atColumn = column;
}

const std::uint8_t* rowOf(const std::uint8_t* cells, int row) { return cells + static_cast<std::size_t>(row) * kPageColumns * 2; }

bool rowsEqual(const std::uint8_t* a, int rowA, const std::uint8_t* b, int rowB) {
  return std::memcmp(rowOf(a, rowA), rowOf(b, rowB), kPageColumns * 2) == 0;
}

// Text scrolling up moves every row of its window, which cell by cell would
// mean redrawing the whole window each frame. When a block of rows of the
// page equals what the host shows a few rows lower, the host scrolls that
// block itself: a scrolling region (DECSTBM) and line feeds at its bottom,
// which every VT100-class terminal does. Returns true when it scrolled.
bool scrollLikeThePage(Renderer& r, const std::uint8_t* page, std::string& out) {
  int bestTop = 0, bestLength = 0, bestBy = 0, bestGain = 0;
  for (int by = 1; by < kPageRows; ++by) {
    for (int row = 0; row + by < kPageRows;) {
      if (!r.rowKnown[row + by] || !rowsEqual(page, row, r.shown, row + by)) {
        ++row;
        continue;
      }
      const int top = row;
      int same = 0;  // rows that would be right without scrolling too
      while (row + by < kPageRows && r.rowKnown[row + by] && rowsEqual(page, row, r.shown, row + by)) {
        if (r.rowKnown[row] && rowsEqual(page, row, r.shown, row)) ++same;
        ++row;
      }
      const int length = row - top, gain = length - same;
      if (gain > bestGain) {
        bestTop = top;
        bestLength = length;
        bestBy = by;
        bestGain = gain;
      }
    }
  }
  if (bestGain < 3) return false;
  const int top = bestTop, bottom = bestTop + bestLength - 1 + bestBy;
  // Default colours first: terminals that fill new lines with the current
  // background would otherwise colour them past column 80 as well.
  out += "\x1b[0m\x1b[";
  r.sgr = -1;
  appendNumber(out, top + 1);
  out += ';';
  appendNumber(out, bottom + 1);
  out += 'r';
  appendCup(out, bottom, 0);
  out.append(static_cast<std::size_t>(bestBy), '\n');
  out += "\x1b[r";  // the whole screen again; this also homes the cursor
  std::memmove(r.shown + static_cast<std::size_t>(top) * kPageColumns * 2,
               r.shown + static_cast<std::size_t>(top + bestBy) * kPageColumns * 2,
               static_cast<std::size_t>(bestLength) * kPageColumns * 2);
  for (int row = top + bestLength; row <= bottom; ++row) r.rowKnown[row] = false;
  r.atRow = r.atColumn = -1;
  return true;
}

void appendNotice(std::string& out, int columns, int rows) {
  const std::string notice = tooSmallNotice(columns, rows);
  std::string_view lines[2] = {notice, {}};
  int count = 1;
  if (static_cast<int>(notice.size()) > columns) {
    // Split after "; " so each half can be centred on a narrow terminal.
    const std::size_t cut = notice.find("; ");
    lines[0] = std::string_view(notice).substr(0, cut + 1);
    lines[1] = std::string_view(notice).substr(cut + 2);
    count = 2;
  }
  const int top = rows > count ? (rows - count) / 2 : 0;
  for (int i = 0; i < count; ++i) {
    const int width = static_cast<int>(lines[i].size());
    appendCup(out, top + i, width < columns ? (columns - width) / 2 : 0);
    out += lines[i];
  }
}

}  // namespace

ColourDepth colourDepthFromEnvironment() {
  const char* colourTerm = std::getenv("COLORTERM");
  if (colourTerm && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0))
    return ColourDepth::trueColour;
  const char* term = std::getenv("TERM");
  if (term && std::strstr(term, "256color")) return ColourDepth::palette256;
  return ColourDepth::ansi16;
}

bool cursorShapesFromEnvironment() {
  const char* term = std::getenv("TERM");
  return !(term && std::strncmp(term, "linux", 5) == 0);
}

CursorStyle cursorStyleOf(std::uint16_t shape) {
  const int start = (shape >> 8) & 0xFF;
  if (start & 0x20) return CursorStyle::hidden;
  const int top = start & 0x1F, bottom = shape & 0x1F;
  if (top > bottom) return CursorStyle::block;
  return bottom - top + 1 <= 2 ? CursorStyle::underline : CursorStyle::block;
}

std::uint32_t vgaColour(int colour) { return kVga[colour & 0x0F]; }

std::string tooSmallNotice(int hostColumns, int hostRows) {
  return "Telvor needs a terminal of at least 80 x 25; this one is " + std::to_string(hostColumns) + "x" +
         std::to_string(hostRows);
}

void rendererReset(Renderer& r, ColourDepth depth, bool cursorShapes) {
  r = Renderer{};
  r.depth = depth;
  r.cursorShapes = cursorShapes;
}

void rendererInvalidate(Renderer& r) {
  r.shownValid = false;
  r.tooSmall = false;
  r.atRow = r.atColumn = -1;
  r.sgr = -1;
  r.shownCursorRow = r.shownCursorColumn = -1;
  r.shownStyle = CursorStyle::unknown;
  r.hostVisible = -1;
}

bool renderFrame(Renderer& r, const FrameInput& f, int hostColumns, int hostRows, std::string& out) {
  const std::size_t start = out.size();
  if (hostColumns < kPageColumns || hostRows < kPageRows) {
    if (!r.tooSmall || r.noticeColumns != hostColumns || r.noticeRows != hostRows) {
      out += "\x1b[?25l\x1b[0m\x1b[2J";
      appendNotice(out, hostColumns, hostRows);
      r.tooSmall = true;
      r.noticeColumns = hostColumns;
      r.noticeRows = hostRows;
      r.shownValid = false;
      r.atRow = r.atColumn = -1;
      r.sgr = -1;
      r.hostVisible = 0;
    }
    out.append(static_cast<std::size_t>(f.bells > 0 ? f.bells : 0), '\a');
    return out.size() != start;
  }
  if (r.tooSmall) {
    r.tooSmall = false;
    r.shownValid = false;
  }

  const bool full = !r.shownValid;
  if (full) {
    out += "\x1b[0m\x1b[2J";
    r.sgr = -1;
    r.atRow = r.atColumn = -1;
    for (bool& known : r.rowKnown) known = false;
  } else {
    int changedRows = 0;
    for (int row = 0; row < kPageRows; ++row)
      if (!r.rowKnown[row] || !rowsEqual(f.page, row, r.shown, row)) ++changedRows;
    if (changedRows >= 3) {
      const std::size_t before = out.size();
      if (r.hostVisible != 0) out += "\x1b[?25l";
      if (scrollLikeThePage(r, f.page, out)) r.hostVisible = 0;
      else out.resize(before);
    }
  }
  for (int i = 0; i < kCells; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * 2;
    const int row = i / kPageColumns;
    const bool known = r.rowKnown[row];
    // Most frames change a few rows; whole unchanged rows are passed at once.
    if (known && i % kPageColumns == 0 && std::memcmp(r.shown + at, f.page + at, kPageColumns * 2) == 0) {
      i += kPageColumns - 1;
      continue;
    }
    const std::uint8_t ch = f.page[at], attr = f.page[at + 1];
    if (known && r.shown[at] == ch && r.shown[at + 1] == attr) continue;
    if (r.hostVisible != 0) {
      out += "\x1b[?25l";  // no cursor flicker across the picture while it changes
      r.hostVisible = 0;
    }
    moveTo(r, f.page, i / kPageColumns, i % kPageColumns, out);
    if (attr != r.sgr) {
      appendSgr(out, r.depth, r.sgr, attr);
      r.sgr = attr;
    }
    out += cp437Utf8(ch);
    r.shown[at] = ch;
    r.shown[at + 1] = attr;
    // Autowrap is off, so writing column 80 leaves the cursor there; from
    // then on it is not known whether the next glyph would overwrite it.
    if (++r.atColumn >= kPageColumns) r.atRow = r.atColumn = -1;
  }
  r.shownValid = true;
  for (bool& known : r.rowKnown) known = true;

  const CursorStyle style = cursorStyleOf(f.cursorShape);
  if (style == CursorStyle::hidden) {
    if (r.hostVisible != 0) out += "\x1b[?25l";
    r.hostVisible = 0;
  } else {
    const int row = f.cursorRow, column = f.cursorColumn;
    if (r.atRow != row || r.atColumn != column) {
      appendCup(out, row, column);
      r.atRow = row;
      r.atColumn = column;
    }
    if (style != r.shownStyle && r.cursorShapes) {
      out += style == CursorStyle::block ? "\x1b[1 q" : "\x1b[3 q";  // blinking, as the PC's
      r.shownStyle = style;
    }
    if (r.hostVisible != 1) out += "\x1b[?25h";
    r.hostVisible = 1;
  }
  r.shownCursorRow = f.cursorRow;
  r.shownCursorColumn = f.cursorColumn;
  out.append(static_cast<std::size_t>(f.bells > 0 ? f.bells : 0), '\a');
  return out.size() != start;
}

}  // namespace platform
