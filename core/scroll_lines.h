#pragma once
// The finished-line buffer between the screen and the scroll-back file:
// rows gathered in scrollLineBuffer and handed on 50 at a time.
#include <cstdint>

constexpr int kScrollFlushLines = 50;

void allocateScrollLineBuffer();
void releaseScrollLineBuffer();

// Copies screen row (1..25), 80 cells, into the next slot. At the 50th line
// the lines go to the scroll-back file and the count starts again; with
// holdSender the remote sender is held with RTS during the write.
void storeScrollLine(int row, bool holdSender);
