// Host mode's users: the slots host_user.N of TELVOR.CFG, each "NAME:HASH",
// the hash libsodium's crypto_pwhash_str (Argon2id, salted) of the
// password; there is no built-in account. The operator adds users and sets
// their passwords in the window here.
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "overlay/config/config.h"
#include "overlay/config/config_values.h"
#include "overlay/host/host_mode.h"
#include "overlay/session/pick_list.h"
#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "ui/field_editor.h"
#include "ui/frames.h"
#include "ui/screen.h"

namespace {
// Stores and checks host mode's users, and gives the operator a window to change them. A login
// goes through hostPasswordMatches, which finds the slot by name and lets libsodium compare the
// password with the slot's hash. The window goes the other way: it asks for a name and password,
// has setHostUser hash them into a slot, then writes the configuration. hostUsers in memory is the
// state both sides share, so a change counts from the next login on. An empty slot is a free one,
// and used slots may have gaps between them.
constexpr std::size_t kPasswordMax = 64;

bool sodiumReady() {
  // Runs once, at the first call. sodium_init gives 0 or, if already set up, 1; a negative value
  // means failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds only A to Z, so the comparison does not depend on a locale.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view hashOf(int slot) {
  const std::string_view text = hostUsers[slot].view();
  const std::size_t colon = text.find(':');
  // A slot without a colon gives an empty hash, which verify refuses.
  return colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
}

bool verify(std::string_view hash, std::string_view password) {
  // A hash of STRBYTES characters or more would leave no room for the closing zero.
  if (!sodiumReady() || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  // libsodium expects a zero-terminated string, which a view does not promise; the zero-filled
  // buffer supplies the end.
  char stored[crypto_pwhash_STRBYTES] = {};
  std::memcpy(stored, hash.data(), hash.size());
  return crypto_pwhash_str_verify(stored, password.data(), password.size()) == 0;
}

// A hash of a password nobody knows, made once, that an unknown name is
// checked against: the answer then takes as long as for a known name.
std::string_view decoyHash() {
  static std::string decoy;
  // If hashing fails, the decoy stays empty and the next call tries again.
  if (decoy.empty() && sodiumReady()) {
    unsigned char secret[32];
    randombytes_buf(secret, sizeof secret);
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, reinterpret_cast<const char*>(secret), sizeof secret,
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) == 0)
      decoy = hash;
  }
  return decoy;
}
}  // namespace

int findHostUser(std::string_view name) {
  for (int slot = 0; slot < kHostUserCount; ++slot)
    if (!hostUsers[slot].empty() && sameName(hostUserName(slot), name)) return slot;
  return -1;
}

std::string hostUserName(int slot) {
  // Also covers the -1 that findHostUser returns for an unknown name.
  if (slot < 0 || slot >= kHostUserCount) return {};
  const std::string_view text = hostUsers[slot].view();
  // Without a colon, find gives npos and the whole text is taken as the name.
  return std::string(text.substr(0, text.find(':')));
}

int hostUserCount() {
  return static_cast<int>(std::count_if(std::begin(hostUsers), std::end(hostUsers),
                                        [](const PString<160>& user) { return !user.empty(); }));
}

bool hostPasswordMatches(std::string_view name, std::string_view password) {
  // Made before the first check of either kind, so that not even the first
  // unknown name takes longer.
  const std::string_view decoy = decoyHash();
  const int slot = findHostUser(name);
  if (slot < 0) {
    // Run for its time alone; the result is dropped, and an unknown name fails whatever it says.
    verify(decoy, password);
    return false;
  }
  return verify(hashOf(slot), password);
}

bool setHostUser(int slot, std::string_view name, std::string_view password) {
  // The name must not contain a colon, since the stored text is split at the first one.
  if (slot < 0 || slot >= kHostUserCount || !hostUserNameValid(name) || !sodiumReady()) return false;
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return false;
  std::string text(name);
  text.append(":").append(hash);
  // 160 is the slot's capacity. A name of 20, the colon and a hash of at most 127 characters make
  // 148, which fits.
  if (!hostUserTextValid(text) || text.size() > 160) return false;
  // Written last, so any failure above leaves the slot's former user as it was.
  hostUsers[slot] = text;
  return true;
}

namespace {
constexpr int kBoxLeft = 16, kBoxRight = 64, kBoxTop = 9, kBoxBottom = 13;

std::uint8_t boxAttr() { return makeAttr(15, 1); }
std::uint8_t fieldAttr() { return makeAttr(0, 7); }

void drawBox(std::string_view title) {
  drawFrame(makeAttr(11, 1), kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, frameSingle);
  std::string heading(" ");
  heading.append(title).append(" ");
  writeAt(heading, kBoxTop, kBoxLeft + 2, makeAttr(11, 1));
  writeAt("Enter takes it, Esc goes back", kBoxBottom - 1, kBoxLeft + 2, boxAttr());
}

// A name typed into the box; false on Esc.
bool askName(std::string& name) {
  // Declared outside the loop, so a refused name is still in the field to be corrected.
  PString<255> text;
  for (;;) {
    drawBox("New user");
    writeAt("Name:", kBoxTop + 1, kBoxLeft + 2, boxAttr());
    setFieldOptions(1, 1, 0, 1, 0, 0, 1);
    int cursor = 0;
    const std::uint8_t exit =
        editField(fieldAttr(), kBoxLeft + 9, kBoxTop + 1, text, static_cast<int>(kHostUserNameMax), 21, cursor);
    // Done before the exit key is tested, so Esc also leaves the field options reset.
    resetFieldOptions();
    if (exit != fieldEnter) return false;
    name = text.str();
    // The test for an existing user ignores case, as the login does. Two names differing only in
    // case must not both be stored: findHostUser would find just the first.
    if (!hostUserNameValid(name)) {
      messageBox("1-20 letters, digits, _ - .", "starting with a letter or digit");
    } else if (findHostUser(name) >= 0) {
      messageBox("There is a user of that name", name);
    } else {
      return true;
    }
  }
}

// A password typed into the box, shown as stars; false on Esc.
bool askHidden(std::string_view label, std::string& password) {
  password.clear();
  showCursor(true);
  for (;;) {
    // The blanks after the label clear the stars of the prompt before, as both prompts use this
    // row.
    writeAt(std::string(label) + std::string(kBoxRight - kBoxLeft - 3 - label.size(), ' '), kBoxTop + 2,
            kBoxLeft + 2, boxAttr());
    const int field = kBoxLeft + 2 + static_cast<int>(label.size()) + 1;
    // After "Password:" the field starts at column 28 and is 36 wide; at most 35 stars show, which
    // leaves the last cell for the cursor.
    const std::size_t width = static_cast<std::size_t>(kBoxRight - field);
    // A password longer than the field shows its last stars.
    std::string stars(std::min(password.size(), width - 1), '*');
    const int cursor = field + static_cast<int>(stars.size());
    stars.resize(width, ' ');
    writeAt(stars, kBoxTop + 2, field, fieldAttr());
    platform::setCursorPosition(kBoxTop + 2, cursor);
    const std::uint8_t key = readKeyWithClock();
    if (key == 0) {
      // The second byte must be read and dropped, or the next round would take it for a typed
      // character.
      readKeyWithClock();  // an extended key means nothing here
    } else if (key == 27) {
      showCursor(false);
      return false;
    } else if (key == 13) {
      showCursor(false);
      return true;
    } else if (key == 8) {
      if (!password.empty()) password.pop_back();
    } else if (key >= ' ' && key != 127 && password.size() < kPasswordMax) {
      // Reached only below 64 characters. The login prompt in host_session.cpp has the same limit
      // of its own; if this one were larger, a caller could not type the full password.
      password += static_cast<char>(key);
    }
  }
}

// Asks for the password twice; false when the operator gave up.
bool askNewPassword(std::string_view name, std::string& password) {
  // An empty password or a mismatch starts again from the first prompt, and drawBox clears the box
  // for it.
  for (;;) {
    drawBox("Password for " + std::string(name));
    if (!askHidden("Password:", password)) return false;
    if (password.empty()) {
      messageBox("A password cannot be empty", "");
      continue;
    }
    std::string again;
    if (!askHidden("Once more:", again)) return false;
    if (again == password) return true;
    messageBox("The two were not the same", "Type it again");
  }
}

void saveUsers() {
  // If writing fails, the change still holds in memory for this run.
  if (!saveConfiguration()) messageBox("Problem writing file", kConfigFile);
}

void setPassword(int slot, const std::string& name) {
  std::string password;
  // Esc leaves here before the slot is touched, so a new user without a password is not stored.
  if (!askNewPassword(name, password)) return;
  MessageBoxCover cover;
  openMessageBox("Hashing the password", "", cover);
  const bool made = setHostUser(slot, name, password);
  closeMessageBox(cover);
  // Wiped before made is tested, so success and failure both pass through it.
  sodium_memzero(password.data(), password.size());
  if (!made) {
    messageBox("The password could not be hashed", "Not enough memory?");
    return;
  }
  saveUsers();
  messageBox("Password set for", name);
}
}  // namespace

void hostUsersWindow() {
  static ScreenImage saved;
  saveOrRestoreScreen(saved, true);
  for (int selected = 0;;) {
    std::vector<std::string> items;
    // Maps a place in the list to its slot, as empty slots are not shown. With slots 0 and 2 in
    // use it holds {0, 2}, and place 2 is "Add a user".
    std::vector<int> slots;
    for (int slot = 0; slot < kHostUserCount; ++slot) {
      if (hostUsers[slot].empty()) continue;
      items.push_back(hostUserName(slot));
      slots.push_back(slot);
    }
    const bool room = hostUserCount() < kHostUserCount;
    if (room) items.emplace_back("Add a user");
    const int picked = pickFromList("Host mode users", items, selected, 30, 4);
    if (picked < 0) break;
    selected = picked;
    // One past the last user is "Add a user". It is in the list only when there is room, so the
    // search for a free slot finds one.
    if (picked == static_cast<int>(slots.size())) {
      std::string name;
      if (!askName(name)) continue;
      int slot = 0;
      while (slot < kHostUserCount && !hostUsers[slot].empty()) ++slot;
      setPassword(slot, name);
      continue;
    }
    const int slot = slots[static_cast<std::size_t>(picked)];
    const std::string name = hostUserName(slot);
    const int action = pickFromList(name, {"Set a new password", "Remove " + name}, 0, 32, 8);
    if (action == 0) {
      setPassword(slot, name);
    } else if (action == 1) {
      // The other users keep their slots; the gap is used by the next user added.
      hostUsers[slot].clear();
      saveUsers();
      messageBox("Removed", name);
      // The list is now shorter, so the old place might no longer exist.
      selected = 0;
    }
  }
  saveOrRestoreScreen(saved, false);
}
