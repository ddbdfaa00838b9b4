#pragma once
// Small pieces the dialing menu, its editor and the dialer share: a yes/no
// question, a one-line prompt, the wait for any key, and their colours.
#include <cstdint>
#include <string>
#include <string_view>

#include "ground/pstring.h"
#include "ui/screen.h"

// A screen that takes over the display keeps the page, the cursor's place
// (where the console writer goes on writing) and whether the cursor shows,
// and gives all three back when it ends; meanwhile the cursor is hidden.
class ScreenTakeover {
 public:
  ScreenTakeover();
  ~ScreenTakeover();
  ScreenTakeover(const ScreenTakeover&) = delete;
  ScreenTakeover& operator=(const ScreenTakeover&) = delete;

 private:
  ScreenImage page_;
  int row_, column_;
  bool hidden_;
};

// The menus' colours: the frame and its titles, labels, values, the bar,
// the help lines.
std::uint8_t dirFrameAttr();
std::uint8_t dirLabelAttr();
std::uint8_t dirValueAttr();
std::uint8_t dirBarAttr();
std::uint8_t dirHelpAttr();

enum class Answer : std::uint8_t { yes, no, back };
// Asks in a box until Y, N (or Enter, taken for the highlighted answer) or
// Esc; the screen under the box is put back.
Answer askYesNo(std::string_view question, std::string_view detail, bool yesFirst);

// A box with one field; true when the text was taken with Enter.
bool promptLine(std::string_view title, std::string_view label, PString<255>& text, int maxLength);

// Reads one key, an extended one whole.
void waitForAnyKey();
