#pragma once
// The console writer: teletype output into a window of the text page, with a
// current attribute, wrap and scroll inside the window, and BEL, BS, CR, LF.
// Its cursor is the hardware cursor of the text page.
#include <cstdint>
#include <string_view>

namespace platform {

struct ConsoleWindow {
  int left = 1, top = 1, right = 80, bottom = 25;  // absolute, 1-based, inclusive
};

// Sets the window (absolute, 1-based); an invalid rectangle is ignored. The
// cursor moves to the window's top-left corner.
void consoleSetWindow(int left, int top, int right, int bottom);
ConsoleWindow consoleWindow();

void consoleSetAttr(std::uint8_t attr);
std::uint8_t consoleAttr();

// Cursor relative to the window, 1-based. A position outside the window is
// ignored: the cursor stays where it was.
void consoleGotoXY(int column, int row);
int consoleWhereX();
int consoleWhereY();

void consoleWrite(std::uint8_t byte);
void consoleWrite(std::string_view text);

// Blanks in the current attribute over the whole window; cursor to (1, 1).
void consoleClearWindow();
// Blanks from the cursor to the window's right edge; the cursor stays.
void consoleClearToEndOfLine();

// What byte 7 does; by default it rings the host terminal's bell.
using BellHandler = void (*)();
void consoleSetBellHandler(BellHandler handler);

// Full window, attribute 07h, cursor at (1, 1); the bell rings the host bell.
void resetConsole();

}  // namespace platform
