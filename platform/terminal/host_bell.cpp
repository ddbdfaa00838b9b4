/*
 * Counts bell requests until a caller collects them.
 */
#include "platform/terminal/host_bell.h"

namespace platform {
namespace {
int pendingBells = 0;
}
void ringHostBell() { ++pendingBells; }
int takePendingBells() {
  const int n = pendingBells;
  // Zeroed so no ring is reported twice.
  pendingBells = 0;
  return n;
}
}  // namespace platform
