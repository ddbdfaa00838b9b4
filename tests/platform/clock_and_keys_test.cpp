/*
 * Checks the emulated clock and keyboard against a virtual clock that moves only when code waits.
 * Each test sets or samples the time, causes a delay or queues a key, then reads the result back
 * through the DOS-style calls. Because waits jump the clock forward at once, minutes or days of
 * delay cost no real time.
 */
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "tests/support/headless.h"

using ClockTest = HeadlessTest;
using namespace platform;

TEST_F(ClockTest, VirtualClockGivesDosTimeDateAndTicks) {
  useVirtualClock(1999, 12, 31, 23, 59, 59);
  EXPECT_EQ(dosTime().hour, 23);
  EXPECT_EQ(dosDate().year, 1999);
  delayMs(1500);
  const DosTime t = dosTime();
  const DosDate d = dosDate();
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.hundredths, 50);
  EXPECT_EQ(d.year, 2000);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.dayOfWeek, 6);  // a Saturday
  useVirtualClock(1994, 7, 3, 1, 0, 0);
  // The quotient is 65543.3 and the fraction is dropped.
  EXPECT_EQ(biosTicks(), 65543u);  // one hour: 3600 * 1193180 / 65536
}

TEST_F(ClockTest, DelaysAdvanceTheVirtualClockAtOnce) {
  const std::uint64_t start = monotonicMs();
  delayMs(60'000);
  EXPECT_EQ(monotonicMs() - start, 60'000u);
}

// An extended key takes two reads, first 0 and then its scan code, so a caller that sees 0 must
// read again.
TEST_F(ClockTest, KeyReadsBehaveAsTheBios) {
  keyboardPushText("a");
  keyboardPushExtended(scan::f1);
  EXPECT_TRUE(keyPressed());
  EXPECT_EQ(readKey(), 'a');
  EXPECT_EQ(readKey(), 0);
  EXPECT_TRUE(keyPressed());  // the scan code waits for the second read
  EXPECT_EQ(readKey(), scan::f1);
  EXPECT_FALSE(keyPressed());
  EXPECT_EQ(altLetterScan('x'), 0x2D);
  EXPECT_EQ(altLetterScan('D'), 0x20);
  EXPECT_EQ(altLetterScan('1'), 0);
}

TEST_F(ClockTest, ATimedKeyArrivesWhenTheClockReachesIt) {
  const std::uint64_t start = monotonicMs();
  keyboardPushAt(start + 5000, biosKey(0x1C, 13));
  EXPECT_FALSE(keyPressed());
  EXPECT_EQ(readBiosKey(), biosKey(0x1C, 13));  // waits, on the virtual clock
  EXPECT_EQ(monotonicMs() - start, 5000u);
}

TEST_F(ClockTest, LongBoundedWaitsNeverCountAsAStall) {
  // Days of waits that end by their own timeout are ordinary idle time.
  for (int day = 0; day < 10; ++day) delayMs(86'400'000);
  // Ten days of 86,400,000 ms each lead to the 13th, so the clock began on the 3rd.
  EXPECT_EQ(dosDate().day, 13);
}

TEST_F(ClockTest, AWaitThatCanNeverEndStopsTheTestWithAMessage) {
  EXPECT_DEATH(readBiosKey(), "nothing to wait for");
  EXPECT_DEATH(
      {
        for (;;) keyPressed();
      },
      "time stands still");
}
