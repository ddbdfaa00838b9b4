#pragma once
// "device:PATH": a real serial device through termios. Speed and framing
// follow the divisor and LCR, DTR and RTS drive the device's modem lines,
// CTS, DSR, RI and DCD are read back, a break is held with TIOCSBRK, and an
// HDB lock file (lock_file.h) is held while the device is open. A device
// without modem lines (a pty) counts as carrier present and CTS set; so
// does a three-wire cable (setLineThreeWire) for CTS and DCD.
#include <cstdint>

struct termios;
#include <string_view>

#include "platform/line/line_backend.h"

namespace platform {

// How often the modem lines are read back while the program waits.
constexpr std::uint32_t kModemLinePollMs = 100;

bool createDeviceBackend(Line& line, std::string_view path, LineBackend* backend);

// Speed and framing for the divisor and LCR (data bits, stop bits, parity
// with mark and space as CMSPAR).
void applyLineSettings(struct termios& t, std::uint16_t divisor, std::uint8_t lcr);

// The termios speed nearest to a bit rate (B50 .. B115200).
unsigned termiosSpeed(std::uint32_t bitRate);

}  // namespace platform
