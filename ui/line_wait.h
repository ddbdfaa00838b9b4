#pragma once
// A line that is not taking data (terminal only): the wait the driver makes
// for room to send, shown on the screen and ended with Esc, and the notice
// of what was not sent.
#include <cstddef>
#include <cstdint>

#include "serial/driver_config.h"

// A wait shorter than this shows nothing: CTS flow control holds the sender
// for moments all the time on a busy line.
constexpr std::uint32_t kLineWaitBoxMs = 1000;

// The driver's transmitWaiter: a box "Waiting for the line... / Esc stops"
// once the wait has lasted kLineWaitBoxMs, until the line takes data again
// or Esc, pressed during the wait, ends it.
bool waitForTheLine(TransmitWait phase, std::uint32_t waitedMs);
// Tells the user at once, in a message box and among the session notices,
// that the line is not taking data (or the port is not open) and how many
// bytes were not sent.
void reportUnsentBytes(std::size_t count);
