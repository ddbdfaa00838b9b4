#pragma once
// A one-line field for a password or a passphrase: each character typed
// shows as "*". The text lives only in the caller's SecretText, which the
// caller wipes after use: the field keeps no copy, and the screen tools,
// grabs and stamps the other fields offer do nothing here.
#include <cstdint>

constexpr int kSecretMax = 255;

struct SecretText {
  char bytes[kSecretMax];
  int length = 0;
};

// Overwrites the text and its length in a way the compiler keeps.
void wipeSecret(SecretText& secret);

// Edits the secret in a field of width cells at (row, column): characters
// from 20h up are added at the end, BS takes the last one away, Ctrl-Home
// clears it. Returns fieldEnter or fieldEscape (field_editor.h).
std::uint8_t editSecretField(std::uint8_t attr, int column, int row, int width, SecretText& secret);
