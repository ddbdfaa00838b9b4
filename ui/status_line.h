#pragma once
// Row 25 of the terminal screen: the online, manual-connection and idle
// layouts, drawn from the session state on every call.
#include <cstdint>
#include <string_view>

#include "ground/pstring.h"
#include "ui/version.h"  // kVersionText, which the layouts show

// The console cursor as the last status-line redraw (or a menu) saved it.
extern std::uint8_t savedCursorColumn, savedCursorRow;


// Redraws the status line for the current session; whether a carrier is up
// decides between the manual-connection and the idle layout when no dialled
// connection is on. Puts the terminal's window, cursor and colours back
// even when the status line is off.
void drawStatusLine(bool carrier);
// drawStatusLine with the serial driver's carrier detect (terminal only).
void refreshStatusLine();

// The indicator letters A, B, E, D from the given column on row 25.
void showIndicators(int startColumn);
// "115K", "57.6", ..., "300 " for the standard speeds; other values as
// decimal text.
PString<25> baudText(std::uint32_t speed);
// Speed, parity, data bits and stop bits, e.g. "2400N81".
PString<25> lineSettingsText();
// Turns a stored text into plain text and back (the steps are their own
// inverse).
PString<80> unscramble(std::string_view text);
