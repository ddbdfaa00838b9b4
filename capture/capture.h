#pragma once
// The capture file: the session written to a text file as it arrives.
#include <cstddef>
#include <cstdint>
#include <string_view>

// Bytes the capture file holds in memory before they go to the disk: a
// write is a system call of about 3 us, which at 1 KB would cost a fast
// stream an eighth of its speed.
constexpr std::size_t kCaptureBufferBytes = 16 * 1024;

// "@CAPTURETOGGLE": closes the capture that is open, else runs the capture
// menu. An error on that close ends the program with the run-time I/O
// error report: what could not be written would otherwise be lost unseen.
void toggleCapture();
// Opens the file (a DOS name such as "CAPTURE\T_TEXT.000", at most 255
// characters) and writes the header; nothing happens while a capture is
// open. A name that cannot be opened, or an empty one, is refused with a
// message box and captureOpen stays false.
void openCapture(std::string_view fileName);
// The buffer, what it holds, and the first I/O error since the main loop
// last asked: written only here and in capture.cpp. The writer below runs
// for every received byte, so it needs no call while the buffer has room.
extern std::uint8_t captureBuffer[kCaptureBufferBytes];
extern std::size_t captureBuffered;
extern bool captureWriting;  // the file is open
extern std::uint16_t capturePendingError;
// The byte that fills the buffer, or one written while the file is closed.
void captureWriteLast(std::uint8_t byte);
// Writes one received byte through the file's buffer.
inline void captureWriteByte(std::uint8_t byte) {
  if (captureWriting && captureBuffered + 1 < kCaptureBufferBytes) [[likely]] {
    captureBuffer[captureBuffered++] = byte;
    return;
  }
  captureWriteLast(byte);
}
// The capture file's I/O status since the last look, cleared by reading it.
// The main loop asks after every received byte while a capture is open,
// written or not, so that an error of the header written at opening comes
// out at the first byte after it.
inline bool captureIoError() {
  if (!capturePendingError) [[likely]]
    return false;
  capturePendingError = 0;
  return true;
}
// Closes the file after a write error: what the buffer still holds is
// written first, so nothing the disk took is lost; errors of that write
// and of the close are ignored.
void closeCaptureAfterError();
