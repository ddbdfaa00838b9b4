#pragma once
// The help screen TELVOR.HLP: a 4000-byte screen image listing what the
// default keys do, built from the default key bindings so that it always
// matches them.
#include <cstdint>
#include <string>

constexpr int kHelpScreenBytes = 4000;

void buildHelpScreen(std::uint8_t out[kHelpScreenBytes]);

// How the help screen names an extended key ("Alt-D", "Ctrl-F1", "PgUp").
std::string helpKeyName(std::uint8_t scanCode);
// What the help screen says a macro text does.
std::string helpMacroMeaning(const char* macro);
