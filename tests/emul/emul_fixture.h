#pragma once
// Emulation tests start from a blank 80 x 24 terminal window on the 25-row
// page, the colours 7 on 0, tab stops every 8 columns, and answers to the
// host collected in `answers` instead of going to the line.
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/headless.h"

class EmulTest : public HeadlessTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The terminal as SetUp leaves it: page, console, session records and
  // emulation state fresh, no answers.
  void resetTerminal();

  // Feeds the bytes one by one to the emulation of terminalKind.
  void feed(std::string_view bytes);
  void feed(std::uint8_t kind, std::string_view bytes);
  void setKind(std::uint8_t kind);

  // The cursor in the terminal window, 1-based.
  int cursorX() const;
  int cursorY() const;

 public:
  static std::string answers;
};

// Everything a byte stream leaves behind that the eye or the host can see:
// the page, the cursor, the current attribute and the answers.
struct TerminalPicture {
  std::string page;
  int x, y;
  std::uint8_t attr;
  std::string answers;
  bool operator==(const TerminalPicture&) const = default;
};
TerminalPicture takePicture(const std::string& answers);
