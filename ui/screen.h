#pragma once
// Screen primitives: direct writes into the text page at absolute 1-based
// positions, attribute rules, the hardware cursor, the key reader with its
// on-screen clock, and small text helpers. None of them moves the console
// writer's cursor unless it says so.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ground/pstring.h"

// --- Display settings (set once at start-up) ----------------------------------
extern std::uint16_t videoSegment;   // B800h colour, B000h monochrome
extern bool colourDisplay;
extern std::uint8_t retraceWait;     // no CGA snow here: always treated as 0
extern std::uint8_t clockShown;      // the key reader's clock shows only when 1
extern std::uint8_t clockRow, clockColumn, clockAttr;

constexpr std::size_t kScreenImageBytes = 4000;
struct ScreenImage {
  std::uint8_t bytes[kScreenImageBytes];
};
extern ScreenImage screenSaveBuffer;

// Byte offset of a cell in the page.
constexpr std::size_t cellOffset(int row, int column) {
  return static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2);
}

std::uint8_t makeAttr(std::uint8_t fore, std::uint8_t back);
std::uint8_t makeBarAttr(std::uint8_t fore, std::uint8_t back);

void writeAt(std::string_view text, int row, int column, std::uint8_t attr);        // cut to 80
void writeStringAt(std::string_view text, int row, int column, std::uint8_t attr);  // whole text
void writeCharsAt(std::string_view text, int row, int column);                      // cut to 80
void fillAttr(std::uint16_t count, int row, int column, std::uint8_t attr);
void readScreenCells(std::size_t offset, std::uint8_t* into, std::uint16_t count);
void writeScreenCells(const std::uint8_t* from, std::size_t offset, std::uint16_t count);
void saveOrRestoreScreen(ScreenImage& image, bool save);

void showCursor(bool visible);
void setTextColours(std::uint8_t fore, std::uint8_t back);
void setReverseColours(std::uint8_t fore, std::uint8_t back);
void restoreTerminalColours();

std::uint8_t readKeyWithClock();
bool shiftKeysDown(std::uint8_t mask);
void writeColoured(int column, int row, std::string_view text);

PString<25> intToText(std::int32_t value);
PString<255> repeatChar(char c, std::int16_t count);
PString<255> spaces(std::int16_t count);
PString<255> upperText(std::string_view text);
bool fileExists(std::string_view name);

// Display settings at their defaults: colour, no clock.
void resetDisplaySettings();
