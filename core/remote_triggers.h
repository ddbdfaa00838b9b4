#pragma once
// What the host can make the terminal do from the line-match buffer: the
// marker, "#SYSTEM" and "#TELVOR" triggers, and the checks at each line end
// (the line watch, the transfers' auto-start).
#include <cstdint>

// The 8-byte marker sequence and the answer byte to "#TELVOR".
extern const char kMarkerSequence[9];
constexpr std::uint8_t kTelvorAnswer = 6;  // ACK

// Byte 173 was stored: the marker, "#SYSTEM" and "#TELVOR" are tried in
// that order. A match hands receivedByte on as 0.
void tryRemoteTriggers();
// CR was stored: the line watch and the auto-start table, then the reset.
void lineEndChecks();
