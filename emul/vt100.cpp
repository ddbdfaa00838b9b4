// The VT100 emulation: C0 controls, the two-byte ESC commands, G0/G1 with SO
// and SI, the scrolling region and the deferred wrap at the right margin
// (DEC VT100 User Guide, ch. 3).

#include "emul/answer.h"
#include "emul/emulation.h"
#include "emul/line_drawing.h"
#include "emul/state.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/pc/text_page.h"
#include "ui/screen.h"

namespace {

int cursorX() { return platform::consoleWhereX(); }
int cursorY() { return platform::consoleWhereY(); }
bool afterEsc() { return emulationState == 27; }

// The row the main loop copies into the scroll-back once the byte is done:
// the one above the cursor as the byte arrives. When the byte scrolls, the
// finished line has moved up into that row; when the cursor simply moves
// down, it is the row above the finished line. 0 (none) on row 1.
void markFinishedRow() { finishedLineRow = static_cast<std::uint8_t>(cursorY() - 1); }

bool atLastColumn() { return platform::cursorColumn() + 1 >= platform::consoleWindow().right; }

// LF, VT, FF: inside the region's last row the region scrolls; elsewhere the
// console writer moves down (scrolling the whole window on its last row).
void lineFeed() {
  wrapPending = false;
  if (cursorY() == scrollBottom)
    scrollRegionUp(scrollTop, scrollBottom);
  else
    platform::consoleWrite(10);
}

// Column 1 of the next line, scrolling the region on its last row as a line
// feed does.
void carriageReturnLineFeed() {
  wrapPending = false;
  if (cursorY() == scrollBottom) {
    scrollRegionUp(scrollTop, scrollBottom);
    platform::consoleGotoXY(1, cursorY());
  } else {
    platform::consoleWrite("\r\n");
  }
}

void nextLine() {  // NEL
  markFinishedRow();
  carriageReturnLineFeed();
}

void reverseIndex() {  // RI
  wrapPending = false;
  if (cursorY() == scrollTop)
    insertRegionLines(1, scrollTop, scrollBottom);
  else
    platform::consoleGotoXY(cursorX(), cursorY() - 1);
}

// One byte of text to the console writer, except in the last column: the
// console writer would wrap at once (scrolling the screen for a character
// in the bottom right corner), while the VT100 keeps the cursor there and
// wraps only before the next character shown. CR and LF, which the
// line-drawing set can produce, clear a pending wrap; BEL leaves it.
void show(std::uint8_t b) {
  switch (b) {
    case 7:
      platform::consoleWrite(b);
      return;
    case 10:
    case 13:
      wrapPending = false;
      platform::consoleWrite(b);
      return;
    default:
      break;
  }
  // A flag left from a cursor that something else has moved since is void.
  if (wrapPending && atLastColumn()) carriageReturnLineFeed();
  wrapPending = false;
  if (!atLastColumn()) {
    platform::consoleWrite(b);
    return;
  }
  const char cell = static_cast<char>(b);
  writeAt(std::string_view(&cell, 1), platform::cursorRow() + 1, platform::cursorColumn() + 1, platform::consoleAttr());
  wrapPending = true;
}

// Text goes out through the active set, G1 while SO is in force, else G0.
// Every byte shown as text takes this way, also the introducers and command
// letters that arrive without ESC: so "#" is the pound sign in the United
// Kingdom set and "c" the FF symbol in the line-drawing set.
void characterSetOutput(std::uint8_t b) {
  switch (shiftOut ? g1Set : g0Set) {
    case charsetUk:
      show(b == '#' ? 0x9C : b);  // the pound sign replaces "#"
      return;
    case charsetLineDrawing:
      // The replacement goes out like any byte, so 0Dh, 0Ah and 07h act as
      // CR, LF and BEL.
      if (b >= kLineDrawingFirst && b <= kLineDrawingLast) {
        show(lineDrawingTable[b - kLineDrawingFirst]);
        return;
      }
      show(b);
      return;
    default:
      show(b);
  }
}

// DECRC: a cursor saved with its wrap pending comes back with it.
void restoreCursor() {
  platform::consoleGotoXY(savedCursorX, savedCursorY);
  wrapPending = savedWrapPending && atLastColumn();
}

void textOrSequence(std::uint8_t b) {
  if (sequenceCollecting)
    parseSequenceByte(b, EdgeRule::stopAtMargin);
  else
    characterSetOutput(b);
}

}  // namespace

// Whole rows move as one block: a stream at the region's bottom scrolls it
// for every line.
void scrollRegionUp(int top, int bottom) {
  if (bottom > top)
    platform::copyPageBytes(cellOffset(top, 1), cellOffset(top + 1, 1), static_cast<std::size_t>(bottom - top) * 160);
  platform::fillPageCells(cellOffset(bottom, 1), 80, ' ', 0x07);
}

void insertRegionLines(int count, int top, int bottom) {
  if (count < 1) return;
  const int moved = bottom - count - top + 1;  // rows top..bottom-count
  if (moved > 0)
    platform::copyPageBytes(cellOffset(top + count, 1), cellOffset(top, 1), static_cast<std::size_t>(moved) * 160);
  for (int r = top; r <= top + count - 1; ++r) platform::fillPageCells(cellOffset(r, 1), 80, ' ', 0x07);
}

void emulateVt100(std::uint8_t b) {
  switch (b) {
    case 27:
    case 0:
      break;
    case '[':  // CSI
    case '(':  // SCS G0
    case '#':  // DECDHL, DECSWL, DECDWL, DECALN
    case ')':  // SCS G1
      if (afterEsc()) {
        startSequence();
      } else {
        characterSetOutput(b);
        endSequence();
      }
      break;
    case 7:
      ringBell();
      break;
    case 9:
      wrapPending = false;
      nextTab();
      break;
    case 8:
      wrapPending = false;
      backspaceOnScreen();
      break;
    case '3': case '4': case '5': case '6': case '8':
      if (emulationState == '#' && sequenceCollecting)
        endSequence();  // line size and the alignment pattern are not shown
      else if (afterEsc() && b == '8')
        restoreCursor();
      else
        textOrSequence(b);
      break;
    case '7':
      if (afterEsc()) {  // DECSC
        savedWrapPending = wrapPending;
        savedCursorX = static_cast<std::uint8_t>(cursorX());
        savedCursorY = static_cast<std::uint8_t>(cursorY());
      } else {
        textOrSequence(b);
      }
      break;
    case 'D':
      if (sequenceCollecting) {
        parseSequenceByte(b, EdgeRule::stopAtMargin);
      } else if (afterEsc()) {  // IND
        markFinishedRow();
        lineFeed();
      } else {
        characterSetOutput(b);
      }
      break;
    case 'E':
      if (afterEsc()) nextLine();
      else characterSetOutput(b);
      break;
    case 'H':
      if (sequenceCollecting) parseSequenceByte(b, EdgeRule::stopAtMargin);
      else if (afterEsc()) tabStops[cursorX()] = true;  // HTS
      else characterSetOutput(b);
      break;
    case 'M':
      if (afterEsc()) reverseIndex();
      else characterSetOutput(b);
      break;
    case 'Z':  // DECID: answered as DA
      if (afterEsc()) sendAnswer("\x1b[?1;0c");
      else characterSetOutput(b);
      break;
    case '=':  // DECKPNM
      if (afterEsc()) keypadNumeric = false;
      else characterSetOutput(b);
      break;
    case '>':  // DECKPAM
      if (afterEsc()) keypadNumeric = true;
      else characterSetOutput(b);
      break;
    case 'c':
    case '<':
      // ESC c (RIS) and ESC < (leave VT52 mode) change nothing here.
      if (sequenceCollecting) parseSequenceByte(b, EdgeRule::stopAtMargin);
      else if (!afterEsc()) characterSetOutput(b);
      break;
    case 10:
    case 11:
    case 12:
      if (b != 10) markFinishedRow();
      lineFeed();
      break;
    case 15:  // SI
      shiftOut = false;
      break;
    case 14:  // SO
      shiftOut = true;
      break;
    default:
      if (sequenceCollecting)
        parseSequenceByte(b, EdgeRule::stopAtMargin);
      else
        characterSetOutput(b);
  }
  emulationState = b;
}
