#pragma once
// Text grabbed off the screen into a ring of ten, and stamped back into a
// field being edited.
#include <cstdint>

#include "ground/pstring.h"

// Ten grabbed texts, slots 1..10; slot 0 stays empty. grabSlot is the slot
// of the latest grab, 0 before the first. The layout (11 x 81 bytes) is the
// one the saved session block keeps them in.
constexpr int kGrabSlots = 10;
extern PString<80> grabRing[kGrabSlots + 1];
extern std::uint8_t grabSlot;

void grabText(std::uint8_t key);  // "@GRABTEXT"
// "@STAMPTEXT": the latest grab overwrites text from position (1-based) up
// to length, as far as the grab reaches. True when the key is bound to it.
bool stampText(PString<255>& text, std::uint8_t key, int position, int length);

void resetGrabRing();
