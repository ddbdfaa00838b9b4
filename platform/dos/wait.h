#pragma once
// The one place where the program sleeps. Everything that can wake it (the
// host terminal, a line's socket or device, a timer) is a WaitSource; a wait
// poll()s all of them at once, so an idle program costs no CPU, then lets
// each source handle what became ready.
#include <poll.h>

#include <cstdint>

namespace platform {

constexpr std::uint64_t kNoWake = UINT64_MAX;

struct WaitSource {
  void* context = nullptr;
  // Puts the descriptors to watch into fds (at most capacity) and returns
  // their count; lowers *wakeAtMs (monotonic ms) when it has a timer due.
  int (*collect)(void* context, pollfd* fds, int capacity, std::uint64_t* wakeAtMs) = nullptr;
  // Called after every wait with the source's own entries and their revents,
  // also when nothing was ready, so timers can be handled here.
  void (*dispatch)(void* context, const pollfd* fds, int count) = nullptr;
};

// Returns an id for removeWaitSource.
int addWaitSource(const WaitSource& source);
void removeWaitSource(int id);

// Sleeps until a source is ready, a source's timer is due or timeoutMs has
// passed (a negative timeout waits for a source alone), then dispatches.
// On the virtual clock nothing sleeps: the clock moves to the earliest of
// the timeout and the sources' timers.
void waitForEvents(int timeoutMs);

// Services the sources without sleeping.
inline void pumpEvents() { waitForEvents(0); }

// Forgets how long the virtual clock has stood idle (a new virtual clock).
void resetVirtualWaitGuards();

// Runs at the start of every wait, before the sources are asked what to
// watch: the host terminal's renderer brings the screen up to date there,
// so the picture is current whenever the program waits. nullptr removes it.
using BeforeWaitHook = void (*)();
void setBeforeWaitHook(BeforeWaitHook hook);

}  // namespace platform
