#pragma once
// The first-run key bindings: every built-in function on a key a caller used
// to DOS terminals would try first.
#include <cstdint>

struct DefaultKeyMacro {
  std::uint8_t code;  // extended key code (scan code)
  const char* macro;
};

extern const DefaultKeyMacro defaultKeyMacros[];
extern const int defaultKeyMacroCount;

// Empties KeyMacroTable and puts the defaults in.
void applyDefaultKeyMacros();
