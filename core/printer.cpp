#include "core/printer.h"

#include <string>

#include "ground/session.h"
#include "platform/pc/printer.h"
#include "ui/frames.h"
#include "ui/status_line.h"

namespace {

using namespace std::string_view_literals;

// LF CR finishes the last line; ESC "@" initialises an ESC/P printer (the
// zero after it is a NUL, which such a printer ignores), and ESC "x" 0
// turns its near-letter quality off, for the fast draft print an echo wants.
constexpr std::string_view kEndSequence = "\n\r"sv;
constexpr std::string_view kPrinterReset = "\x1B@\0"sv;
constexpr std::string_view kQualitySelection = "\x1Bx\0"sv;

// Selected with paper in; a byte the printer reported an error or a
// time-out for was not printed either.
bool ready(std::uint8_t status) {
  namespace bits = platform::printer_bits;
  return (status & bits::selected) && !(status & (bits::outOfPaper | bits::ioError | bits::timeOut));
}

std::string portText() {
  std::string text = "Port #";
  text.append(std::to_string(setupRecord.printerPort + 1));
  return text;
}

void notReady() { messageBox("Printer not ready", portText()); }

}  // namespace

bool printChar(std::uint8_t port, std::uint8_t byte) {
  if (!ready(platform::printerStatus(port))) return false;
  return ready(platform::printerPrint(port, byte));
}

bool printText(std::string_view text) {
  for (const char c : text)
    if (!printChar(setupRecord.printerPort, static_cast<std::uint8_t>(c))) return false;
  return true;
}

void togglePrinter() {
  const std::uint8_t port = setupRecord.printerPort;
  if (printerEcho) {
    printerEcho = false;
    const bool lineEnded = printText(kEndSequence);
    const bool handedOn = platform::endPrinterJob(port);
    if (!lineEnded || !handedOn) notReady();
    messageBox("Printer is now Off", portText());
  } else if (!printText(kPrinterReset) || !printText(kQualitySelection)) {
    // What got through is not left waiting in a job that nothing ends.
    platform::endPrinterJob(port);
    notReady();
  } else {
    printerEcho = true;
    messageBox("Printer is now On", portText());
  }
  refreshStatusLine();
}
