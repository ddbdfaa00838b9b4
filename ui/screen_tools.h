#pragma once
// The tools that work on whatever is on the screen, each run by a key bound
// to its "@" name: screen dump, ASCII chart, text grab and stamp; and the
// display of 4000-byte screen files such as the help screen.
#include <cstdint>
#include <string_view>

#include "ground/pstring.h"

// Ten grabbed texts, slots 1..10; slot 0 stays empty. grabSlot is the slot
// of the latest grab, 0 before the first. The layout (11 x 81 bytes) is the
// one the saved session block keeps them in.
constexpr int kGrabSlots = 10;
extern PString<80> grabRing[kGrabSlots + 1];
extern std::uint8_t grabSlot;

// True when the macro text of the extended key is exactly functionName.
bool keyBoundTo(std::uint8_t key, std::string_view functionName);

void screenDump(std::uint8_t key);                       // "@SCREENDUMP"
bool asciiChart(std::uint8_t key, std::uint8_t& chosen);  // "@ASCIICHART"
void grabText(std::uint8_t key);                         // "@GRABTEXT"
// "@STAMPTEXT": the latest grab overwrites text from position (1-based) up
// to length, as far as the grab reaches. True when the key is bound to it.
bool stampText(PString<255>& text, std::uint8_t key, int position, int length);

void showScreenFile(std::string_view name, bool wait);
// Waits for a key or 61 changes of the clock's seconds; an extended key is
// offered to the grab and the dump.
void waitKeyOrMinute();

// The grab ring empty.
void resetScreenTools();
