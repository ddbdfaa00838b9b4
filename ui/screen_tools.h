#pragma once
// The tools that work on whatever is on the screen, each run by a key bound
// to its "@" name: screen dump, ASCII chart, text grab and stamp (text_grab.h);
// and the display of 4000-byte screen files such as the help screen.
#include <cstdint>
#include <string_view>

#include "ground/pstring.h"
#include "ui/text_grab.h"

void screenDump(std::uint8_t key);                       // "@SCREENDUMP"
bool asciiChart(std::uint8_t key, std::uint8_t& chosen);  // "@ASCIICHART"

void showScreenFile(std::string_view name, bool wait);
// Waits for a key or 61 changes of the clock's seconds; an extended key is
// offered to the grab and the dump.
void waitKeyOrMinute();

// The grab ring empty.
void resetScreenTools();
