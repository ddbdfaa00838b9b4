/*
 * Draws small modal boxes over the text page and reads keys until one settles the question. Each
 * box first makes a ScreenTakeover, whose destructor puts the page and the cursor back on every
 * way out, so the caller gets only the answer. A key arrives as one byte, or as 0 followed by a
 * scan code that has to be read as well, or it would pass for the next key.
 */
#include "overlay/directory/directory_ui.h"

#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "ui/field_editor.h"
#include "ui/frames.h"
#include "ui/screen.h"

std::uint8_t dirFrameAttr() { return makeAttr(11, 1); }
std::uint8_t dirLabelAttr() { return makeAttr(14, 1); }
std::uint8_t dirValueAttr() { return makeAttr(15, 1); }
std::uint8_t dirBarAttr() { return makeBarAttr(0, 3); }
std::uint8_t dirHelpAttr() { return makeAttr(7, 1); }

namespace {
constexpr int kBoxLeft = 15, kBoxRight = 66, kBoxTop = 9, kBoxBottom = 14;

std::string padded(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}
}  // namespace

// The cursor's state is read in the initialisers, before showCursor(false) changes it; read later,
// hidden_ would no longer tell how the caller had it.
ScreenTakeover::ScreenTakeover()
    : row_(platform::cursorRow()), column_(platform::cursorColumn()), hidden_(platform::cursorHidden()) {
  saveOrRestoreScreen(page_, true);
  showCursor(false);
}

ScreenTakeover::~ScreenTakeover() {
  saveOrRestoreScreen(page_, false);
  platform::setCursorPosition(row_, column_);
  showCursor(!hidden_);
}

void waitForAnyKey() {
  if (readKeyWithClock() == 0) readKeyWithClock();
}

Answer askYesNo(std::string_view question, std::string_view detail, bool yesFirst) {
  const ScreenTakeover takeover;
  const std::uint8_t frame = dirFrameAttr();
  drawFrame(frame, kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, frameDouble);
  // 48 cells, columns 17 to 64, which leaves one blank column inside each side of the frame;
  // padded cuts a longer text to that.
  const std::size_t width = static_cast<std::size_t>(kBoxRight - kBoxLeft - 3);
  writeAt(padded(question, width), kBoxTop + 1, kBoxLeft + 2, dirValueAttr());
  writeAt(padded(detail, width), kBoxTop + 2, kBoxLeft + 2, dirLabelAttr());
  bool yes = yesFirst;
  Answer answer = Answer::back;
  for (;;) {
    writeAt("  Yes  ", kBoxTop + 4, kBoxLeft + 14, yes ? dirBarAttr() : dirValueAttr());
    writeAt("  No  ", kBoxTop + 4, kBoxLeft + 28, yes ? dirValueAttr() : dirBarAttr());
    const std::uint8_t key = readKeyWithClock();
    if (key == 'y' || key == 'Y') answer = Answer::yes;
    else if (key == 'n' || key == 'N') answer = Answer::no;
    else if (key == 13) answer = yes ? Answer::yes : Answer::no;
    else if (key == 27) answer = Answer::back;
    else if (key == 0) {
      const std::uint8_t code = readKeyWithClock();
      if (code == platform::scan::left || code == platform::scan::right) yes = !yes;
      continue;
    } else {
      continue;
    }
    break;
  }
  return answer;
}

bool promptLine(std::string_view title, std::string_view label, PString<255>& text, int maxLength) {
  const ScreenTakeover takeover;
  drawFrame(dirFrameAttr(), 5, kBoxTop, 76, kBoxTop + 4, frameDouble);
  writeAt(' ' + std::string(title) + ' ', kBoxTop, 8, dirFrameAttr());
  writeAt(std::string(label), kBoxTop + 2, 7, dirLabelAttr());
  writeAt(" Enter takes it, Esc goes back ", kBoxTop + 4, 8, dirFrameAttr());
  // Leaves one blank after the label: a label of 10 characters ends in column 16, the field starts
  // in column 18 and is 57 wide, up to column 74.
  const int column = 8 + static_cast<int>(label.size());
  int cursor = 0;
  showCursor(true);
  std::uint8_t how;
  // The field can also be left by other keys, which mean nothing with a single field, so it is
  // opened again with the same text and cursor.
  do {
    how = editField(makeAttr(0, 3), column, kBoxTop + 2, text, maxLength, 75 - column, cursor);
  } while (how != fieldEnter && how != fieldEscape);
  return how == fieldEnter;
}
