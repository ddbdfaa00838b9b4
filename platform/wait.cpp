#include "platform/wait.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"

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
constexpr std::uint64_t kVirtualSpinLimit = 20'000'000;
std::uint64_t virtualSpins = 0;
BeforeWaitHook beforeWait = nullptr;
}  // namespace

void setBeforeWaitHook(BeforeWaitHook hook) { beforeWait = hook; }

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

  if (clockIsVirtual() && ready <= 0 && until > now) {
    const std::uint64_t step = until == kNoWake ? 1000 : until - now;
    advanceVirtualClock(step);
    virtualIdleMs += step;
    if (virtualIdleMs > kVirtualStallMs) {
      std::fputs("telvor: a wait on the virtual clock found nothing to wait for\n", stderr);
      std::abort();
    }
    virtualSpins = 0;
  } else if (clockIsVirtual() && ready <= 0) {
    if (++virtualSpins > kVirtualSpinLimit) {
      std::fputs("telvor: a loop polls the virtual clock without ever waiting\n", stderr);
      std::abort();
    }
  } else {
    virtualIdleMs = 0;
    virtualSpins = 0;
  }

  for (int i = 0; i < kMaxSources; ++i)
    if (slots[i].used && slots[i].source.dispatch)
      slots[i].source.dispatch(slots[i].source.context, &fds[first[i]], count[i]);
}

}  // namespace platform
