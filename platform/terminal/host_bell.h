#pragma once
namespace platform {
// Rings the host terminal's bell at the next frame (nothing in headless mode).
void ringHostBell();
// How many bells are waiting to be sent to the host terminal; the renderer
// takes them, tests read them.
int takePendingBells();
}  // namespace platform
