/*
 * Composes row 25 from the session state and puts the terminal's window, cursor and colours back.
 * drawStatusLine saves the cursor first, then writes a blank template with its separators, then
 * lays the texts and indicator letters over it; the reverse order would erase them. The online
 * layout wins over the manual one, and the idle one is left when neither a connection nor a
 * carrier is up. Colours come from setupRecord, looked up on each redraw.
 */
#include <string>

#include "ground/session.h"
#include "platform/dos/console.h"
#include "ui/screen.h"
#include "ui/status_line.h"

std::uint8_t savedCursorColumn = 1, savedCursorRow = 1;

namespace {
// The templates, as runs of code page 437 characters at their columns on a
// blank row: B3h vertical, C6h/B5h the separator ends, CDh double line, FEh
// the block before the timer.
struct Piece {
  int column;
  std::string_view text;
};
constexpr Piece kOnlinePieces[] = {{2, "\xB3"},          {26, "\xC6\xCD\xB5"}, {33, "\xC6\xCD\xB5"}, {45, "\xC6\xCD\xB5"},
                                   {55, "\xC6\xCD\xB5"}, {67, "\xFE"},         {79, "\xB3"}};
constexpr Piece kManualPieces[] = {{2, "\xB3"}, {7, "\xC6\xCD\xCD\xCD\xCD\xB5"}, {63, "\xC6\xCD\xCD\xCD\xB5"}, {79, "\xB3"}};
constexpr Piece kIdlePieces[] = {{2, "\xB3"}, {23, "\xC6\xB5"}, {60, "\xC6\xB5"}, {66, "\xC6\xB5"}, {79, "\xB3"}};

template <std::size_t N>
std::string buildTemplate(const Piece (&pieces)[N], std::size_t length) {
  // Columns count from 1 and string positions from 0, so the piece at column 79 lands at index 78.
  // The row must be long enough to hold each piece, since replace would otherwise lengthen it or
  // throw.
  std::string row(length, ' ');
  for (const Piece& p : pieces) row.replace(static_cast<std::size_t>(p.column - 1), p.text.size(), p.text);
  return row;
}

// The idle texts (18, 13 and 13 characters); the version goes between the
// second and the third.
constexpr std::string_view kIdleText1 = "  Ready to Dial   ";
constexpr std::string_view kIdleText2 = "Telvor Term v";
constexpr std::string_view kIdleText3 = " - No Carrier";
static_assert(kIdleText1.size() == 18 && kIdleText2.size() == 13 && kIdleText3.size() == 13);

std::uint8_t setupColour(std::size_t offset) { return setupRecord.byteAt(offset); }

// The first state that holds gives the word, so a running script hides an open capture. Each word
// has seven characters and fills columns 37 to 43.
std::string_view modeWord() {
  if (scriptRunning) return "Scripts";
  if (autoLogonArmed) return "Auto-On";
  if (captureOpen) return "Capture";
  if (printerEcho) return "Printer";
  if (antiOffActive) return "AntiOff";
  return "On-Line";
}
}  // namespace

PString<25> baudText(std::uint32_t speed) {
  switch (speed) {
    case 115200: return "115K";
    case 57600: return "57.6";
    case 38400: return "38.4";
    case 28800: return "28.8";
    case 19200: return "19.2";
    case 14400: return "14.4";
    case 300: return "300 ";  // every standard speed takes four columns
    default: return PString<25>(std::string_view(std::to_string(speed)));
  }
}

PString<25> lineSettingsText() {
  std::string text(baudText(terminalOptions.lineBaud).view());
  text.push_back(static_cast<char>(terminalOptions.lineParity));
  text += std::to_string(terminalOptions.lineDataBits) + std::to_string(terminalOptions.lineStopBits);
  return std::string_view(text);
}

PString<80> unscramble(std::string_view text) {
  PString<80> out = text;
  // The key starts at 256 minus the length and drops by one per character: 253, 252, 251 for three
  // characters. It depends on the length, so turning a text back needs that length unchanged.
  std::uint8_t k = static_cast<std::uint8_t>(256 - out.size());
  for (std::size_t i = 0; i < out.size(); ++i, --k) out[i] = static_cast<char>(out.byte(i) ^ k);
  return out;
}

// A cleared flag leaves its column untouched, so an old letter goes away when the template is
// redrawn, not here.
void showIndicators(int startColumn) {
  const std::uint8_t attr = makeAttr(setupColour(68), setupColour(66));
  const bool flags[4] = {antiOffActive, audibleBell, terminalOptions.localEcho, markerWatchEnabled};
  constexpr char kLetters[4] = {'A', 'B', 'E', 'D'};
  for (int i = 0; i < 4; ++i)
    if (flags[i]) writeAt(std::string_view(&kLetters[i], 1), 25, startColumn + i, attr);
}

void drawStatusLine(bool carrier) {
  savedCursorColumn = static_cast<std::uint8_t>(platform::consoleWhereX());
  savedCursorRow = static_cast<std::uint8_t>(platform::consoleWhereY());
  if (statusLineShown) {
    // Row 25 belongs to the status line, so a cursor found there is put back one row higher.
    if (savedCursorRow == 25) savedCursorRow = 24;
    const std::uint8_t frame = makeAttr(setupColour(65), setupColour(66));
    const std::uint8_t text = makeAttr(setupColour(67), setupColour(66));
    if (online) {
      writeAt(buildTemplate(kOnlinePieces, 80), 25, 1, frame);
      const std::string_view name = currentDirEntry.common.boardName.view();
      // Centres the name in 25 columns from column 2: nine characters start at 2 + 8 = 10.
      writeStringAt(name, 25, 2 + (25 - static_cast<int>(name.size())) / 2, text);
      showIndicators(29);
      writeAt(lineSettingsText(), 25, 48, makeAttr(setupColour(68), setupColour(66)));
      writeAt(modeWord(), 25, 37, makeAttr(setupColour(69), setupColour(70)));
    } else if (carrier) {
      writeAt(buildTemplate(kManualPieces, 79), 25, 1, frame);
      writeAt("Manual Connection with Telvor Term v" + std::string(kVersionText) + " @" +
                  std::string(lineSettingsText().view()),
              25, 14, text);
      showIndicators(3);
    } else {
      writeAt(buildTemplate(kIdlePieces, 80), 25, 1, frame);
      writeAt(kIdleText1, 25, 4, text);
      // Columns 28 to 59 are free here, which leaves six characters for the version beside the 26
      // fixed ones.
      writeAt(std::string(kIdleText2) + std::string(kVersionText) + std::string(kIdleText3), 25, 28, text);
      showIndicators(62);
    }
    fillAttr(11, 25, 68, text);  // where the main loop keeps its timer
  }
  platform::consoleSetWindow(1, 1, 80, terminalRows);
  platform::consoleGotoXY(savedCursorColumn, savedCursorRow);
  restoreTerminalColours();
}
