/*
 * Edits one line of text in a window that scrolls sideways over it. editField copies the text into
 * a Field padded with blanks to maxLength, then loops on keys: a 0 byte announces an extended key,
 * which goes through extendedKey and afterExtendedKey, while other bytes are filtered by class and
 * go to backspace or typeCharacter or end the edit. The option switches are globals shared by all
 * fields, so a caller that changes them affects the next field too. On the way out the padding is
 * trimmed and the cursor shape restored.
 */
#include "ui/field_editor.h"

#include <string>

#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "ui/screen.h"
#include "ui/screen_tools.h"

bool allowLetters = true, allowDigits = true, allowPunctuation = true, allowControls = false, allowHighChars = false,
     forceUpperCase = false, allowEditKeys = true;

void setFieldOptions(std::uint8_t letters, std::uint8_t editKeys, std::uint8_t controls, std::uint8_t digits,
                     std::uint8_t highChars, std::uint8_t upperCase, std::uint8_t punctuation) {
  allowLetters = letters == 1;
  allowEditKeys = editKeys == 1;
  allowControls = controls == 1;
  allowDigits = digits == 1;
  allowHighChars = highChars == 1;
  forceUpperCase = upperCase == 1;
  allowPunctuation = punctuation == 1;
}

void resetFieldOptions() { setFieldOptions(1, 1, 0, 1, 0, 0, 1); }

namespace {
// Whether the switches let a typed character through. Characters in no
// class (BS, CR, ESC, 18h, the brackets, backslash, braces, bar and tilde)
// always pass.
bool characterAllowed(std::uint8_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return allowLetters;
  if (c >= '0' && c <= '9') return allowDigits;
  if ((c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5E && c <= 0x60)) return allowPunctuation;
  if (c >= 0x80) return allowHighChars;
  // The gaps at 08h, 0Dh and 1Bh keep backspace, Enter and Esc working in a field that takes no
  // control characters.
  const bool control = c <= 0x07 || (c >= 0x09 && c <= 0x0C) || (c >= 0x0E && c <= 0x17) || c == 0x19 || c == 0x1A ||
                       (c >= 0x1C && c <= 0x1F) || c == 0x7F;
  return control ? allowControls : true;
}

// One call's working state. Positions are 1-based, as the user sees them.
struct Field {
  std::uint8_t attr;
  int column, row;
  int maxLength, width;
  std::string work;
  // cursor and viewStart both count in the text, not on the screen; viewStart is the position
  // shown in the field's first cell.
  int cursor = 1;
  int viewStart = 1;
  bool insert = false;
  // Holds a shape only while insert is on.
  std::uint16_t shapeBeforeInsert = 0;

  // Positions outside the text read as blanks, so draw can fill a field wider than its text.
  char at(int p) const { return p >= 1 && p <= static_cast<int>(work.size()) ? work[static_cast<std::size_t>(p - 1)] : ' '; }
  void put(int p, char c) {
    if (p >= 1 && p <= static_cast<int>(work.size())) work[static_cast<std::size_t>(p - 1)] = c;
  }
  // The text closes up over position p and a blank enters at the end.
  void deleteAt(int p) {
    if (p < 1 || p > static_cast<int>(work.size())) return;
    work.erase(static_cast<std::size_t>(p - 1), 1);
    work.push_back(' ');
  }
  int viewEnd() const { return viewStart + width - 1; }

  void draw() const {
    std::string view;
    for (int p = viewStart; p <= viewEnd(); ++p) view.push_back(at(p));
    writeAt(view, row, column, attr);
  }
  // The platform call counts from 0. With column 10, viewStart 1 and cursor 5, the character is in
  // column 14 and the call gets 13.
  void placeCursor() const { platform::setCursorPosition(row - 1, column + cursor - viewStart - 1); }
  void scrollToShowCursor() {
    if (cursor < viewStart) viewStart = cursor;
    if (cursor > viewEnd()) viewStart = cursor - width + 1;
  }
};

void backspace(Field& f) {
  const int L = f.maxLength;
  if (f.insert) {
    // The cursor cannot move past L, so in a full field it stands on the last character instead of
    // after it. That character goes first, without a move: with L = 5, "ABCDE" becomes "ABCD " and
    // the cursor stays at 5. The next backspace moves to 4 and removes the D.
    if (f.cursor == L && f.at(L) != ' ') {
      f.deleteAt(L);
    } else if (f.cursor > 1) {
      --f.cursor;
      f.deleteAt(f.cursor);
    }
  } else if (f.cursor == L && f.at(L) != ' ') {
    f.put(L, ' ');
  } else {
    if (f.cursor > 1) --f.cursor;
    f.put(f.cursor, ' ');
  }
  if (f.cursor < f.viewStart) f.viewStart = f.cursor;
  f.draw();
  f.placeCursor();
}

void typeCharacter(Field& f, char c) {
  const int L = f.maxLength;
  if (f.cursor > L) return;
  showCursor(false);
  if (f.insert) {
    // Only a blank in the last position makes room; a full field drops it.
    if (f.at(L) == ' ') {
      // Dropping the last blank first keeps the length at L, and the insert index is still in
      // range with the cursor at L.
      f.work.pop_back();
      f.work.insert(static_cast<std::size_t>(f.cursor - 1), 1, c);
      ++f.cursor;
    }
  } else {
    f.put(f.cursor, c);
    ++f.cursor;
  }
  // After the last position is filled the cursor stays on it, so in overwrite mode further typing
  // replaces that character.
  if (f.cursor > L) f.cursor = L;
  if (f.cursor > f.viewEnd()) f.viewStart = f.cursor - f.width + 1;
  f.draw();
  f.placeCursor();
  showCursor(true);
}

int firstNonBlank(const Field& f) {
  for (int p = 1; p <= f.maxLength; ++p)
    if (f.at(p) != ' ') return p;
  return 1;
}

int afterLastNonBlank(const Field& f) {
  for (int p = f.maxLength; p >= 1; --p)
    if (f.at(p) != ' ') return p == f.maxLength ? p : p + 1;
  return 1;
}

// Carries out one extended key; returns the exit code it asks for, or 0.
std::uint8_t extendedKey(Field& f, std::uint8_t scan) {
  namespace sc = platform::scan;
  const int L = f.maxLength;
  std::uint8_t exitCode = 0;
  // Guards only the keys that move the cursor, delete or toggle insert; Ctrl-Home and the four
  // keys that leave the field work without it.
  const bool edit = allowEditKeys;
  if (scan == sc::home && edit) {
    f.cursor = firstNonBlank(f);
    // Starts the view at the first non-blank, but not so far right that it runs past the text:
    // with L = 30, width 10 and the cursor at 25 it starts at 21. A field wider than L would give
    // a start below 1, which the next line corrects.
    f.viewStart = f.cursor + f.width - 1 > L ? L - f.width + 1 : f.cursor;
    if (f.viewStart < 1) f.viewStart = 1;
    f.draw();
  } else if (scan == sc::end && edit) {
    f.cursor = afterLastNonBlank(f);
    f.viewStart = f.cursor <= f.width ? 1 : f.cursor - f.width + 1;
    f.draw();
  } else if (scan == sc::left && edit) {
    // Left and right only move the cursor; afterExtendedKey scrolls the view and places the cursor
    // on screen.
    if (f.cursor > 1) --f.cursor;
  } else if (scan == sc::right && edit) {
    if (f.cursor < L) ++f.cursor;
  } else if (scan == sc::ins && edit) {
    f.insert = !f.insert;
    if (f.insert) {
      f.shapeBeforeInsert = platform::cursorShape();
      // A block from scan line 0 to 13, kept hidden until shown below.
      platform::setCursorShape(0x2000 | 0x000D);
    } else {
      platform::setCursorShape(f.shapeBeforeInsert);
    }
  } else if (scan == sc::del && edit) {
    if (f.cursor <= L) {
      f.deleteAt(f.cursor);
      f.draw();
    }
  } else if (scan == sc::ctrlHome) {
    f.work.assign(static_cast<std::size_t>(L), ' ');
    f.cursor = 1;
    f.viewStart = 1;
    f.draw();
  } else if (scan == sc::up) {
    exitCode = fieldUp;
  } else if (scan == sc::pgUp) {
    exitCode = fieldPageUp;
  } else if (scan == sc::down) {
    exitCode = fieldDown;
  } else if (scan == sc::pgDn) {
    exitCode = fieldPageDown;
  }
  return exitCode;
}

// What follows every extended key, whatever it did: keys bound to the screen
// tools work inside a field too, and the cursor is brought back into view.
void afterExtendedKey(Field& f, std::uint8_t scan) {
  std::uint8_t chosen = 0;
  if (allowHighChars && asciiChart(scan, chosen)) {
    // Overwrites the character under the cursor even in insert mode, and the cursor does not
    // advance.
    f.put(f.cursor, static_cast<char>(chosen));
    f.draw();
  }
  grabText(scan);
  screenDump(scan);
  // stampText works on a copy, which replaces the text only when it reports success.
  PString<255> stamped = std::string_view(f.work);
  if (stampText(stamped, scan, f.cursor, static_cast<int>(f.work.size()))) {
    f.work = stamped.view();
    f.draw();
  }
  const int before = f.viewStart;
  f.scrollToShowCursor();
  if (f.viewStart != before) f.draw();
  showCursor(true);
  f.placeCursor();
}
}  // namespace

std::uint8_t editField(std::uint8_t attr, int column, int row, PString<255>& text, int maxLength, int width,
                       int& cursorColumn) {
  showCursor(false);
  Field f{attr, column, row, maxLength, width, std::string(text.view())};
  const int position = static_cast<int>(f.work.size()) + 1;
  if (cursorColumn == 0) cursorColumn = position;
  if (static_cast<int>(f.work.size()) < maxLength) f.work.append(static_cast<std::size_t>(maxLength) - f.work.size(), ' ');
  // The view starts at position 1, so the cursor may start no further right than the last visible
  // cell. An 8-character text in a 5-cell field starts with the cursor at 5, not 9.
  f.cursor = cursorColumn > width ? width : cursorColumn;
  f.draw();
  f.placeCursor();
  showCursor(true);

  std::uint8_t exitCode = 0;
  while (!exitCode) {
    std::uint8_t c = readKeyWithClock();
    if (c == 0) {
      showCursor(false);
      const std::uint8_t scan = readKeyWithClock();
      exitCode = extendedKey(f, scan);
      afterExtendedKey(f, scan);
      continue;
    }
    if (forceUpperCase && c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
    if (!characterAllowed(c)) continue;
    if (c == 0x08)
      backspace(f);
    else if (c == fieldEnter || c == fieldEscape)
      exitCode = c;
    else
      typeCharacter(f, static_cast<char>(c));
  }

  cursorColumn = f.cursor - f.viewStart + 1;
  while (!f.work.empty() && f.work.back() == ' ') f.work.pop_back();
  // The edited text is stored after Esc as well, so a caller that wants to discard changes must
  // keep its own copy. Trailing blanks the user typed are lost along with the padding.
  text = std::string_view(f.work).substr(0, static_cast<std::size_t>(maxLength));
  // Leaving with insert still on would otherwise leave the block cursor behind for the rest of the
  // program.
  if (f.insert) platform::setCursorShape(f.shapeBeforeInsert);
  showCursor(true);
  return exitCode;
}
