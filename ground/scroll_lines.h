#pragma once
// The finished-line buffer between the screen and the scroll-back file:
// rows gathered in scrollLineBuffer, handed on by the main loop 50 at a time.
#include <cstdint>

constexpr int kScrollFlushLines = 50;

void allocateScrollLineBuffer();
void releaseScrollLineBuffer();

// Copies screen row (1..25), 80 cells, into the next slot. True when the
// buffer now holds kScrollFlushLines lines, which the caller writes to the
// scroll-back file before the next line comes. Nothing is stored while the
// buffer is released or for a row off the page.
bool storeScrollLine(int row);
