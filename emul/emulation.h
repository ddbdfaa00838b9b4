#pragma once
// The terminal emulations: every received byte goes through one of them
// (chosen by terminalOptions.terminalKind) or straight to the console writer.
// State: emul/state.h. Music: emul/music.h.
#include <cstdint>

// --- Entry points, one byte in -------------------------------------------------
void emulateAnsi(std::uint8_t b);    // ANSI (ECMA-48 subset) with ANSI music
void emulateVt100(std::uint8_t b);   // DEC VT100 subset
void emulateAvatar(std::uint8_t b);  // AVATAR level 0, everything else to emulateAnsi
// Pass-through display: the byte goes to the console writer unchanged.
void emulateNone(std::uint8_t b);
// The emulation terminalKind selects (0 ANSI, 1 VT100, 2 AVATAR, other none).
void emulateByte(std::uint8_t kind, std::uint8_t b);

// Once at program start, after the serial driver is up: no command or
// sequence in progress, the note queue empty and the speaker silent.
void initEmulation();

// --- Shared operations --------------------------------------------------------------
void ringBell();       // BEL: the speaker, or a visible bell when audibleBell is off
void nextTab();        // HT: to the next tab stop, never past column 80
void clearTerminal();  // FF in ANSI: clear in 07h, keep the terminal colours
// BS as the emulations show it: erasing when destructiveBackspace is on.
void backspaceOnScreen();

// --- Escape sequences ---------------------------------------------------------------
// The introducer has been seen: collecting starts with no parameters.
void startSequence();
// Ends the sequence being collected (and any music text in it).
void endSequence();
// How cursor up, down, forward and back (CUU, CUD, CUF, CUB) take a count
// that would leave the window: ANSI hosts get the console writer's rule, the
// move is ignored; the VT100 stops the cursor at the margin, the scrolling
// region's edge for a cursor inside the region (DEC VT100 User Guide).
enum class EdgeRule : std::uint8_t { ignoreMove, stopAtMargin };
// One byte of a sequence being collected (CSI parameters, the final byte,
// SCS designations, ANSI music).
void parseSequenceByte(std::uint8_t b, EdgeRule edges = EdgeRule::ignoreMove);
// SGR with one value 0..255.
void applySgr(std::uint8_t value);

// --- VT100 scrolling region ------------------------------------------------------------
// Rows top+1..bottom move up one row; row bottom becomes blank in 07h.
void scrollRegionUp(int top, int bottom);
// Rows top..bottom-count move down count rows; rows top..top+count-1
// become blank in 07h.
void insertRegionLines(int count, int top, int bottom);
