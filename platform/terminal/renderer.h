#pragma once
// Draws the text page in a host terminal as ECMA-48 output: code page 437
// glyphs as UTF-8, attributes as SGR colours and blink, the hardware cursor
// at its place and in its shape (DECSCUSR). It keeps a shadow of what the
// host shows, so a frame sends only the cells that changed.
//
// This part only produces bytes; host_terminal.h owns the real terminal,
// its mode and the frame rate.
#include <cstdint>
#include <string>

#include "platform/pc/text_page.h"

namespace platform {

// How colours are written. 24-bit gives the exact VGA palette; 256 colours
// use the nearest entry of the xterm 6x6x6 cube and grey ramp (never the
// first 16, which the user's theme may have changed); 16 colours map each
// PC colour to the ANSI colour of the same name (bright ones as 90-97).
enum class ColourDepth : std::uint8_t { ansi16, palette256, trueColour };

// From COLORTERM ("truecolor", "24bit") and TERM ("...256color...").
ColourDepth colourDepthFromEnvironment();
// False for the Linux console (TERM "linux..."), which takes no DECSCUSR.
bool cursorShapesFromEnvironment();

// What a frame shows: the page, the cursor and the bells to ring.
struct FrameInput {
  const std::uint8_t* page = nullptr;  // kPageBytes
  int cursorRow = 0, cursorColumn = 0;  // 0-based
  std::uint16_t cursorShape = kDefaultCursorShape;
  int bells = 0;
};

enum class CursorStyle : std::int8_t { unknown = -1, hidden, underline, block };
// Bit 5 of the start line hides the cursor; a shape of at most two scan
// lines (the normal 6-7 on CGA, 13-14 on VGA) is an underline, anything
// taller, or a start below the end, a block.
CursorStyle cursorStyleOf(std::uint16_t shape);

struct Renderer {
  ColourDepth depth = ColourDepth::trueColour;
  bool cursorShapes = true;             // DECSCUSR understood (not by the Linux console)
  std::uint8_t shown[kPageBytes] = {};  // what the host shows, in page layout
  bool shownValid = false;              // false: the next frame draws everything
  bool rowKnown[kPageRows] = {};        // false: that row is drawn in full (scrolled in)
  bool tooSmall = false;                // the "needs a terminal" notice is up
  int noticeColumns = 0, noticeRows = 0;
  int atRow = -1, atColumn = -1;        // the host cursor, -1 when not known
  int sgr = -1;                         // attribute the host draws in, -1 unknown
  int shownCursorRow = -1, shownCursorColumn = -1;
  CursorStyle shownStyle = CursorStyle::unknown;  // the DECSCUSR last sent
  int hostVisible = -1;                            // host cursor shown: 1, 0, -1 unknown
};

void rendererReset(Renderer& r, ColourDepth depth, bool cursorShapes = true);
// Forgets what the host shows: the next frame clears and draws everything
// (after a resize, or when the terminal is taken back from a child).
void rendererInvalidate(Renderer& r);

// Appends the bytes that bring a host terminal of the given size from
// what it shows to the frame. A terminal smaller than 80 x 25 gets a
// centred notice instead. Returns true when anything was appended.
bool renderFrame(Renderer& r, const FrameInput& frame, int hostColumns, int hostRows, std::string& out);

// The notice for a terminal that is too small.
std::string tooSmallNotice(int hostColumns, int hostRows);

// The VGA palette, 0x00RRGGBB by PC colour number.
std::uint32_t vgaColour(int colour);

}  // namespace platform
