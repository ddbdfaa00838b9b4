// The capture file is not built yet: the keys that open it say so, and
// since captureOpen never becomes true, the main loop never writes a byte.
#include "capture/capture.h"

#include "ground/session.h"
#include "ui/frames.h"

void toggleCapture() { notAvailableYet("Capture"); }
void openCapture(std::string_view) { notAvailableYet("Capture"); }
void captureWriteByte(std::uint8_t) {}
bool captureIoError() { return false; }
void closeCaptureAfterError() { captureOpen = false; }
