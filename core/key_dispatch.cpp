#include "core/key_dispatch.h"

#include <charconv>

#include "capture/scrollback.h"
#include "ground/overlay_loader.h"
#include "ground/scroll_lines.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/pc/speaker.h"
#include "ui/macro_send.h"
#include "ui/macros.h"
#include "ui/screen.h"
#include "ui/screen_tools.h"
#include "xfer/transfer.h"

std::int16_t exitNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') base = 16, ++i;
  const std::string_view digits = text.substr(i);
  // from_chars takes a sign of its own: "--5" or "$-1" must not pass as numbers.
  if (digits.empty() || digits[0] == '-' || digits[0] == '+') return 0;
  long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (error != std::errc() || end != digits.data() + digits.size()) return 0;
  if (negative) value = -value;
  // A hexadecimal constant fills the 16 bits ($FFFF is -1); decimal must fit.
  if (base == 16) return value > 0xFFFF || value < -0xFFFF ? 0 : static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  return value < -32768 || value > 32767 ? 0 : static_cast<std::int16_t>(value);
}

namespace {

void runCommandText(std::string_view text) {
  commandSlot().clear();
  if (text.find("%F") != std::string_view::npos) {
    static ScreenImage saved;
    saveOrRestoreScreen(saved, true);
    const int column = platform::consoleWhereX(), row = platform::consoleWhereY();
    PString<255> path = commandSlot();
    askPath(path);
    commandSlot() = path.view();
    platform::consoleGotoXY(column, row);
    if (commandSlot() == "|ESC|") commandSlot().clear();
    saveOrRestoreScreen(saved, false);
  }
  const PString<50> expanded = expandMacros(text, commandSlot().view());
  callOverlayText(ovl::runCommand, expanded.view());
}

// The first name equal to the text, exactly and case for case, runs; a text
// that names no function does nothing.
void runBuiltin(std::string_view text, std::uint8_t code) {
  for (int i = 0; i < builtinFunctionCount; ++i) {
    if (text == builtinFunctions[i].name) {
      builtinFunctions[i].run(code);
      return;
    }
  }
}

// The eight functions whose names hold "_" run with the line buffer given
// back; the held lines are written first so none are lost.
void runWithLineBufferReleased(std::string_view text, std::uint8_t code) {
  if (scrollLineCount > 0) {
    flushScrollLines(scrollLineCount);
    scrollLineCount = 0;
  }
  releaseScrollLineBuffer();
  runBuiltin(text, code);
  allocateScrollLineBuffer();
}

}  // namespace

void dispatchKey(std::uint8_t code) {
  if (code >= kKeyMacroCount) return;
  const PString<50> macro = KeyMacroTable[code];
  const char kind = macro.empty() ? '\0' : macro[0];
  const std::string_view rest = macro.view().substr(macro.empty() ? 0 : 1);
  switch (kind) {
    case '!':
      runCommandText(rest);
      return;
    case '#':
      exitCode = exitNumber(rest);
      exitRequested = true;
      return;
    case '$':
      sendMacro(rest);
      return;
    case '@':
      platform::speakerOff();
      if (macro.view().find('_') != std::string_view::npos) runWithLineBufferReleased(macro.view(), code);
      else runBuiltin(macro.view(), code);
      return;
    default:
      showScreenFile("TELVOR.HLP", true);
      return;
  }
}
