#pragma once
// What the session block carries of the live session: the grab ring and its
// slot, the online start, the scroll-back ring's position. The block and its
// file are in the ground library.
#include "ground/session_block.h"

// Copies the live variables the block stores into it.
void gatherSessionBlock();
// The other way, after the block was read back. The scroll-back store stays
// off until prepareScrollbackFile has checked the position against the file.
void scatterSessionBlock();

// The session block writer: TELVOR.LST replaced by the block. On failure the
// user is told "Problem writing file" / "TELVOR.LST" and false comes back.
bool writeSessionBlock();
// The same without telling the user: for the way out when the program is
// ended from outside (SIGTERM, SIGHUP) or by a run-time error.
bool writeSessionBlockQuietly();
// Reads TELVOR.LST into the block and the live variables when it is exactly
// 1069 bytes; any other file (or none) changes nothing and gives false.
bool readSessionBlock();
