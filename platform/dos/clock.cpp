/*
 * Gives the time of day, the date, the tick count and delays from one of two sources, chosen by
 * virtualMode. The calendar functions go through localNow(), which reads either the host's local
 * time or the virtual start plus the elapsed milliseconds. delayMs() waits against monotonicMs(),
 * which follows the same switch, while hostMonotonicMs() and sleepHostMs() ignore it.
 */
#include "platform/dos/clock.h"

#include <chrono>
#include <cerrno>
#include <ctime>

#include "platform/dos/wait.h"

namespace platform {

namespace {
using namespace std::chrono;

bool virtualMode = false;
sys_days virtualDay{};          // the virtual clock's start date
std::uint64_t virtualStartMs = 0;  // ms since that midnight at the start
std::uint64_t virtualElapsedMs = 0;

struct LocalNow {
  sys_days day;
  std::uint64_t msOfDay;
};

LocalNow localNow() {
  if (virtualMode) {
    // Elapsed time carries over midnight: a start at 23:59:59 (86,399,000 ms) plus 2,000 ms gives
    // 86,401,000, so one day is added and 1,000 ms remain, 00:00:01.
    const std::uint64_t total = virtualStartMs + virtualElapsedMs;
    return {virtualDay + days{total / 86'400'000}, total % 86'400'000};
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
  const sys_days day = year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday;
  const std::uint64_t ms = static_cast<std::uint64_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 +
                           static_cast<std::uint64_t>(ts.tv_nsec / 1'000'000);
  return {day, ms};
}
}  // namespace

DosTime dosTime() {
  const std::uint64_t ms = localNow().msOfDay;
  // 45,296,789 ms splits into 12:34:56 and 78 hundredths; the last digit is cut off, not rounded.
  return {static_cast<std::uint8_t>(ms / 3'600'000), static_cast<std::uint8_t>(ms / 60'000 % 60),
          static_cast<std::uint8_t>(ms / 1000 % 60), static_cast<std::uint8_t>(ms / 10 % 100)};
}

DosDate dosDate() {
  const sys_days day = localNow().day;
  const year_month_day ymd{day};
  const weekday wd{day};
  return {static_cast<std::uint16_t>(static_cast<int>(ymd.year())), static_cast<std::uint8_t>(unsigned(ymd.month())),
          static_cast<std::uint8_t>(unsigned(ymd.day())), static_cast<std::uint8_t>(wd.c_encoding())};
}

std::uint32_t biosTicks() {
  // Multiplying first keeps the fraction, and a full day's product still fits 64 bits. One hour,
  // 3,600,000 ms, gives 65,543 ticks.
  return static_cast<std::uint32_t>(localNow().msOfDay * 1'193'180 / (65'536ULL * 1000));
}

std::uint64_t hostMonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec / 1'000'000);
}

void sleepHostMs(std::uint32_t ms) {
  timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
  // nanosleep() puts the time left into t, so a sleep broken by a signal resumes with the
  // remainder instead of starting over.
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

std::uint64_t monotonicMs() { return virtualMode ? virtualElapsedMs : hostMonotonicMs(); }

void delayMs(std::uint32_t ms) {
  const std::uint64_t deadline = monotonicMs() + ms;
  // The clock is read again after each wait, so a wait that returns early is followed by another
  // for the rest.
  for (std::uint64_t now = monotonicMs(); now < deadline; now = monotonicMs())
    waitForEvents(static_cast<int>(deadline - now));
}

void useVirtualClock(int y, int mo, int d, int h, int mi, int s) {
  virtualMode = true;
  virtualDay = sys_days{year{y} / mo / d};
  virtualStartMs = static_cast<std::uint64_t>(h * 3600 + mi * 60 + s) * 1000;
  virtualElapsedMs = 0;
  resetVirtualWaitGuards();
}

void useRealClock() { virtualMode = false; }
bool clockIsVirtual() { return virtualMode; }
void advanceVirtualClock(std::uint64_t ms) { virtualElapsedMs += ms; }

}  // namespace platform
