#pragma once
// The scroll-back viewer ("@SCROLLBACK"): the ring a screen at a time,
// oldest line first and numbered 1, paged with the cursor keys, in the
// line buffer's 75 slots; and what the text search (overlay entry 16) uses
// of it. The viewer calls the search through the overlay door: on the key
// bound to "@TEXTSEARCH" with 0 (ask for a text), on "n" with 1 (the last
// text again).
#include <cstdint>

void scrollbackViewer();

// For the text search while the viewer runs; without it they do nothing
// and the counts are 0.
bool scrollbackViewerOpen();
// The lines the ring holds, numbered 1 (the oldest) to this.
std::int32_t viewerLineCount();
// The number of the line on screen row 1, and how many rows show lines.
std::int32_t viewerTopLine();
std::int32_t viewerRowsShown();
// count lines from `line` on, 160 bytes each, as the file has them (going
// on at line 1 after the newest).
void readViewerLines(std::int32_t line, std::int32_t count, std::uint8_t* into);
// Moves the window so that the line shows: where it is, when it is on the
// screen already; else at the top as far as the newest line lets it,
// loading the block that holds it. The window is drawn afresh from the
// file, without the marks of an earlier search.
void viewerShowLine(std::int32_t line);
