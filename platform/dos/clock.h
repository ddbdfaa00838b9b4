#pragma once
// Time as DOS and the BIOS give it: time of day, date, the timer tick count
// and millisecond delays. Tests switch to a virtual clock, on which waiting
// advances time at once, so no test ever sleeps.
#include <cstdint>

namespace platform {

struct DosTime {
  std::uint8_t hour, minute, second, hundredths;
};
struct DosDate {
  std::uint16_t year;
  std::uint8_t month, day;
  std::uint8_t dayOfWeek;  // 0 Sunday
};

DosTime dosTime();
DosDate dosDate();

// BIOS ticks since midnight (0040h:006Ch): 1193180 / 65536 ticks a second.
std::uint32_t biosTicks();

// Milliseconds on a clock that never goes back.
std::uint64_t monotonicMs();

// The host's own monotonic milliseconds and a plain sleep on them, for what
// runs outside the program (child processes dying on a signal): they take
// real time whichever clock the program runs on.
std::uint64_t hostMonotonicMs();
void sleepHostMs(std::uint32_t ms);

// Waits ms milliseconds. The line, the keyboard and the timers keep being
// serviced meanwhile, as interrupts would be.
void delayMs(std::uint32_t ms);

// The virtual clock starts at the given local date and time and moves only
// when something waits or a test advances it.
void useVirtualClock(int year, int month, int day, int hour, int minute, int second);
void useRealClock();
bool clockIsVirtual();
void advanceVirtualClock(std::uint64_t ms);

}  // namespace platform
