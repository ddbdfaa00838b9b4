#pragma once
// Where the resident program reaches parts that are not built yet: the
// capture file, the scroll-back store and viewer, scripts, transfers, the
// remote triggers' auto-start, the printer and the toll report. Each of
// these says plainly that the function is not available yet (or, where it
// runs unasked inside the main loop, does nothing), until its part lands
// and replaces the body here.
#include <cstdint>
#include <string_view>

#include "core/pstring.h"

// Tells the user, in a message box, that a function is not available yet.
void notAvailableYet(std::string_view function);

// --- Capture file -----------------------------------------------------------
void toggleCapture();
void openCapture(std::string_view fileName);
// Writes one received byte through the file's buffer.
void captureWriteByte(std::uint8_t byte);
// The capture file's I/O status since the last look, cleared by reading it.
// The main loop asks after every received byte while a capture is open,
// written or not, so that an error of the header written at opening comes
// out at the first byte after it.
bool captureIoError();
// Closes the file after a write error; an error of the close is ignored.
void closeCaptureAfterError();

// --- Scroll-back store ----------------------------------------------------------
// TELVOR.SCL opened with 160-byte records, created when missing; returns
// the DOS error number (0 for success).
std::uint16_t openScrollbackFile();
std::uint16_t closeScrollbackFile();
// Writes slots 1 to count of scrollLineBuffer to the ring; the caller sets
// scrollLineCount to 0 afterwards.
void flushScrollLines(std::uint16_t count);
void prepareScrollbackFile();
void showScrollback();

// --- Scripts -----------------------------------------------------------------------
// Loads "SCRIPT\" + name + ".SCR" and returns its statement count, which
// every caller stores in scriptCount. An empty name loads nothing and shows
// no message: every connection to an entry without a script comes here.
std::uint8_t loadScript(std::string_view name);
extern std::uint8_t scriptCount;
void scriptStep();
void loadScriptDialog();

// --- Transfers -------------------------------------------------------------------------
void transferMenu(bool upload);
// The one-line path prompt: edits path in place; "|ESC|" when cancelled.
void askPath(PString<255>& path);
// The per-line auto-start check of the protocol table.
void autoStartTransfer(char letter);

// --- Printer echo and toll report --------------------------------------------------
bool printChar(std::uint8_t port, std::uint8_t byte);
void togglePrinter();
void tollReporter();
