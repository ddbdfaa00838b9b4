/*
 * Rows are copied as raw screen cells into one heap buffer, where scrollLineCount is the next free
 * slot; without the buffer, storing does nothing.
 */
#include "core/scroll_lines.h"

#include "core/later_parts.h"
#include "core/session.h"
#include "serial/driver.h"
#include "ui/screen.h"

void allocateScrollLineBuffer() {
  if (!scrollLineBuffer) scrollLineBuffer = new std::uint8_t[kScrollLineBytes]();
}

void releaseScrollLineBuffer() {
  delete[] scrollLineBuffer;
  scrollLineBuffer = nullptr;
}

void storeScrollLine(int row, bool holdSender) {
  if (!scrollLineBuffer || row < 1 || row > 25) return;
  // A row takes 160 bytes, so with three lines stored the next starts at offset 480.
  readScreenCells(cellOffset(row, 1), scrollLineBuffer + scrollLineCount * 160u, 80);
  ++scrollLineCount;
  if (scrollLineCount < kScrollFlushLines) return;
  if (holdSender) setRts(false);
  flushScrollLines(kScrollFlushLines);
  if (holdSender) setRts(true);
  scrollLineCount = 0;
}
