#include "platform/dos/wait.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/dos/clock.h"

namespace platform {

namespace {
constexpr int kMaxSources = 16;
constexpr int kMaxFds = 64;
// A virtual-clock wait that no source and no timeout can end would spin for
// ever; a week of virtual idleness means a test forgot to feed its input.
constexpr std::uint64_t kVirtualStallMs = 7 * 86'400'000ULL;

struct Slot {
  bool used = false;
  WaitSource source;
};
std::array<Slot, kMaxSources> slots;
std::uint64_t virtualIdleMs = 0;
// A loop that only ever polls (never waits) on the virtual clock sees time
// stand still and would spin for ever; that many fruitless polls in a row
// mean such a loop.
constexpr std::uint64_t kVirtualSpinLimit = 5'000'000;
std::uint64_t virtualSpins = 0;
BeforeWaitHook beforeWait = nullptr;
}  // namespace

void setBeforeWaitHook(BeforeWaitHook hook) { beforeWait = hook; }

namespace {
// On the virtual clock nothing sleeps: time moves to the end of the wait
// unless a descriptor was ready. Two mistakes would then hang a test for
// ever, so both end it with a message: waiting with no timeout for sources
// that can never fire (a week of virtual time passes in one-second steps),
// and looping over waits in which time never moves (a poll loop that never
// waits, or a descriptor that stays ready and is never drained).
void guardVirtualWait(int ready, std::uint64_t now, std::uint64_t until) {
  if (ready <= 0 && until > now) {
    const bool unbounded = until == kNoWake;
    const std::uint64_t step = unbounded ? 1000 : until - now;
    advanceVirtualClock(step);
    virtualIdleMs = unbounded ? virtualIdleMs + step : 0;
    virtualSpins = 0;
    if (virtualIdleMs > kVirtualStallMs) {
      std::fputs("telvor: a wait on the virtual clock found nothing to wait for\n", stderr);
      std::abort();
    }
    return;
  }
  if (ready > 0) virtualIdleMs = 0;
  if (++virtualSpins > kVirtualSpinLimit) {
    std::fputs("telvor: time stands still on the virtual clock: a loop polls without ever waiting\n", stderr);
    std::abort();
  }
}
}  // namespace

void resetVirtualWaitGuards() {
  virtualIdleMs = 0;
  virtualSpins = 0;
}

int addWaitSource(const WaitSource& source) {
  for (int i = 0; i < kMaxSources; ++i) {
    if (!slots[i].used) {
      slots[i] = {true, source};
      return i;
    }
  }
  std::fputs("telvor: too many wait sources\n", stderr);
  std::abort();
}

void removeWaitSource(int id) {
  if (id >= 0 && id < kMaxSources) slots[id] = {};
}

void waitForEvents(int timeoutMs) {
  if (beforeWait) beforeWait();
  std::array<pollfd, kMaxFds> fds{};
  std::array<int, kMaxSources> first{}, count{};
  std::uint64_t wakeAt = kNoWake;
  int used = 0;
  for (int i = 0; i < kMaxSources; ++i) {
    first[i] = used;
    count[i] = 0;
    if (!slots[i].used || !slots[i].source.collect) continue;
    count[i] = slots[i].source.collect(slots[i].source.context, &fds[used], kMaxFds - used, &wakeAt);
    used += count[i];
  }

  const std::uint64_t now = monotonicMs();
  std::uint64_t until = timeoutMs < 0 ? kNoWake : now + static_cast<std::uint64_t>(timeoutMs);
  until = std::min(until, wakeAt);
  const int pollTimeout =
      clockIsVirtual() ? 0 : (until == kNoWake ? -1 : static_cast<int>(until > now ? until - now : 0));

  int ready = poll(fds.data(), static_cast<nfds_t>(used), pollTimeout);
  if (ready < 0 && errno != EINTR) ready = 0;

  if (clockIsVirtual()) guardVirtualWait(ready, now, until);

  for (int i = 0; i < kMaxSources; ++i)
    if (slots[i].used && slots[i].source.dispatch)
      slots[i].source.dispatch(slots[i].source.context, &fds[first[i]], count[i]);
}

}  // namespace platform
