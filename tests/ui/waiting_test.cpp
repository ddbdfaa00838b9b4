// Every toolkit loop that waits for the user sleeps in the platform's wait
// until the key arrives (or its own time is up): waiting costs a couple of
// wake-ups a second for the clock, never a loop that polls the keyboard.
#include <poll.h>

#include <string>

#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "tests/ui/ui_fixture.h"
#include "ui/field_editor.h"
#include "ui/frames.h"
#include "ui/menus.h"
#include "ui/screen.h"
#include "ui/screen_tools.h"

namespace {
constexpr std::uint8_t kChartKey = 0x40, kGrabKey = 0x41;
int wakeUps = 0;
int collectNothing(void*, pollfd*, int, std::uint64_t*) { return 0; }
void countWakeUp(void*, const pollfd*, int) { ++wakeUps; }
}  // namespace

using WaitingTest = UiTest;

TEST_F(WaitingTest, EveryInteractiveLoopSleepsUntilItsKey) {
  bind(kChartKey, "@ASCIICHART");
  bind(kGrabKey, "@GRABTEXT");
  writeFile("ONE.SCR", "x");
  struct Case {
    const char* name;
    std::uint16_t key;  // 0: nothing is pressed, the wait ends by itself
    void (*run)();
  } cases[] = {
      {"readKeyWithClock", 'k', [] { readKeyWithClock(); }},
      {"menuSelect", '\r',
       [] {
         menuLayout = {1, 1, 2, 10, 0x70, 0x07};
         std::uint8_t selection = 1;
         menuSelect("\r", selection);
       }},
      {"pickFile", '\r',
       [] {
         PString<25> result;
         pickFile(result, 1, 1, "*.SCR", "");
       }},
      {"editField", '\r',
       [] {
         PString<255> text;
         int cursor = 0;
         editField(0x1F, 1, 1, text, 10, 10, cursor);
       }},
      {"grabText", 0x1B, [] { grabText(kGrabKey); }},
      {"asciiChart", 0x1B,
       [] {
         std::uint8_t chosen = 0;
         asciiChart(kChartKey, chosen);
       }},
      {"waitKeyOrMinute", 'k', [] { waitKeyOrMinute(); }},
      {"messageBox", 0,
       [] {
         messageDelay = 10'000;
         messageBox("a", "b");
       }},
  };
  for (std::uint8_t shown : {0, 1}) {
    for (const Case& c : cases) {
      clockShown = shown;
      const std::uint64_t start = platform::monotonicMs();
      if (c.key != 0) platform::keyboardPushAt(start + 10'000, c.key);
      wakeUps = 0;
      const int source = platform::addWaitSource({nullptr, collectNothing, countWakeUp});
      c.run();
      platform::removeWaitSource(source);
      const std::string what = std::string(c.name) + ", clock shown " + std::to_string(shown);
      EXPECT_EQ(platform::monotonicMs(), start + 10'000) << what;  // woken by the key, not before
      EXPECT_EQ(platform::keyboardPending(), 0) << what;
      EXPECT_LE(wakeUps, 25) << what;
    }
  }
}
