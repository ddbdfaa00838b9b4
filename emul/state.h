#pragma once
// The emulations' state, all of it in one place: the state the emulations
// share with the rest of the terminal (the capture filter, the main loop's
// scroll-back hand-off, the connection set-up), the escape-sequence parser,
// the AVATAR command collector and the music player. Plain globals that live
// for the whole run; nothing here is saved.
#include <cstddef>
#include <cstdint>

#include "ground/pstring.h"

// --- Shared with the session core ----------------------------------------------
// The last byte emulateAnsi/emulateVt100 handled (27 right after ESC); the
// AVATAR emulation keeps its command state here.
extern std::uint8_t emulationState;
// An escape sequence or AVATAR command is being collected; the capture
// filter reads it together with emulationState.
extern bool sequenceCollecting;
// Screen row (1-based) the main loop copies into the scroll-back after the
// current byte; 0 when none. Only the VT100 emulation sets it.
extern std::uint8_t finishedLineRow;
// Tab stops by column: tabStops[1] .. tabStops[80]; index 0 is unused.
constexpr int kTabColumns = 80;
extern bool tabStops[kTabColumns + 1];
// A saved cursor position (ESC [ s, ESC 7); the AVATAR goto and repeat keep
// their argument bytes here too.
extern std::uint8_t savedCursorX, savedCursorY;
// The VT100 last column flag (DECAWM): a character shown in the window's
// last column leaves the cursor on it, and the wrap to column 1 of the next
// line waits for the next character shown. CR, LF, BS, HT, every cursor
// move and every erase clear it. Only the VT100 emulation sets it; for ANSI
// and AVATAR the console writer wraps at once, as BBS art is drawn for.
extern bool wrapPending;
// wrapPending as it was when the cursor position was last saved.
extern bool savedWrapPending;
// The VT100 scrolling region (DECSTBM), rows scrollTop..scrollBottom.
extern std::uint8_t scrollTop, scrollBottom;
extern bool scrollRegionSet;  // scrollBottom differs from terminalRows

// --- Escape-sequence parser -------------------------------------------------------
constexpr int kSeqParams = 6;
extern std::uint8_t seqParamCount;               // 0..6; 0: none seen
extern PString<3> seqParams[kSeqParams];         // parameter texts 1..6 at [0]..[5]
// More than six parameters arrived: the seventh and later are ignored, so
// the final byte acts on the first six.
extern bool seqParamsDropped;
extern std::uint8_t sgrForeground;               // 0..7
extern bool sgrBold, sgrBlink;
// Character sets designated as G0 and G1 (SCS): 0 ASCII, 1 United Kingdom,
// 2 DEC special graphics (line drawing).
enum CharacterSet : std::uint8_t { charsetAscii = 0, charsetUk = 1, charsetLineDrawing = 2 };
extern std::uint8_t g0Set, g1Set;
extern bool shiftOut;        // SO in force: G1 instead of G0
extern bool keypadNumeric;   // DECKPAM/DECKPNM; nothing else reads it
extern bool musicCollecting;
constexpr std::size_t kMusicTextCapacity = 250;
extern PString<kMusicTextCapacity> musicText;
extern std::uint8_t musicLength;

// --- AVATAR ----------------------------------------------------------------------------
extern bool avatarArgsPending;     // the next byte is an argument of emulationState's command
extern std::uint8_t avatarArgsLeft;  // ^V^H and ^Y: 2, then 1

// --- Music player ----------------------------------------------------------------------
extern std::int16_t musicOctave;    // 0..7
extern std::int16_t octaveShift;    // added to the octave given with "O"
extern std::int16_t defaultLength;  // 1 whole, 2 half, 4 quarter, ... 64
extern std::int16_t musicTempo;     // quarter notes a minute, 32..255
extern std::uint8_t musicStyle;     // eighths of a note that sound: 6, 7 or 8

// Frequencies in Hz, 1-based: noteTable[1] .. noteTable[120]; [0] unused.
constexpr int kNoteTableSize = 120;
extern std::uint16_t noteTable[kNoteTableSize + 1];

struct NoteEntry {
  std::uint16_t frequency;  // Hz, 0 = silence
  std::uint16_t soundMs;
  std::uint16_t restMs;
};
// The queue of notes to play, first in first out. Its storage is a fixed
// budget: a host that sends tunes faster than they play cannot make it grow
// without bound; a note that finds it full is dropped.
constexpr std::size_t kNoteBudget = 4096;
struct NoteQueue {
  NoteEntry entries[kNoteBudget];
  std::size_t head;   // index of the first entry
  std::size_t count;  // entries queued
};
extern NoteQueue noteQueue;

extern bool noteSounding;
extern std::uint16_t noteStart, restStart;  // tick counts
extern std::uint16_t noteTicks, restTicks;

// --- Resets ----------------------------------------------------------------------------------
// Every field above to its value before initEmulation: what tests start from.
void resetEmulationState();
// What resetSession clears at start-up: the parameter count, G0/G1, SO, the
// music collector, the sequence flag, emulationState, SGR blink, the last
// column flag, and the scrolling region back to rows 1..24.
void resetEmulationForSession();
// What a new connection resets: SGR blink, G0/G1 and SO, the tab stops, the
// last column flag, the scrolling region to rows 1..terminalRows and the
// colours to 7 on 0.
void resetEmulationForConnection();

// Tab stops every SetupRecord.tabInterval columns: at n+1, 2n+1, ... up to 80
// (the running column is 8-bit, as the record's byte is); n = 0 leaves only
// column 1.
void buildTabStops();

// The pseudo-random numbers of the visible bell: a linear congruential
// generator (multiplier 134775813, increment 1) that resetSession seeds
// from the time of day; tests seed it with a fixed value.
void seedRandom(std::uint32_t seed);
// A number 0 .. n-1 (0 for n = 0).
std::uint16_t randomBelow(std::uint16_t n);
