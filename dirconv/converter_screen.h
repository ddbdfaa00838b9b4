#pragma once
// The converter's screen: its layout, the one-item conversion menu, the two
// name fields, and the start-up and shut-down around them.
#include <cstdint>

// Field options, display mode, the cleared and drawn screen, the menu's
// layout; the key macro table emptied, so no key starts a screen tool.
void startConverter();

// The frames, titles, conversion list and name fields.
void drawConverterScreen();

// The keys of what is waiting for one, shown at the foot of the conversion
// list (rows 17 and 18, columns 3..20): the menu's, the name fields', or the
// answers to the question whether a converted-looking input is converted.
enum class ConverterKeys : std::uint8_t { menu, fields, question };
void showConverterKeys(ConverterKeys keys);

// One choice from the menu: Enter edits the names and converts; Esc ends.
// The name fields are blanked either way. False when Esc was chosen.
bool converterMenuPass(std::uint8_t& selection);

// Menu passes until Esc.
void runConverterMenu();

// Cursor shown, white on black, the screen cleared and the program's name
// left on it.
void shutDownConverter();
