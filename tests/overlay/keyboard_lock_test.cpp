// The keyboard lock (entry 7): a password set the first time and kept only
// as a salted hash in TELVOR.CFG; while locked every key goes to the lock,
// nothing reaches the board or runs, and only the right password unlocks,
// also after the program was ended and started again.
#include <filesystem>
#include <string>

#include "core/main_loop.h"
#include "ground/default_keys.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "overlay/config/config.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "overlay/tools/keyboard_lock.h"
#include "platform/dos/keyboard.h"
#include "serial/driver.h"
#include "tests/overlay/tool_fixture.h"

namespace {

class KeyboardLockTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    resetConfiguration();
    applyDefaultKeyMacros();
    // The main loop's clock on the status line would change the screen
    // the lock gives back.
    statusLineShown = false;
    sessionNotices.clear();
    openRecordingLine();
  }
  // Locks with a first password, as a new user would.
  void lockWith(const std::string& password) {
    ASSERT_EQ(runTool(ovl::keyboardLock, keysFor(password + "\r" + password + "\r")), 1);
    ASSERT_TRUE(keyboardLocked);
    watch.clear();
  }
  // Keys typed at the terminal, through the main loop as it runs.
  void typeWhileLocked(const Keys& keys) {
    for (const std::uint16_t k : keys) platform::keyboardPush(k);
    for (int pass = 0; pass < 100 && platform::keyboardPending() > 0; ++pass) mainLoopPass();
  }
  bool markerThere() const { return std::filesystem::exists(home + "/" + kLockMarkerFile); }
};

TEST_F(KeyboardLockTest, TheFirstLockSetsAPasswordKeptOnlyAsItsHash) {
  lockWith("open sesame");
  EXPECT_TRUE(screenAsRemembered());
  const std::string config = readFile("TELVOR.CFG");
  EXPECT_NE(config.find("\nkeylock_password = $argon2id$"), std::string::npos) << config;
  EXPECT_EQ(config.find("open sesame"), std::string::npos) << "never the password itself";
  EXPECT_TRUE(markerThere());
  EXPECT_EQ(takeSent(), "");
}

TEST_F(KeyboardLockTest, ANewPasswordMustBeTypedTheSameTwiceAndNotBeEmpty) {
  // Empty, then two that differ, then two that agree.
  EXPECT_EQ(runTool(ovl::keyboardLock, keysFor("\r" "one\rtwo\r" "two\rtwo\r")), 1);
  EXPECT_TRUE(keyboardLocked);
  ASSERT_GE(watch.boxes().size(), 2u);
  EXPECT_EQ(watch.boxes()[0].line1, "The password may not be empty");
  EXPECT_EQ(watch.boxes()[1].line1, "The two passwords differ");
  keyboardLocked = false;
  // Esc on the first field: nothing is set, nothing is locked.
  resetConfiguration();
  EXPECT_EQ(runTool(ovl::keyboardLock, {kEsc}), 0);
  EXPECT_FALSE(keyboardLocked);
  EXPECT_TRUE(screenAsRemembered());
}

TEST_F(KeyboardLockTest, WhileLockedOnlyTheRightPasswordUnlocks) {
  lockWith("pass word");
  const struct {
    const char* what;
    Keys keys;
  } stays[] = {
      {"a wrong password", keysFor("password\r")},
      {"the right one with a letter too many", keysFor("pass words\r")},
      {"the right one, then Esc", keysFor("pass word") + Keys{kEsc}},
      {"Alt-X, the exit key", {extKey(0x2D)}},
      {"keys the board would get", keysFor("hello") + Keys{extKey(platform::scan::up), kEsc}},
  };
  for (const auto& c : stays) {
    remember();
    typeWhileLocked(c.keys);
    EXPECT_TRUE(keyboardLocked) << c.what;
    EXPECT_FALSE(exitRequested) << c.what;
    EXPECT_EQ(takeSent(), "") << c.what << ": nothing reaches the board";
    EXPECT_TRUE(screenAsRemembered()) << c.what;
    EXPECT_TRUE(markerThere()) << c.what;
  }
  EXPECT_TRUE(shown("The keyboard is locked"));
  remember();
  typeWhileLocked(keysFor("pass word\r"));
  EXPECT_FALSE(keyboardLocked);
  EXPECT_FALSE(markerThere());
  EXPECT_TRUE(screenAsRemembered());
  // Unlocked, keys go to the board again.
  typeWhileLocked(keysFor("hi"));
  EXPECT_EQ(takeSent(), "hi");
}

TEST_F(KeyboardLockTest, TheUnlockWindowClosesByItselfAndTheLockStays) {
  lockWith("pw");
  remember();
  platform::keyboardPush(charKey('p'));
  mainLoopPass();
  EXPECT_TRUE(keyboardLocked);
  EXPECT_TRUE(screenAsRemembered()) << "closed after half a minute without a key";
  EXPECT_TRUE(shown("The keyboard is locked"));
}

TEST_F(KeyboardLockTest, ChangingThePasswordNeedsTheOneInUse) {
  lockWith("first");
  keyboardLocked = false;
  const std::string firstHash = keyLockPasswordHash.str();
  // C with a wrong password changes nothing; Esc leaves unlocked.
  EXPECT_EQ(runTool(ovl::keyboardLock, keysFor("cwrong\r") + Keys{kEsc}), 0);
  EXPECT_EQ(keyLockPasswordHash.str(), firstHash);
  EXPECT_FALSE(keyboardLocked);
  // C with the right one: the new password locks, and only it unlocks.
  EXPECT_EQ(runTool(ovl::keyboardLock, keysFor("cfirst\rsecond\rsecond\r")), 1);
  EXPECT_NE(keyLockPasswordHash.str(), firstHash);
  EXPECT_NE(readFile("TELVOR.CFG").find(keyLockPasswordHash.str()), std::string::npos) << "saved";
  typeWhileLocked(keysFor("first\r"));
  EXPECT_TRUE(keyboardLocked);
  typeWhileLocked(keysFor("second\r"));
  EXPECT_FALSE(keyboardLocked);
  // With a password set, L locks at once.
  EXPECT_EQ(runTool(ovl::keyboardLock, keysFor("l")), 1);
  EXPECT_TRUE(keyboardLocked);
}

TEST_F(KeyboardLockTest, TheLockHoldsAcrossARestart) {
  lockWith("again");
  // The program ends however it ends, and starts again.
  keyboardLocked = false;
  EXPECT_EQ(callOverlay(ovl::startupStep46), 0);
  EXPECT_TRUE(keyboardLocked);
  typeWhileLocked(keysFor("again\r"));
  EXPECT_FALSE(keyboardLocked);
  callOverlay(ovl::startupStep46);
  EXPECT_FALSE(keyboardLocked) << "unlocked is unlocked after a restart too";

  // The password line taken out of TELVOR.CFG by hand: nothing could
  // unlock, so the keyboard is not locked, and the notices say why.
  ASSERT_EQ(runTool(ovl::keyboardLock, keysFor("l")), 1);
  keyboardLocked = false;
  writeFile("TELVOR.CFG", "port = 1\n");
  callOverlay(ovl::startupStep46);
  EXPECT_FALSE(keyboardLocked);
  EXPECT_FALSE(markerThere());
  ASSERT_FALSE(sessionNotices.empty());
  EXPECT_NE(sessionNotices.back().find("no password is set"), std::string::npos) << sessionNotices.back();
}

TEST_F(KeyboardLockTest, AHashTheLockCannotCheckIsABadValue) {
  writeFile("TELVOR.CFG", "keylock_password = secret\nkeylock_password = $argon2id$v=19$broken\n");
  std::vector<ConfigProblem> problems;
  resetConfiguration();
  ASSERT_TRUE(loadConfiguration(problems));
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].message.find("invalid value \"secret\" for keylock_password"), std::string::npos);
  EXPECT_TRUE(keyLockPasswordHash.empty());
  EXPECT_FALSE(passwordHashUsable(""));
  EXPECT_FALSE(passwordHashUsable("$argon2id$"));
}

}  // namespace
