#pragma once
// Framed boxes in five border styles (one of which cycles its colours),
// vertical separator lines and the timed two-line message box.
#include <cstdint>
#include <string_view>

enum FrameStyle : std::uint8_t {
  frameSingle = 1,
  frameDoubleHorizontal = 2,
  frameDoubleVertical = 3,
  frameDouble = 4,
  frameBlank = 5,  // clears a rectangle
};

// Milliseconds a message box stays on screen.
extern std::uint16_t messageDelay;

// The border and a cleared interior in attr. Attribute 0 colours the border
// with the cycling blues and leaves the interior black on black.
void drawFrame(std::uint8_t attr, int left, int top, int right, int bottom, std::uint8_t style);
void verticalLine(std::uint8_t attr, int column, int firstRow, int lastRow, char character);

// The most characters of a message line the box shows: its inside,
// columns 24 to 56.
constexpr int kMessageLineWidth = 33;

// Shows two lines, each centred and cut to kMessageLineWidth so that no
// character reaches the frame, for messageDelay ms, then puts rows 1-13
// back. Never reads a key.
void messageBox(std::string_view line1, std::string_view line2);
// The same box for as long as something lasts: what it covers is kept in
// `covered` until closeMessageBox puts it back.
struct MessageBoxCover {
  std::uint8_t cells[13 * 80 * 2];
};
void openMessageBox(std::string_view line1, std::string_view line2, MessageBoxCover& covered);
void closeMessageBox(const MessageBoxCover& covered);
// The one message of a function whose part is not built yet: the function's
// name, then "not available yet in this version".
void notAvailableYet(std::string_view function);

// messageDelay at its default.
void resetFrameSettings();
