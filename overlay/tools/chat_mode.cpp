// Entry 6: chat mode. The screen is split: what the other side types shows
// in the upper half, what the user types in the lower half, each wrapped
// at word ends. Every key goes to the line as it is typed (Enter as CR, and
// LF after it where the line wants one; Backspace as BS), so the other side
// sees the typing as it happens. Escape sequences the other side sends are
// left out of the upper half. Esc leaves.
#include <string>
#include <vector>

#include "ground/session.h"
#include "overlay/entries.h"
#include "overlay/tools/tool_screen.h"
#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "serial/driver.h"
#include "ui/frames.h"

namespace {

constexpr int kWidth = 78, kLeft = 2;
constexpr int kTheirTop = 2, kTheirRows = 11, kOurTop = 15, kOurRows = 10;
constexpr int kTabWidth = 8;

struct Pane {
  int top, rows;
  std::vector<std::string> lines{std::string()};  // the last is being typed
};

void newLine(Pane& p) {
  p.lines.emplace_back();
  while (static_cast<int>(p.lines.size()) > p.rows) p.lines.erase(p.lines.begin());
}

// A character at the end of the line, the last word carried to a new line
// when the line is full.
void addChar(Pane& p, char c) {
  std::string& line = p.lines.back();
  if (static_cast<int>(line.size()) < kWidth) {
    line.push_back(c);
    return;
  }
  if (c == ' ') {
    newLine(p);
    return;
  }
  const std::size_t space = line.rfind(' ');
  std::string carried;
  if (space != std::string::npos && space > 0) {
    carried = line.substr(space + 1);
    line.erase(space);
  }
  newLine(p);
  p.lines.back() = carried;
  p.lines.back().push_back(c);
}

void backOne(Pane& p) {
  if (!p.lines.back().empty()) p.lines.back().pop_back();
}

void drawPane(const Pane& p, std::uint8_t attr) {
  for (int r = 0; r < p.rows; ++r) {
    const std::size_t i = static_cast<std::size_t>(r);
    writeAt(fitted(i < p.lines.size() ? std::string_view(p.lines[i]) : std::string_view(), kWidth), p.top + r, kLeft,
            attr);
  }
}

void placeCursor(const Pane& ours) {
  const int row = ours.top + static_cast<int>(ours.lines.size()) - 1;
  platform::setCursorPosition(row - 1, kLeft - 1 + std::min(static_cast<int>(ours.lines.back().size()), kWidth - 1));
}

// The other side's bytes: text and line ends shown, escape sequences and
// other control bytes left out.
struct Receiver {
  enum : unsigned char { text, escape, sequence } state = text;
  bool afterCr = false;
};

void received(Receiver& r, Pane& theirs, std::uint8_t b) {
  if (r.state == Receiver::escape) {
    r.state = b == '[' ? Receiver::sequence : Receiver::text;
    return;
  }
  if (r.state == Receiver::sequence) {
    if (b >= 0x40 && b <= 0x7E) r.state = Receiver::text;
    return;
  }
  const bool cr = b == '\r';
  if (b == 27) r.state = Receiver::escape;
  else if (cr || (b == '\n' && !r.afterCr)) newLine(theirs);
  else if (b == 8 || b == 127) backOne(theirs);
  else if (b == '\t') do addChar(theirs, ' '); while (theirs.lines.back().size() % kTabWidth != 0);
  else if (b >= 32) addChar(theirs, static_cast<char>(b));
  r.afterCr = cr;
}

void typed(Pane& ours, int key) {
  if (key == kEnterKey) {
    sendTyped(terminalOptions.addLineFeed ? "\r\n" : "\r");
    newLine(ours);
  } else if (key == kBackspaceKey) {
    sendTyped("\b");
    backOne(ours);
  } else if (key >= 32 || key == '\t') {
    const char c = static_cast<char>(key);
    sendTyped(std::string_view(&c, 1));
    if (key == '\t') do addChar(ours, ' '); while (ours.lines.back().size() % kTabWidth != 0);
    else addChar(ours, c);
  }
}

}  // namespace

std::int16_t entryChatMode(OverlayArgs&) {
  if (!portOpen) {
    messageBox("Chat mode", "The port is not open");
    return 0;
  }
  ToolScreen saved;
  takeToolScreen(saved);
  drawFrame(toolColours::frame(), 1, 1, 80, 25, frameDouble);
  writeCentredIn(" Chat: the other side above, you below ", 1, 2, 79, toolColours::title());
  writeAt('\xCC' + std::string(78, '\xCD') + '\xB9', 13, 1, toolColours::frame());
  writeCentredIn(" You (what you type goes out as you type it) ", 13, 2, 79, toolColours::title());
  writeCentredIn(" Esc leaves ", 25, 2, 79, toolColours::frame());
  // Row 14 keeps the two halves apart.
  Pane theirs{kTheirTop, kTheirRows}, ours{kOurTop, kOurRows};
  Receiver receiver;
  showCursor(true);
  for (;;) {
    drawPane(theirs, makeAttr(14, 1));
    drawPane(ours, makeAttr(15, 1));
    placeCursor(ours);
    waitForKeyOrLine(-1);
    while (!receiveEmpty()) received(receiver, theirs, translatedByte(readByte()));
    if (!platform::keyPressed()) continue;
    const int key = readToolKey();
    if (key == kEscKey) break;
    if (key >= kExtendedKey) offerToScreenTools(key);
    else typed(ours, key);
  }
  giveToolScreenBack(saved);
  return 1;
}
