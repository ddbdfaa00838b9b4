#pragma once
// The line-match buffer: the last 60 bytes received on the current line,
// which remote triggers, the line watch, auto-start texts, auto-logon
// prompts and scripts are looked for in.
#include <cstdint>
#include <string_view>

#include "ground/session.h"

// Inline: the receive branch stores nearly every byte of a stream here.
inline void storeLineMatchByte(std::uint8_t byte) {
  if (lineMatchPos >= kLineMatchSize) {
    lineMatchPos = 0;
    lineMatchWrapped = true;
  }
  lineMatchBuffer[lineMatchPos++] = byte;
}

void resetLineMatch();
// True when text occurs as one run of the held bytes, newest placements
// first; case matters. An empty text is never found.
bool lineContains(std::string_view text);
