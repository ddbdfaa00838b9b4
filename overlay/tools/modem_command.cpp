// Entry 13: a command for the modem. The user types it, it goes to the
// modem with a CR, and what the modem answers shows under it: what
// arrives until a final result code (OK, ERROR, CONNECT ...) or for
// kAnswerMs at most. One command after another until Esc. With a call up
// the text would reach the board instead, and a direct line has no modem,
// so neither is talked to.
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "ground/session.h"
#include "overlay/entries.h"
#include "overlay/tools/line_window.h"
#include "overlay/tools/tool_screen.h"
#include "platform/dos/clock.h"
#include "platform/line/line_port.h"
#include "serial/driver.h"
#include "ui/field_editor.h"
#include "ui/frames.h"

namespace {

constexpr int kLeft = 6, kRight = 75, kTop = 4, kBottom = 21;
constexpr int kFieldRow = kTop + 1;
constexpr int kAnswerMs = 3000;
constexpr std::array<std::string_view, 8> kFinalCodes = {"OK",         "ERROR", "CONNECT",      "NO CARRIER",
                                                         "BUSY",       "NO DIALTONE", "NO DIAL TONE", "NO ANSWER"};

bool isFinal(std::string_view line) {
  for (const std::string_view code : kFinalCodes)
    if (line.substr(0, code.size()) == code) return true;
  return false;
}

// What arrives for the command, line by line into the window.
void showAnswer(LineWindow& window) {
  const std::uint64_t deadline = platform::monotonicMs() + kAnswerMs;
  std::string line;
  bool any = false;
  for (;;) {
    const std::uint64_t now = platform::monotonicMs();
    if (now >= deadline) break;
    if (!waitForKeyOrLine(static_cast<int>(deadline - now))) break;
    if (receiveEmpty()) {
      // A key: Esc stops the wait, other keys wait for their turn.
      if (readToolKey() == kEscKey) break;
      continue;
    }
    const std::uint8_t b = translatedByte(readByte());
    if (b == '\r' || b == '\n') {
      if (line.empty()) continue;
      setLastWindowLine(window, line);
      drawLineWindow(window);
      const bool final = isFinal(line);
      line.clear();
      addWindowLine(window, "");
      if (final) return;
      continue;
    }
    if (b < 32) continue;
    any = true;
    line.push_back(static_cast<char>(b));
    setLastWindowLine(window, line);
    drawLineWindow(window);
  }
  if (!line.empty()) addWindowLine(window, "");
  if (!any) {
    setLastWindowLine(window, "(no answer)");
    addWindowLine(window, "");
  }
  drawLineWindow(window);
}

}  // namespace

std::int16_t entryModemCommand(OverlayArgs&) {
  if (!portOpen) {
    messageBox("Modem command", "The port is not open");
    return 0;
  }
  if (platform::lineIsDirect(comPortNumber)) {
    char port[40];
    std::snprintf(port, sizeof port, "COM%d is a direct line", comPortNumber);
    messageBox(port, "There is no modem to talk to");
    return 0;
  }
  if (carrierDetect()) {
    messageBox("A call is up", "Hang up before talking to the modem");
    return 0;
  }
  ToolScreen saved;
  takeToolScreen(saved);
  drawToolWindow(kLeft, kTop, kRight, kBottom, "Modem command", "Enter sends, Esc leaves");
  const std::string label = "Command: ";
  writeAt(label, kFieldRow, kLeft + 2, toolColours::text());
  writeAt(std::string(kRight - kLeft - 1, '\xC4'), kFieldRow + 1, kLeft + 1, toolColours::frame());
  LineWindow window{kFieldRow + 2, kLeft + 2, kBottom - kFieldRow - 3, kRight - kLeft - 3, {}};
  drawLineWindow(window);
  setFieldOptions(1, 1, 0, 1, 0, 0, 1);
  const int column = kLeft + 2 + static_cast<int>(label.size());
  PString<80> command = "AT";
  std::int16_t sent = 0;
  for (;;) {
    int cursor = 0;
    std::uint8_t how = 0;
    while (how != fieldEnter && how != fieldEscape)
      how = editField(toolColours::field(), column, kFieldRow, command, 80, kRight - 1 - column, cursor);
    showCursor(false);
    if (how == fieldEscape) break;
    if (command.empty()) continue;
    // What the modem said before (a RING, say) shows, but is not the
    // command's answer.
    std::string before;
    while (!receiveEmpty()) {
      const std::uint8_t b = translatedByte(readByte());
      if (b >= 32) before.push_back(static_cast<char>(b));
      else if (!before.empty() && (b == '\r' || b == '\n')) addWindowLine(window, before), before.clear();
    }
    if (!before.empty()) addWindowLine(window, before);
    addWindowLine(window, std::string("> ").append(command.view()));
    addWindowLine(window, "");
    drawLineWindow(window);
    if (!sendTyped(command.str() + '\r')) break;
    ++sent;
    showAnswer(window);
  }
  giveToolScreenBack(saved);
  return sent;
}
