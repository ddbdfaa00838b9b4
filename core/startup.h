#pragma once
// The program's start-up and shut-down around the main loop.
#include <string>

// The three-character version of the banner and status line.
std::string versionText();

// The start values of a session: the random seed, the exit code, the
// emulation, the connection flags, the carrier, the line buffers; and the
// scroll-back file opened (an I/O error there ends the program).
void resetSession();

// Start-up after the overlay services are loaded: resetSession, the
// overlay's start-up entries, the line buffer, the tab stops, "/L" or "/F",
// the scroll-back file, the banner, and on a new home's first start the
// line that says where to begin.
void startSession();

// Shut-down: TELVOR.LST, the capture, the overlay's shut-down entries
// around the scroll-back file and the line buffer.
void shutDownSession();

// Start-up, the loop until exitRequested, shut-down.
void runSession();

// The whole program after the command line has been stored: the units, the
// overlay from overlayPath, the session, the loop, shut-down. Returns the
// exit code (0 after an overlay error).
int runTerminal(const std::string& overlayPath);
