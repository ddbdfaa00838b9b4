#pragma once
// The line-match buffer: the last 60 bytes received on the current line,
// which remote triggers, the line watch, auto-start texts, auto-logon
// prompts and scripts are looked for in.
#include <cstdint>
#include <string_view>

void storeLineMatchByte(std::uint8_t byte);
void resetLineMatch();
// True when text occurs as one run of the held bytes, newest placements
// first; case matters. An empty text is never found.
bool lineContains(std::string_view text);

// The 8-byte marker sequence and the answer byte to "#TELVOR".
extern const char kMarkerSequence[9];
constexpr std::uint8_t kTelvorAnswer = 6;  // ACK

// Byte 173 was stored: the marker, "#SYSTEM" and "#TELVOR" are tried in
// that order. A match hands receivedByte on as 0.
void tryRemoteTriggers();
// CR was stored: the line watch and the auto-start table, then the reset.
void lineEndChecks();
