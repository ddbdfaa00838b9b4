// The escape-sequence parser shared by the ANSI and VT100 emulations: CSI
// parameters and final bytes (ECMA-48), the SCS designations of ESC ( and
// ESC ) (DEC VT100), and the collector of ANSI music texts (CSI M ... SO).
#include <algorithm>
#include <string>

#include "emul/answer.h"
#include "emul/emulation.h"
#include "emul/music.h"
#include "emul/state.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "ui/screen.h"

namespace {

constexpr int kError = -1;

// A parameter text holds only digits and "?"; empty or with "?" is an error.
int paramValue(int i) {  // 1-based
  if (i < 1 || i > kSeqParams) return kError;
  const PString<3>& text = seqParams[i - 1];
  if (text.empty()) return kError;
  int value = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (c < '0' || c > '9') return kError;
    value = value * 10 + (c - '0');
  }
  return value;
}

// n with default d: an error gives d.
int paramOr(int d) {
  const int v = paramValue(1);
  return v == kError ? d : v;
}
// The cursor rules also take d for 0 and when no parameter was given.
int countOr(int i, int d) {
  if (seqParamCount < i) return d;
  const int v = paramValue(i);
  return v == kError || v == 0 ? d : v;
}

int cursorX() { return platform::consoleWhereX(); }
int cursorY() { return platform::consoleWhereY(); }

// Targets outside the window are ignored by the console writer: no clamping.
// Every move clears the VT100 last column flag, one that is ignored too.
void moveCursor(int column, int row) {
  wrapPending = false;
  platform::consoleGotoXY(column, row);
}

// CUU, CUD, CUF, CUB by the count in parameter 1.
void moveBy(int columns, int rows, EdgeRule edges) {
  const int fromRow = cursorY();
  int x = cursorX() + columns, y = fromRow + rows;
  if (edges == EdgeRule::stopAtMargin) {
    const platform::ConsoleWindow w = platform::consoleWindow();
    const int windowRows = w.bottom - w.top + 1;
    const int top = fromRow >= scrollTop ? scrollTop : 1;
    const int bottom = std::min(fromRow <= scrollBottom ? static_cast<int>(scrollBottom) : windowRows, windowRows);
    x = std::clamp(x, 1, w.right - w.left + 1);
    y = std::clamp(y, top, std::max(top, bottom));
  }
  moveCursor(x, y);
}

void appendParamChar(std::uint8_t b) {
  if (seqParamsDropped) return;
  if (seqParamCount == 0) seqParamCount = 1;
  PString<3>& text = seqParams[seqParamCount - 1];
  if (text.length < text.capacity()) text.chars[text.length++] = static_cast<char>(b);  // a fourth is dropped
}

void nextParam() {
  if (seqParamCount >= kSeqParams) {
    seqParamsDropped = true;
    return;
  }
  seqParamCount = seqParamCount == 0 ? 2 : static_cast<std::uint8_t>(seqParamCount + 1);
  seqParams[seqParamCount - 1].clear();
}

// CUP/HVP: row ; column, each 1 when missing or 0. Parameters past the
// second are ignored, as ECMA-48 gives CUP two.
void cursorPosition() {
  int row = 1, column = 1;
  if (seqParamCount >= 1) row = countOr(1, 1);
  if (seqParamCount >= 2) column = countOr(2, 1);
  moveCursor(column, row);
}

void blankRows(int first, int last) {
  for (int row = first; row <= last; ++row) writeAt(spaces(80), row, 1, 0x07);
}

// ED: the cleared rows are always whole rows in 07h.
void eraseInDisplay() {
  wrapPending = false;
  setTextColours(7, 0);
  switch (paramOr(0)) {
    case 0:
      blankRows(cursorY(), terminalRows);
      break;
    case 1:
      blankRows(1, cursorY());
      break;
    case 2:
      platform::consoleClearWindow();
      break;
    default:
      break;
  }
  restoreTerminalColours();
}

// EL: blanks in 07h; the cursor stays.
void eraseInLine() {
  wrapPending = false;
  const int x = cursorX(), y = cursorY();
  switch (paramOr(0)) {
    case 0:
      writeAt(spaces(static_cast<std::int16_t>(81 - x)), y, x, 0x07);
      break;
    case 1:
      writeAt(spaces(static_cast<std::int16_t>(x)), y, 1, 0x07);
      break;
    case 2:
      writeAt(spaces(80), y, 1, 0x07);
      break;
    default:
      break;
  }
}

void setSgrState(std::uint8_t value) {
  static constexpr std::uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ECMA-48 colour order to PC
  switch (value) {
    case 0:
      sgrForeground = 7;
      termBackground = 0;
      sgrBold = sgrBlink = false;
      break;
    case 1:
      sgrBold = true;
      break;
    case 4:  // underline: cyan on a colour display, bright blinking on monochrome
      if (colourDisplay) {
        sgrForeground = 3;
        termBackground = 0;
      } else {
        sgrBold = sgrBlink = true;
      }
      break;
    case 5:
      sgrBlink = true;
      break;
    case 7:  // reverse
      sgrForeground = 0;
      termBackground = 7;
      break;
    default:
      if (value >= 30 && value <= 37) sgrForeground = kAnsiToPc[value - 30];
      else if (value >= 40 && value <= 47) termBackground = kAnsiToPc[value - 40];
      break;
  }
}

void applySgrColours() {
  termForeground = static_cast<std::uint8_t>(sgrForeground + (sgrBold ? 8 : 0) + (sgrBlink && !noBlink ? 128 : 0));
  restoreTerminalColours();
}

// The colours are worked out and applied once for the whole list: nothing
// is drawn between its values, so the result is the same as applying each.
void selectGraphicRendition() {
  if (seqParamCount == 0) {
    setSgrState(0);
  } else {
    for (int i = 1; i <= seqParamCount; ++i) {
      const int v = paramValue(i);
      setSgrState(static_cast<std::uint8_t>(v == kError ? 1 : v % 256));
    }
  }
  applySgrColours();
}

void deviceStatus() {
  const int v = paramValue(1);
  if (v == 5) {
    sendAnswer("\x1b[0n");  // DSR: ready, no malfunction
  } else if (v == 6) {      // CPR, 1-based within the window
    sendAnswer("\x1b[" + std::to_string(cursorY()) + ";" + std::to_string(cursorX()) + "R");
  }
}

// DECSTBM. Out-of-range edges fall back to the window's; an inverted region
// is the whole window.
void setScrollRegion() {
  if (seqParamCount == 0) {
    scrollTop = 1;
    scrollBottom = terminalRows;
    scrollRegionSet = false;
    return;
  }
  if (seqParamCount != 2) return;
  const int top = paramValue(1), bottom = paramValue(2);
  scrollTop = static_cast<std::uint8_t>(top == kError || top < 1 || top > terminalRows ? 1 : top);
  scrollBottom = static_cast<std::uint8_t>(bottom == kError || bottom < 1 || bottom > terminalRows ? terminalRows : bottom);
  if (scrollBottom < scrollTop) {
    scrollTop = 1;
    scrollBottom = terminalRows;
  }
  scrollRegionSet = scrollBottom != terminalRows;
}

bool isMusicByte(std::uint8_t b) {
  if (b >= '0' && b <= '9') return true;
  if (b >= 'A' && b <= 'G') return true;
  switch (b) {
    case '#': case '+': case '-': case 'L': case 'M': case 'S':
    case '<': case '>': case 'O': case 'P': case 'T': case 'N':
      return true;
    default:
      return false;
  }
}

void storeMusicByte(std::uint8_t b) {
  // The text holds 250 characters; later ones are dropped and the text is
  // still played when its SO arrives.
  if (musicLength >= kMusicTextCapacity) return;
  ++musicLength;
  musicText.length = musicLength;
  musicText[musicLength - 1] = static_cast<char>(b);
}

void parseMusicByte(std::uint8_t b) {
  if (isMusicByte(b)) {
    storeMusicByte(b);
    return;
  }
  if (b == 14) {  // SO ends the text
    storeMusicByte(b);
    musicText.length = musicLength;
    if (musicEnabled) playMusicText(musicText);
  }
  endSequence();
}

}  // namespace

void startSequence() {
  sequenceCollecting = true;
  seqParamCount = 0;
  seqParams[0].clear();
  seqParamsDropped = false;
}

void endSequence() {
  sequenceCollecting = false;
  musicCollecting = false;
}

void applySgr(std::uint8_t value) {
  setSgrState(value);
  applySgrColours();
}

void parseSequenceByte(std::uint8_t b, EdgeRule edges) {
  if (musicCollecting) {
    parseMusicByte(b);
    return;
  }
  switch (b) {
    case '0':
      if (emulationState == '(') {
        g0Set = charsetLineDrawing;
        break;
      }
      if (emulationState == ')') {
        g1Set = charsetLineDrawing;
        break;
      }
      appendParamChar(b);
      return;
    case '1': case '2': case '3': case '4': case '5':
    case '6': case '7': case '8': case '9': case '?':
      appendParamChar(b);
      return;
    case ';':
      nextParam();
      return;
    case 'A':
      if (emulationState == '(') g0Set = charsetUk;
      else if (emulationState == ')') g1Set = charsetUk;
      else moveBy(0, -countOr(1, 1), edges);  // CUU
      break;
    case 'B':
      if (emulationState == '(') g0Set = charsetAscii;
      else if (emulationState == ')') g1Set = charsetAscii;
      else moveBy(0, countOr(1, 1), edges);  // CUD
      break;
    case 'C':  // CUF
      moveBy(countOr(1, 1), 0, edges);
      break;
    case 'D':  // CUB
      moveBy(-countOr(1, 1), 0, edges);
      break;
    case 'c':  // DA: a VT100 with no options
      if (paramOr(0) == 0) sendAnswer("\x1b[?1;0c");
      break;
    case 'g': {  // TBC
      const int n = paramOr(0);
      if (n == 0) {
        const int x = cursorX();
        if (x >= 1 && x <= kTabColumns) tabStops[x] = false;
      } else if (n == 3) {
        for (int x = 1; x <= kTabColumns; ++x) tabStops[x] = false;
      }
      break;
    }
    case 'H':  // CUP
    case 'f':  // HVP
      cursorPosition();
      break;
    case 'J':  // ED
      eraseInDisplay();
      break;
    case 'K':  // EL
      eraseInLine();
      break;
    case 'M':
      // CSI M with no parameters opens an ANSI music text (ended by SO).
      if (emulationState == '[') {
        musicLength = 0;
        musicText.clear();
        storeMusicByte('M');
        musicCollecting = true;
        return;
      }
      break;
    case 'm':  // SGR
      selectGraphicRendition();
      break;
    case 'n':  // DSR
      deviceStatus();
      break;
    case 'r':  // DECSTBM
      setScrollRegion();
      break;
    case 's':  // SCOSC
      savedWrapPending = wrapPending;
      savedCursorX = static_cast<std::uint8_t>(cursorX());
      savedCursorY = static_cast<std::uint8_t>(cursorY());
      break;
    case 'u':  // SCORC
      moveCursor(savedCursorX, savedCursorY);
      break;
    default:
      break;
  }
  endSequence();
}
