/*
 * Holds the state the byte parsers, music reader and note player share, so a sequence or a note
 * can carry on from one call to the next. Of the three resets, one clears the whole set, while the
 * other two leave queued notes playing. Tab stops are derived from the setup record, and a small
 * generator gives a repeatable sequence for a given seed.
 */
#include "emul/state.h"

#include <cstring>

#include "ground/session.h"

std::uint8_t emulationState;
bool sequenceCollecting;
std::uint8_t finishedLineRow;
bool tabStops[kTabColumns + 1];
// The AVATAR parser also keeps argument bytes here, so ^V^H or ^Y overwrites a position saved by
// CSI s.
std::uint8_t savedCursorX, savedCursorY;
bool wrapPending, savedWrapPending;
std::uint8_t scrollTop = 1, scrollBottom = 24;
bool scrollRegionSet;

std::uint8_t seqParamCount;
PString<3> seqParams[kSeqParams];
bool seqParamsDropped;
// Kept apart from bold and blink so that SGR 1 and 31 combine in either order: 4 + 8 = 12.
std::uint8_t sgrForeground = 7;
bool sgrBold, sgrBlink;
std::uint8_t g0Set, g1Set;
bool shiftOut, keypadNumeric, musicCollecting;
PString<kMusicTextCapacity> musicText;
std::uint8_t musicLength;

bool avatarArgsPending;
std::uint8_t avatarArgsLeft;

std::int16_t musicOctave = 3, octaveShift = 0, defaultLength = 4, musicTempo = 120;
std::uint8_t musicStyle = 7;
std::uint16_t noteTable[kNoteTableSize + 1];
NoteQueue noteQueue;
bool noteSounding;
std::uint16_t noteStart, restStart, noteTicks, restTicks;

namespace {
std::uint32_t randomState = 0;
}

void resetEmulationState() {
  emulationState = 0;
  termForeground = 7;
  termBackground = 0;
  sequenceCollecting = false;
  finishedLineRow = 0;
  std::memset(tabStops, 0, sizeof tabStops);
  savedCursorX = savedCursorY = 0;
  wrapPending = savedWrapPending = false;
  scrollTop = 1;
  scrollBottom = 24;
  scrollRegionSet = false;

  seqParamCount = 0;
  for (auto& p : seqParams) p.clear();
  seqParamsDropped = false;
  sgrForeground = 7;
  sgrBold = sgrBlink = false;
  g0Set = g1Set = charsetAscii;
  shiftOut = keypadNumeric = musicCollecting = false;
  musicText.clear();
  musicLength = 0;

  avatarArgsPending = false;
  avatarArgsLeft = 0;

  musicOctave = 3;
  octaveShift = 0;
  defaultLength = 4;
  musicTempo = 120;
  musicStyle = 7;
  // With every frequency 0, notes play as silence until buildNoteTable fills the table again.
  std::memset(noteTable, 0, sizeof noteTable);
  noteQueue.head = noteQueue.count = 0;
  noteSounding = false;
  noteStart = restStart = noteTicks = restTicks = 0;
  randomState = 0;
}

void resetEmulationForSession() {
  seqParamCount = 0;
  sgrBlink = false;
  musicCollecting = false;
  sequenceCollecting = false;
  shiftOut = false;
  g0Set = g1Set = charsetAscii;
  emulationState = 0;
  wrapPending = savedWrapPending = false;
  scrollRegionSet = false;
  scrollTop = 1;
  scrollBottom = 24;
}

void resetEmulationForConnection() {
  sgrBlink = false;
  g0Set = g1Set = charsetAscii;
  shiftOut = false;
  buildTabStops();
  wrapPending = savedWrapPending = false;
  scrollTop = 1;
  scrollBottom = terminalRows;
  scrollRegionSet = false;
  termForeground = 7;
  termBackground = 0;
}

// Interval 8 sets columns 9, 17, 25 and so on; interval 0 leaves column 1 as the only stop.
void buildTabStops() {
  std::memset(tabStops, 0, sizeof tabStops);
  const std::uint8_t n = setupRecord.tabInterval;
  if (n == 0) {
    tabStops[1] = true;
    return;
  }
  // An interval of 255 wraps the 8-bit column to 0, which is no column.
  for (std::uint8_t column = static_cast<std::uint8_t>(n + 1); column >= 1 && column <= kTabColumns;
       column = static_cast<std::uint8_t>(column + n))
    tabStops[column] = true;
}

void seedRandom(std::uint32_t seed) { randomState = seed; }

std::uint16_t randomBelow(std::uint16_t n) {
  randomState = randomState * 134775813u + 1u;
  // Scaling by n / 2^32 keeps the result below n (0 for n = 0); the product needs 64 bits. After
  // seed 0, n = 100 gives 0, then 3.
  return static_cast<std::uint16_t>((static_cast<std::uint64_t>(randomState) * n) >> 32);
}
