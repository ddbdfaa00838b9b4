// The exit window (entry 10) on Alt-X: offline it asks and ends; with a call
// up it says so, keeps the call on No and Esc, and hangs up before it ends.
#include <cstring>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "ground/default_keys.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "overlay/entries.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/pc/text_page.h"
#include "serial/driver.h"
#include "tests/core/support/spine_fixture.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace {

namespace scan = platform::scan;

// Esc and Enter go in with a zero scan byte, so the window has to know them by their character.
// extended() builds the opposite kind, a scan code with a zero character.
constexpr std::uint16_t kEsc = 27, kEnter = 13;
// The step through uint8_t keeps a character above 127 from sign-extending into the scan byte.
constexpr std::uint16_t key(char c) { return static_cast<std::uint8_t>(c); }
constexpr std::uint16_t extended(std::uint8_t code) { return platform::biosKey(code, 0); }

// Rows 8 to 15 as they showed while the window waited for its answer.
std::string windowShown;
int hangUps;

// SetUp puts a counting hang-up and a screen watcher around the real window. answer() then runs
// the window with timed keys, and screenAsBefore() compares the screen with the copy answer()
// took.
class ExitWindowTest : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    // The real entries, but a hang-up that is only counted: what entry 28
    // does on the line is its own test's business.
    table_ = telvorOverlayTable;
    // Entry numbers start at 1 and the array at 0, hence the minus one. Only the fixture's copy of
    // the table is changed.
    table_.entries[ovl::hangUp - 1] = [](OverlayArgs&) -> std::int16_t {
      ++hangUps;
      return 1;
    };
    useOverlayTable(&table_);
    hangUps = 0;
    windowShown.clear();
    platform::WaitSource watcher;
    // Returning 0 adds no descriptor to the poll: this source is only there to be called while the
    // program waits.
    watcher.collect = [](void*, pollfd*, int, std::uint64_t*) { return 0; };
    // Takes one picture per run: once windowShown has text, later waits leave it alone until
    // answer() clears it.
    watcher.dispatch = [](void*, const pollfd*, int) {
      if (!windowShown.empty()) return;
      for (int row = 8; row <= 15; ++row) windowShown += rowText(row) + "\n";
    };
    watcher_ = platform::addWaitSource(watcher);
    // A terminal screen to come back to.
    for (int row = 1; row <= 25; ++row)
      writeAt(std::string(80, static_cast<char>('a' + row - 1)), row, 1, static_cast<std::uint8_t>(row));
    // A known cursor place and a visible cursor, so that EscChangesNothing has something definite
    // to compare with.
    platform::setCursorPosition(4, 7);
    showCursor(true);
  }
  void TearDown() override {
    platform::removeWaitSource(watcher_);
    SpineTest::TearDown();
  }

  // Runs the window; its keys arrive once it is drawn and waiting.
  std::int16_t answer(const std::vector<std::uint16_t>& keys) {
    // Cleared first, or the watcher would keep the picture of the previous case.
    windowShown.clear();
    std::memcpy(before_, platform::textPage, sizeof before_);
    std::uint64_t at = platform::monotonicMs();
    // The first key is due 10 ms from now, the second at 20 and so on. The delay makes the window
    // wait at least once, and that wait is when its picture is taken.
    for (const std::uint16_t k : keys) platform::keyboardPushAt(at += 10, k);
    return callOverlay(ovl::exitWindow);
  }
  bool screenAsBefore() const { return std::memcmp(before_, platform::textPage, sizeof before_) == 0; }

 private:
  OverlayTable table_{};
  int watcher_ = -1;
  std::uint8_t before_[kScreenImageBytes] = {};
};

// One answer to the window. `leaves` decides the expected return value, the exit request and, in a
// call, the number of hang-ups.
struct Case {
  const char* name;
  std::vector<std::uint16_t> keys;
  bool leaves;
};

TEST_F(ExitWindowTest, OfflineItAsksAndEndsOnYes) {
  openRecordingLine(false);
  const Case cases[] = {
      {"Y", {key('y')}, true},
      {"upper-case Y", {key('Y')}, true},
      {"Enter on the first answer", {kEnter}, true},
      {"N", {key('n')}, false},
      {"Esc", {kEsc}, false},
      {"Down, Enter", {extended(scan::down), kEnter}, false},
      {"other keys wait for an answer", {key('x'), extended(scan::f1), key('y')}, true},
  };
  for (const Case& c : cases) {
    // exitRequested is put back for each case, and exitCode starts at 9 so that the 0 expected
    // after Yes must have been written by the window.
    exitRequested = false;
    exitCode = 9;
    EXPECT_EQ(answer(c.keys), c.leaves ? 1 : 0) << c.name;
    EXPECT_NE(windowShown.find("Leave Telvor?"), std::string::npos) << c.name << "\n" << windowShown;
    EXPECT_EQ(windowShown.find("call"), std::string::npos) << c.name << ": no call to speak of";
    EXPECT_EQ(exitRequested, c.leaves) << c.name;
    // After No or Esc the exit code is not looked at, only that no exit was requested.
    if (c.leaves) {
      EXPECT_EQ(exitCode, 0) << c.name;
    }
    EXPECT_TRUE(screenAsBefore()) << c.name;
    // A key left over here would answer the window of the next case.
    EXPECT_EQ(platform::keyboardPending(), 0) << c.name;
  }
  EXPECT_EQ(hangUps, 0) << "nothing to hang up";
  EXPECT_EQ(takeSent(), "");
}

TEST_F(ExitWindowTest, InACallItSaysSoAndHangsUpOnlyOnYes) {
  openRecordingLine(true);
  // The highlight starts on No in a call, so Enter alone stays and Up, Enter leaves. Offline it is
  // the reverse: Enter leaves and Down, Enter stays.
  const Case cases[] = {
      {"N", {key('n')}, false},
      {"Esc", {kEsc}, false},
      {"Enter: No is highlighted first", {kEnter}, false},
      {"Up, Enter", {extended(scan::up), kEnter}, true},
      {"Y", {key('y')}, true},
  };
  for (const Case& c : cases) {
    exitRequested = false;
    // Reset per case because the exact count is compared, one for Yes and none otherwise.
    hangUps = 0;
    EXPECT_EQ(answer(c.keys), c.leaves ? 1 : 0) << c.name;
    EXPECT_NE(windowShown.find("A call is up."), std::string::npos) << c.name << "\n" << windowShown;
    EXPECT_NE(windowShown.find("Yes, hang up and leave"), std::string::npos) << c.name;
    EXPECT_EQ(exitRequested, c.leaves) << c.name;
    EXPECT_EQ(hangUps, c.leaves ? 1 : 0) << c.name;
    EXPECT_TRUE(carrierDetect()) << c.name;
    EXPECT_TRUE(screenAsBefore()) << c.name;
    EXPECT_EQ(takeSent(), "") << c.name << ": nothing reaches the board";
  }
}

TEST_F(ExitWindowTest, EscChangesNothing) {
  openRecordingLine(true);
  // Six different numbers, so a field overwritten by the exit window's own menu would show in the
  // checks below.
  menuLayout = MenuLayout{5, 6, 7, 8, 9, 10};
  menuHintShown = 1;
  const std::uint16_t cursorShape = platform::cursorShape();
  const int cursorRow = platform::cursorRow(), cursorColumn = platform::cursorColumn();
  EXPECT_EQ(answer({kEsc}), 0);
  EXPECT_FALSE(windowShown.empty());
  EXPECT_TRUE(screenAsBefore());
  EXPECT_EQ(platform::cursorShape(), cursorShape) << "the cursor shows again";
  EXPECT_EQ(platform::cursorRow(), cursorRow);
  EXPECT_EQ(platform::cursorColumn(), cursorColumn);
  EXPECT_EQ(menuLayout.menuTopRow, 6) << "another menu's layout is left alone";
  EXPECT_EQ(menuLayout.menuWidth, 8);
  EXPECT_EQ(menuHintShown, 1);
  EXPECT_FALSE(exitRequested);
  EXPECT_EQ(hangUps, 0);
}

TEST_F(ExitWindowTest, TheFirstRunAltXOpensItAndYEnds) {
  // Loads the default key macros, through which Alt-X reaches the exit window.
  applyDefaultKeyMacros();
  openRecordingLine(false);
  exitCode = 5;
  const std::uint64_t now = platform::monotonicMs();
  platform::keyboardPushExtended(0x2D);  // Alt-X
  // Due 10 ms after the time read above, so the window opens on Alt-X and is pictured before the y
  // arrives.
  platform::keyboardPushAt(now + 10, key('y'));
  // One pass takes Alt-X, runs the window to its answer and returns false because an exit was
  // requested.
  EXPECT_FALSE(mainLoopPass()) << "the loop ends";
  EXPECT_NE(windowShown.find("Leave Telvor?"), std::string::npos) << windowShown;
  EXPECT_TRUE(exitRequested);
  EXPECT_EQ(exitCode, 0);
}

}  // namespace
