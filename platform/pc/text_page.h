#pragma once
// The PC's colour text page: 80 x 25 cells of (character, attribute), the
// hardware cursor and the video mode. Everything on screen lives here and
// nowhere else; the renderer shows this page in the host terminal.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

constexpr int kPageColumns = 80;
constexpr int kPageRows = 25;
constexpr std::size_t kPageBytes = 4000;

// The 4000 bytes of video memory at B800h:0000 (or B000h on monochrome).
extern std::uint8_t textPage[kPageBytes];

// Stores one byte of the page; offsets past the page are dropped, never
// stored anywhere else.
inline void pokePage(std::size_t offset, std::uint8_t value) {
  if (offset < kPageBytes) textPage[offset] = value;
}
inline std::uint8_t peekPage(std::size_t offset) {
  return offset < kPageBytes ? textPage[offset] : 0;
}

// Block forms of the two above, for the writers that move whole rows: the
// same bytes stored, byte for byte, as a loop of peeks and pokes would
// store, in one copy or fill where the range lies inside the page.
// Copies count bytes from one place of the page to another (the ranges may
// overlap); bytes read from past the page are 0.
void copyPageBytes(std::size_t to, std::size_t from, std::size_t count);
// count cells of (character, attribute) from the byte offset on; an offset
// past the page fills nothing.
void fillPageCells(std::size_t offset, std::size_t count, std::uint8_t character, std::uint8_t attribute);

// Hardware cursor, 0-based row and column as the BIOS keeps them. Kept in
// the open for the console writer, which reads it for every character;
// set it only through setCursorPosition, which keeps it on the page.
struct CursorPlace {
  int row = 0, column = 0;
};
extern CursorPlace cursorPlace;
inline void setCursorPosition(int row, int column) {
  cursorPlace.row = std::clamp(row, 0, kPageRows - 1);
  cursorPlace.column = std::clamp(column, 0, kPageColumns - 1);
}
inline int cursorRow() { return cursorPlace.row; }
inline int cursorColumn() { return cursorPlace.column; }

// Cursor shape as the BIOS word at 0040h:0060h: start scan line in the high
// byte, end scan line in the low byte. Bit 5 of the start line hides it.
constexpr std::uint16_t kDefaultCursorShape = 0x0607;
void setCursorShape(std::uint16_t shape);
std::uint16_t cursorShape();
inline bool cursorHidden() { return (cursorShape() >> 8) & 0x20; }

enum class VideoMode : std::uint8_t { colour = 3, monochrome = 7 };
void setVideoMode(VideoMode mode);
VideoMode videoMode();

// Blank page (spaces in 07h), cursor home with the default shape, colour mode.
void resetTextPage();

}  // namespace platform
