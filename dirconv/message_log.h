#pragma once
// The converter's message log: a scrolling teletype log in the message
// frame (columns 45..79, rows 2..18), light cyan for progress and light red
// for failures, starting at row messageLine.
#include <string_view>

constexpr int kLogLeft = 45, kLogTop = 2, kLogRight = 79, kLogBottom = 18;

// Writes the text from column 1 of row messageLine and ends the line; long
// texts wrap inside the window and the window scrolls when its last row is
// passed. messageLine becomes the row the cursor then stands on; the console
// writer's window is the whole screen again afterwards.
void logMessage(std::string_view text, bool ok);

// Blanks the message window for a fresh log (the frame stays).
void clearMessageLog();
