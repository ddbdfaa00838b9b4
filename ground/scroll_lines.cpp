/*
 * Gathers finished screen rows, 160 bytes each, in a heap buffer that can be released and
 * allocated again.
 */
#include "ground/scroll_lines.h"

#include <cstring>

#include "ground/session.h"
#include "platform/pc/text_page.h"

void allocateScrollLineBuffer() {
  if (!scrollLineBuffer) scrollLineBuffer = new std::uint8_t[kScrollLineBytes]();
}

void releaseScrollLineBuffer() {
  delete[] scrollLineBuffer;
  scrollLineBuffer = nullptr;
}

bool storeScrollLine(int row) {
  if (!scrollLineBuffer || row < 1 || row > 25) return false;
  std::uint8_t* slot = scrollLineBuffer + scrollLineCount * 160u;
  std::memcpy(slot, platform::textPage + static_cast<std::size_t>(row - 1) * 160u, 160);
  // Never lowered here: the caller must bring the count down after writing, as it picks the next
  // slot.
  ++scrollLineCount;
  return scrollLineCount >= kScrollFlushLines;
}
