/*
 * Searches the ring of recent line bytes without unrolling it, and empties that ring by resetting
 * position and wrap flag alone.
 */
#include "ground/line_match.h"

#include "ground/session.h"

void resetLineMatch() {
  lineMatchPos = 0;
  lineMatchWrapped = false;
}

bool lineContains(std::string_view text) {
  const int length = static_cast<int>(text.size());
  const int p = lineMatchPos;
  if (length == 0 || length > static_cast<int>(kLineMatchSize)) return false;
  if (length > p && !lineMatchWrapped) return false;
  // Start positions on a virtual line where v > 60 stands for v - 60.
  const int highest = lineMatchWrapped ? p + 61 - length : p - length + 1;
  const int lowest = lineMatchWrapped ? p + 1 : 1;
  for (int s = highest; s >= lowest; --s) {
    int i = 0;
    for (; i < length; ++i) {
      int v = s + i;
      if (v > static_cast<int>(kLineMatchSize)) v -= kLineMatchSize;
      if (lineMatchBuffer[v - 1] != static_cast<std::uint8_t>(text[i])) break;
    }
    if (i == length) return true;
  }
  return false;
}
