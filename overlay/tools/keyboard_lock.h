#pragma once
// The keyboard lock's password: kept in TELVOR.CFG (keylock_password) only
// as a salted Argon2id hash, never as the password itself.
#include <string_view>

// While the keyboard is locked this file is in the home directory, so that
// the lock holds across the end of the program however it ended.
constexpr const char* kLockMarkerFile = "TELVOR.LCK";

// True when text is a hash the lock can check a password against.
bool passwordHashUsable(std::string_view text);
// At start-up: locked again when the marker says the keyboard was locked
// and a usable password is set.
void restoreKeyboardLock();
