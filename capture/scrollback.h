#pragma once
// The scroll-back store: finished screen lines kept in TELVOR.SCL, a ring of
// 160-byte records, and the viewer over it.
#include <cstdint>

// TELVOR.SCL opened with 160-byte records, created when missing; returns
// the DOS error number (0 for success).
std::uint16_t openScrollbackFile();
std::uint16_t closeScrollbackFile();
// Writes slots 1 to count of scrollLineBuffer to the ring; the caller sets
// scrollLineCount to 0 afterwards.
void flushScrollLines(std::uint16_t count);
void prepareScrollbackFile();
void showScrollback();
