#pragma once
// The ASCII upload (entry 8): a text file sent line by line, as if typed,
// at a pace the host's line editor can follow. What the host sends
// meanwhile is shown as always.
#include <cstdint>

// How the next line waits for the host.
enum AsciiPace : std::uint8_t {
  asciiPaceNone = 0,    // at once
  asciiPaceDelay = 1,   // asciiLineDelayMs after each line
  asciiPaceEcho = 2,    // until the host echoes the line's end (CR or LF)
  asciiPacePrompt = 3,  // until the host sends asciiPromptChar
};

extern std::uint8_t asciiPace;
extern std::uint16_t asciiLineDelayMs;
extern std::uint8_t asciiPromptChar;
// The longest wait for an echo or a prompt; the next line goes then anyway.
extern std::uint16_t asciiWaitMs;
// Each line ends in CR alone (on) or in CR LF (off).
extern bool asciiStripLf;

void resetAsciiUploadSettings();
