#pragma once
// The parallel ports LPT1 to LPT3 behind the BIOS printer service (INT 17h):
// a status request and a print request, each answered with the status
// byte. What a port has attached is named by a connection text:
//   "none"         nothing (the default): never selected
//   "file:PATH"    every byte appended to a regular file; a relative PATH is
//                  taken in the current directory (the home directory) at
//                  the time the text is set
//   "lp:QUEUE"     a job on the system's print queue: `lp -d QUEUE` starts at
//                  the job's first request and is fed the bytes as they come;
//                  the job is handed in when it ends (endPrinterJob)
//   "device:PATH"  a parallel or USB printer device (/dev/lp0, /dev/usb/lp0),
//                  whose own status (LPGETSTATUS) is reported where it gives one
// A printer is opened at the first request of a job and kept until the job
// ends or the printer fails; the request after a failure tries it afresh,
// so that a printer switched on again, or a file that can be written again,
// works at the next attempt.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

constexpr int kPrinterPorts = 3;

// The status byte of INT 17h.
namespace printer_bits {
constexpr std::uint8_t timeOut = 0x01;  // a busy printer did not take the byte in time
constexpr std::uint8_t ioError = 0x08;
constexpr std::uint8_t selected = 0x10;
constexpr std::uint8_t outOfPaper = 0x20;
constexpr std::uint8_t acknowledge = 0x40;
constexpr std::uint8_t notBusy = 0x80;
}  // namespace printer_bits

// How long a print request waits for a busy printer before it answers with
// the time-out bit, as the BIOS's own time-out does.
constexpr std::uint32_t kPrinterBusyTimeOutMs = 10000;

// Whether the text is one of the forms above (the prefix in any case, with
// something after it).
bool printerConnectionValid(std::string_view text);
// The printer of a port (0-based). The same text again keeps the job that
// is open; another text ends it first. An invalid text attaches nothing and
// gives false.
bool setPrinterConnection(int port, std::string_view text);
std::string printerConnection(int port);

// INT 17h function 02h. A port out of range, or with nothing attached,
// answers 0: not selected.
std::uint8_t printerStatus(int port);
// INT 17h function 00h: prints the byte; the status after it.
std::uint8_t printerPrint(int port, std::uint8_t byte);
// Ends the job: a file or device is closed, lp's job handed in (its answer
// waited for, a few seconds at most). False when the job was not taken.
bool endPrinterJob(int port);

// A parallel port's status register (what LPGETSTATUS reads) as the BIOS
// reports it: BUSY and ERROR are active low in the register.
constexpr std::uint8_t printerStatusFromPort(std::uint8_t statusRegister) {
  return static_cast<std::uint8_t>((statusRegister ^ 0x48) & 0xF8);
}

// What a port's printer does, for the outputs above and a test's own.
struct PrinterOps {
  std::uint8_t (*status)(void* context);
  std::uint8_t (*print)(void* context, std::uint8_t byte);
  bool (*endJob)(void* context);
  void (*destroy)(void* context);
};
// Attaches a printer of the caller's (its connection text reads "test").
void attachPrinter(int port, const PrinterOps* ops, void* context);

// Every port back to nothing attached, open jobs ended.
void resetPrinters();

}  // namespace platform
