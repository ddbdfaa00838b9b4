#include <string>

#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "tests/ui/ui_fixture.h"
#include "ui/screen.h"

using KeyReaderTest = UiTest;

TEST_F(KeyReaderTest, ExtendedKeysComeAsZeroThenTheScanCode) {
  platform::keyboardPushText("a");
  platform::keyboardPushExtended(platform::scan::f1);
  EXPECT_EQ(readKeyWithClock(), 'a');
  EXPECT_EQ(readKeyWithClock(), 0);
  EXPECT_EQ(readKeyWithClock(), platform::scan::f1);
}

TEST_F(KeyReaderTest, TheClockTicksWhileWaitingWithoutBusyLooping) {
  clockShown = 1;
  clockRow = 1;
  clockColumn = 60;
  clockAttr = 0x1F;
  const std::uint64_t start = platform::monotonicMs();
  platform::keyboardPushAt(start + 2500, 'k');
  EXPECT_EQ(readKeyWithClock(), 'k');
  // The clock started at 09:07:03 and was redrawn as the seconds changed.
  EXPECT_EQ(cellsText(1, 59, 72), " 09:07:05 AM  ");
  EXPECT_EQ(attrAt(1, 60), 0x1F);
  // Woken at the second changes and by the key, not earlier.
  EXPECT_GE(platform::monotonicMs(), start + 2500);
  EXPECT_LT(platform::monotonicMs(), start + 3100);
}

TEST_F(KeyReaderTest, WithoutTheClockTheScreenIsNeverTouched) {
  for (std::uint8_t shown : {0, 2}) {
    clockShown = shown;
    platform::keyboardPushAt(platform::monotonicMs() + 5000, 'k');
    EXPECT_EQ(readKeyWithClock(), 'k');
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(row), std::string(80, ' '));
  }
}

TEST_F(KeyReaderTest, ShiftKeysAreTestedByMask) {
  platform::setShiftState(0x04);  // Ctrl
  EXPECT_TRUE(shiftKeysDown(0x04));
  EXPECT_TRUE(shiftKeysDown(0x07));
  EXPECT_FALSE(shiftKeysDown(0x03));
  EXPECT_FALSE(shiftKeysDown(0));
}

// Waiting costs no CPU: the reader sleeps until the next second or a key,
// so ten seconds of waiting take a couple of wake-ups a second, not a spin.
namespace {
int wakeUps = 0;
}  // namespace

TEST_F(KeyReaderTest, WaitingWakesOnlyForTheSecondsAndTheKey) {
  for (std::uint8_t shown : {1, 0}) {
    clockShown = shown;
    platform::keyboardPushAt(platform::monotonicMs() + 10'000, 'k');
    wakeUps = 0;
    const int source = platform::addWaitSource(
        {nullptr, [](void*, pollfd*, int, std::uint64_t*) { return 0; }, [](void*, const pollfd*, int) { ++wakeUps; }});
    EXPECT_EQ(readKeyWithClock(), 'k');
    platform::removeWaitSource(source);
    EXPECT_LE(wakeUps, 25) << "clock shown " << int(shown);
  }
}
