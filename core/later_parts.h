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
bool openCapture(std::string_view fileName);
// Writes one received byte; false when the file reported an I/O error.
bool captureWriteByte(std::uint8_t byte);
void closeCaptureAfterError();

// --- Scroll-back store ----------------------------------------------------------
// TELVOR.SCL opened with 160-byte records, created when missing; returns
// the DOS error number (0 for success).
std::uint16_t openScrollbackFile();
std::uint16_t closeScrollbackFile();
void flushScrollLines();
void prepareScrollbackFile();
void showScrollback();

// --- Scripts -----------------------------------------------------------------------
bool loadScript(std::string_view name);
void scriptStep();
void loadScriptDialog();

// --- Transfers -------------------------------------------------------------------------
void transferMenu(bool upload);
// Asks for a path; "|ESC|" when cancelled.
PString<80> askPath(std::string_view title);
// The per-line auto-start check of the protocol table.
void autoStartTransfer(char letter);

// --- Printer echo and toll report --------------------------------------------------
bool printChar(std::uint8_t port, std::uint8_t byte);
void togglePrinter();
void tollReporter();
