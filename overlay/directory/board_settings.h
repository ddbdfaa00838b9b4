#pragma once
// An entry's own terminal and line settings, which entries 50 and 49 put
// over those of the setup when its call comes up: the "Terminal" text
// (ANSI, VT100, AVATAR or RAW) and the "Line settings" text (a speed, a
// framing such as 7E1, or both: "2400 7E1"). Empty texts change nothing.
// What was set up comes back before the next dial and at a hang-up.
#include <cstdint>
#include <string>
#include <string_view>

// The terminal kind a text names, in any letter case.
bool terminalKindFromText(std::string_view text, std::uint8_t& kind);

struct BoardLineSettings {
  bool hasSpeed = false, hasFraming = false;
  std::uint16_t speed = 0;
  char parity = 'N';
  std::uint8_t dataBits = 8, stopBits = 1;
};
// "19200", "7E1", "2400 7E1" or "24007E1"; false for anything else.
bool lineSettingsFromText(std::string_view text, BoardLineSettings& out);

// The hint the editor shows under each text, and the reason a text is not
// taken ("" when it is).
extern const char* const kTerminalTextHint;
extern const char* const kLineTextHint;

// Puts back what the setup holds where a board's texts changed it.
void givePerBoardSettingsBack();
