// Printer echo is not built yet: switching it on says so, and since
// printerEcho never becomes true, nothing is printed.
#include "core/printer.h"

#include "ui/frames.h"

bool printChar(std::uint8_t, std::uint8_t) { return false; }
void togglePrinter() { notAvailableYet("Printer echo"); }
