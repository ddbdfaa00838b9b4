#pragma once
// Printer echo: received text copied to the printer as it arrives, one
// byte at a time through the BIOS printer service.
#include <cstdint>
#include <string_view>

// Prints one byte on printer port (0-based); false when the printer is not
// ready (not selected, out of paper, an I/O error or a time-out), before
// the byte or after it.
bool printChar(std::uint8_t port, std::uint8_t byte);
// The bytes in order on SetupRecord byte 36's port; false at the first that
// fails, and the rest is not sent. An empty text gives true.
bool printText(std::string_view text);
// "@PRINTER": the echo on (after the printer reset and quality selection)
// or off (after a line end, and the job handed on).
void togglePrinter();
