#pragma once
// ANSI music: texts collected from CSI M ... SO become notes in a queue that
// musicTick plays on the speaker as time passes. State: emul/state.h.
#include <cstdint>
#include <string_view>

// The note frequencies and the music state's start values (octave 3,
// length 4, tempo 120, normal style).
void buildNoteTable();
// Turns a music text into queued notes and returns at once.
void playMusicText(std::string_view text);
// Appends a note (frequency 0: a pause); dropped when the budget is used up.
bool queueNote(std::uint16_t frequency, std::uint16_t soundMs, std::uint16_t restMs);
// One step of the player: at most one speaker change, no allocation. Called
// on every main-loop pass that finds nothing received.
void musicTick();
// The player's 16-bit tick count, at the BIOS timer's rate (about 18.2 a
// second); differences are taken modulo 65536.
std::uint16_t musicTicks();
// Milliseconds to ticks, rounded, at 1000/18 ms a tick: a little longer
// than the timer's real tick, so notes sound about 1% shorter than written.
std::uint16_t msToTicks(std::uint16_t ms);
