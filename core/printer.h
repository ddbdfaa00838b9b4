#pragma once
// Printer echo: received text copied to the printer as it arrives.
#include <cstdint>

// Prints one byte on printer port (0-based); false when the printer is not
// ready.
bool printChar(std::uint8_t port, std::uint8_t byte);
void togglePrinter();
