#pragma once
// The capture file: the session written to a text file as it arrives.
#include <cstdint>
#include <string_view>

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
