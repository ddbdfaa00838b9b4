// Entry 7: the keyboard lock. "@KEYLOCK" locks the keyboard with a password
// the user sets the first time (and may change later, knowing the old
// one); from then on the main loop hands every key here, and only the
// right password, typed into the window the first key opens, unlocks. The
// lock is written to the home directory as well (kLockMarkerFile), so that
// ending and starting the program again does not end it either.
#include "overlay/tools/keyboard_lock.h"

#include <sodium.h>

#include <string>

#include "ground/session.h"
#include "overlay/config/config.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "overlay/tools/secret_input.h"
#include "overlay/tools/tool_screen.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "ui/frames.h"

namespace {

constexpr int kLeft = 18, kRight = 63, kTop = 8, kBottom = 15;
constexpr int kFieldColumn = 38, kFieldWidth = 24;
// The unlock window closes by itself after this long without a key, so
// that the terminal shows what the host sends again.
constexpr int kUnlockIdleMs = 30'000;

bool sodiumReady() { return sodium_init() >= 0; }

void drawWindow(std::string_view line1, std::string_view line2, std::string_view hint) {
  drawToolWindow(kLeft, kTop, kRight, kBottom, "Keyboard lock", hint);
  writeCentredIn(line1, kTop + 1, kLeft + 1, kRight - 1, toolColours::text());
  writeCentredIn(line2, kTop + 2, kLeft + 1, kRight - 1, toolColours::text());
}

HiddenEnd askSecret(HiddenText& secret, int row, std::string_view label, int firstKey = 0, int idleMs = -1) {
  writeAt(label, row, kLeft + 2, toolColours::text());
  return readHidden(secret, row, kFieldColumn, kFieldWidth, toolColours::field(), idleMs, firstKey);
}

bool passwordMatches(const HiddenText& typed) {
  const std::string hash = keyLockPasswordHash.str();
  return crypto_pwhash_str_verify(hash.c_str(), typed.chars, typed.length) == 0;
}

// A new password typed twice, hashed and saved; false when the user gave up.
bool setNewPassword(std::string_view why) {
  for (;;) {
    drawWindow(why, "", "Enter takes it, Esc cancels");
    HiddenText first, again;
    if (askSecret(first, kTop + 4, "New password:") != HiddenEnd::entered) return false;
    if (first.length == 0) {
      wipeHidden(first);
      messageBox("The password may not be empty", "");
      continue;
    }
    if (askSecret(again, kTop + 5, "Once more:") != HiddenEnd::entered) {
      wipeHidden(first);
      return false;
    }
    const bool same = first.view() == again.view();
    wipeHidden(again);
    if (!same) {
      wipeHidden(first);
      messageBox("The two passwords differ", "Type them again");
      continue;
    }
    char hash[crypto_pwhash_STRBYTES];
    const int failed = crypto_pwhash_str(hash, first.chars, first.length, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                         crypto_pwhash_MEMLIMIT_INTERACTIVE);
    wipeHidden(first);
    if (failed) {
      messageBox("Keyboard not locked", "Not enough memory for the hash");
      return false;
    }
    keyLockPasswordHash = hash;
    if (!saveConfiguration()) messageBox("Password kept for this run only", "TELVOR.CFG cannot be written");
    return true;
  }
}

// With a password set: lock now, or change the password first.
bool chooseToLock() {
  for (;;) {
    drawWindow("L locks the keyboard", "C changes the password", "L, C or Esc");
    const int key = readToolKey();
    if (key == 'l' || key == 'L' || key == kEnterKey) return true;
    if (key == kEscKey) return false;
    if (key != 'c' && key != 'C') continue;
    drawWindow("Type the password in use", "", "Enter takes it, Esc cancels");
    HiddenText old;
    if (askSecret(old, kTop + 4, "Password:") != HiddenEnd::entered) continue;
    const bool right = passwordMatches(old);
    wipeHidden(old);
    if (!right) {
      messageBox("Wrong password", "The password stays as it was");
      continue;
    }
    return setNewPassword("Set the new password");
  }
}

void engageLock() {
  keyboardLocked = true;
  platform::DosFile marker;
  if (marker.create(kLockMarkerFile) == 0) {
    static constexpr char kText[] = "The keyboard of Telvor is locked.\r\n";
    marker.write(kText, sizeof kText - 1);
    marker.commit();
    marker.close();
  }
  messageBox("Keyboard locked", "Type the password, then Enter");
}

// A key came while locked: the window asks for the password.
std::int16_t unlockAttempt() {
  if (!platform::keyPressed()) return 1;
  const int first = readToolKey();
  ToolScreen saved;
  takeToolScreen(saved);
  drawWindow("The keyboard is locked", "", "Enter unlocks, Esc closes");
  HiddenText typed;
  const int firstTyped = first < kExtendedKey ? first : 0;
  const HiddenEnd end = askSecret(typed, kTop + 4, "Password:", firstTyped, kUnlockIdleMs);
  if (end != HiddenEnd::entered) {
    giveToolScreenBack(saved);
    return 1;
  }
  const bool right = sodiumReady() && passwordHashUsable(keyLockPasswordHash.view()) && passwordMatches(typed);
  wipeHidden(typed);
  if (!right) {
    messageBox("Wrong password", "The keyboard stays locked");
    giveToolScreenBack(saved);
    return 1;
  }
  keyboardLocked = false;
  platform::dosDelete(kLockMarkerFile);
  giveToolScreenBack(saved);
  messageBox("Keyboard unlocked", "");
  return 0;
}

}  // namespace

bool passwordHashUsable(std::string_view text) {
  if (text.empty() || text.size() >= crypto_pwhash_STRBYTES || !sodiumReady()) return false;
  const std::string hash(text);
  // -1 is a text that is no hash at all; 1 one of other costs, still checkable.
  return crypto_pwhash_str_needs_rehash(hash.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                        crypto_pwhash_MEMLIMIT_INTERACTIVE) >= 0;
}

void restoreKeyboardLock() {
  if (!platform::dosFileExists(kLockMarkerFile)) return;
  if (passwordHashUsable(keyLockPasswordHash.view())) {
    keyboardLocked = true;
    return;
  }
  addSessionNotice("The keyboard was left locked, but no password is set any more: it is unlocked");
  platform::dosDelete(kLockMarkerFile);
}

std::int16_t entryKeyboardLock(OverlayArgs&) {
  if (keyboardLocked) return unlockAttempt();
  if (!sodiumReady()) {
    messageBox("Keyboard not locked", "The password library failed");
    return 0;
  }
  ToolScreen saved;
  takeToolScreen(saved);
  const bool lock = passwordHashUsable(keyLockPasswordHash.view())
                        ? chooseToLock()
                        : setNewPassword("Set the password that unlocks it");
  giveToolScreenBack(saved);
  if (!lock) return 0;
  engageLock();
  return 1;
}
