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

// A question answered in the log: the two items are logged as lines and the
// menu's bar runs over them, starting on the first (the answer that changes
// nothing), until N, Y, Esc or Enter. Yes is Y, or Enter on the second item.
// The items' lines are blanked again and the next message goes where the
// first one stood.
bool askInLog(std::string_view noItem, std::string_view yesItem);

// Blanks the message window for a fresh log (the frame stays).
void clearMessageLog();
