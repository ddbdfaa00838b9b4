#pragma once
// The one-line input field of both programs: edits a text in place, scrolls
// sideways when the text is longer than the field, filters typed characters
// by class, inserts or overwrites, and tells how the user left it.
#include <cstdint>

#include "ground/pstring.h"

// Character classes a field accepts (for every field until changed).
extern bool allowLetters, allowDigits, allowPunctuation, allowControls, allowHighChars, forceUpperCase, allowEditKeys;

// Each switch is on when its argument is 1.
void setFieldOptions(std::uint8_t letters, std::uint8_t editKeys, std::uint8_t controls, std::uint8_t digits,
                     std::uint8_t highChars, std::uint8_t upperCase, std::uint8_t punctuation);

// How the user left the field.
enum FieldExit : std::uint8_t {
  fieldEnter = 0x0D,
  fieldEscape = 0x1B,
  fieldUp = 'U',
  fieldDown = 'D',
  fieldPageUp = 'P',
  fieldPageDown = 'N',
};

// Edits text (at most maxLength characters) in a field of width cells at
// (row, column). cursorColumn is relative to the visible part, 1 for the
// first cell; 0 puts the cursor after the text. It holds the cursor's
// column on return. The field must fit the row: column + width - 1 <= 80.
std::uint8_t editField(std::uint8_t attr, int column, int row, PString<255>& text, int maxLength, int width,
                       int& cursorColumn);

template <std::size_t N>
std::uint8_t editField(std::uint8_t attr, int column, int row, PString<N>& text, int maxLength, int width,
                       int& cursorColumn) {
  PString<255> work(text.view());
  const std::uint8_t code = editField(attr, column, row, work, maxLength, width, cursorColumn);
  text = work.view();
  return code;
}

// Every class on except controls, high characters and upper case.
void resetFieldOptions();
