// Entry 29, the macro menu: the extended keys with their macro texts, each
// key by the name TELVOR.CFG gives it. A key pressed here opens its own
// text; the list moves with the arrows, and Enter opens the marked key's,
// so that the arrow keys can be bound as well.
#include <algorithm>
#include <string>
#include <vector>

#include "core/help_screen.h"
#include "ground/session.h"
#include "overlay/config/config.h"
#include "overlay/config/key_names.h"
#include "overlay/entries.h"
#include "overlay/setup/setup_screen.h"
#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "ui/frames.h"
#include "ui/screen.h"

namespace {

// From the top come the frame, the help line, the heads and then the list; from the bottom, the
// frame, the hint and the rule that draw puts at kHintRow - 1. That is why the list ends at
// kSetupBottom - 3.
constexpr int kHelpRow = kSetupTop + 1, kHeadRow = kSetupTop + 2;
constexpr int kFirstRow = kSetupTop + 3, kLastRow = kSetupBottom - 3, kHintRow = kSetupBottom - 1;
constexpr int kVisibleRows = kLastRow - kFirstRow + 1;
constexpr int kNameColumn = kSetupLeft + 2, kTextColumn = 20;
// Serves as both field width and longest text, so a whole macro is visible while it is edited. It
// matches the PString<50> that draw reads from KeyMacroTable.
constexpr int kMacroLength = 50;

std::uint8_t frameAttr() { return makeAttr(11, 1); }

// Every key the file has a name for, in the table's order, then the codes
// without a name that carry a text (key.code-N).
std::vector<std::uint8_t> listedCodes() {
  std::vector<std::uint8_t> codes;
  for (int i = 0; i < keyNameCount; ++i) codes.push_back(keyNames[i].code);
  for (int code = 0; code < kKeyMacroCount; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    // The search runs over the growing list, so a code that already came from keyNames is not
    // added twice. This pass leaves out kCommandSlot even when it holds text.
    if (code != kCommandSlot && !KeyMacroTable[code].empty() && std::find(codes.begin(), codes.end(), c) == codes.end())
      codes.push_back(c);
  }
  return codes;
}

std::string macroKey(std::uint8_t code) { return std::string("key.").append(keyNameOfCode(code)); }

// runMacroMenu asks this before it looks a scan code up in the list, so a key named here never
// opens its own macro directly and is edited through Enter.
bool movesTheList(std::uint8_t scan) {
  using namespace platform::scan;
  return scan == up || scan == down || scan == pgUp || scan == pgDn || scan == home || scan == end;
}

void draw(const std::vector<std::uint8_t>& codes, int current, int top) {
  drawFrame(frameAttr(), kSetupLeft, kSetupTop, kSetupRight, kSetupBottom, frameDouble);
  writeAt(" Key macros ", kSetupTop, kSetupLeft + 3, frameAttr());
  writeAt("Press a key to edit its macro. \x18\x19 PgUp PgDn Home End move, Enter edits.", kHelpRow, kNameColumn,
          makeAttr(7, 1));
  writeAt("Key", kHeadRow, kNameColumn, makeAttr(11, 1));
  writeAt("Macro text", kHeadRow, kTextColumn, makeAttr(11, 1));
  const int count = static_cast<int>(codes.size());
  for (int i = 0; i < kVisibleRows && top + i < count; ++i) {
    const std::uint8_t code = codes[static_cast<std::size_t>(top + i)];
    const bool marked = top + i == current;
    std::string line = keyNameOfCode(code);
    // resize cuts a long name as well as padding a short one, so the text starts at kTextColumn
    // whatever the name's length.
    line.resize(static_cast<std::size_t>(kTextColumn - kNameColumn), ' ');
    line.append(KeyMacroTable[code].view());
    // The padded row ends one column before kSetupRight: it wipes what an earlier row left there
    // and spares the frame.
    line.resize(static_cast<std::size_t>(kSetupRight - kNameColumn), ' ');
    writeAt(line, kFirstRow + i, kNameColumn, marked ? makeBarAttr(0, 3) : makeAttr(15, 1));
  }
  if (top > 0) writeAt("\x18", kFirstRow, kSetupRight, frameAttr());
  if (top + kVisibleRows < count) writeAt("\x19", kLastRow, kSetupRight, frameAttr());
  std::string rule(static_cast<std::size_t>(kSetupRight - kSetupLeft + 1), '\xC4');
  rule.front() = '\xC7';
  rule.back() = '\xB6';
  writeAt(rule, kHintRow - 1, kSetupLeft, frameAttr());
  std::string hint;
  if (count) {
    const std::uint8_t code = codes[static_cast<std::size_t>(current)];
    const PString<50>& text = KeyMacroTable[code];
    hint = macroKey(code).append(": ");
    hint.append(text.empty() ? std::string("no macro, the key shows the help screen")
                             : helpMacroMeaning(text.str().c_str()));
  }
  hint.resize(static_cast<std::size_t>(kSetupRight - kNameColumn - 1), ' ');
  writeAt(hint, kHintRow, kNameColumn, makeAttr(7, 1));
  writeAt(" Esc back ", kSetupBottom, kSetupLeft + 3, frameAttr());
}

}  // namespace

void runMacroMenu() {
  // Collected once per run, so a key whose text is cleared here stays listed until the menu is
  // opened again. The texts themselves are read from KeyMacroTable at each draw.
  std::vector<std::uint8_t> codes = listedCodes();
  int current = 0, top = 0;
  for (;;) {
    const int count = static_cast<int>(codes.size());
    if (current < top) top = current;
    // With 10 visible rows and current at 12, top becomes 3, which makes the marked row the last
    // one shown.
    if (current >= top + kVisibleRows) top = current - kVisibleRows + 1;
    draw(codes, current, top);
    bool edit = false;
    const std::uint8_t key = readKeyWithClock();
    if (key == 27) return;
    if (key == 13) edit = true;
    if (key == 0) {
      const std::uint8_t scan = readKeyWithClock();
      if (movesTheList(scan)) {
        using namespace platform::scan;
        if (scan == up) current = current > 0 ? current - 1 : count - 1;
        else if (scan == down) current = current + 1 < count ? current + 1 : 0;
        else if (scan == pgUp) current = std::max(0, current - kVisibleRows);
        else if (scan == pgDn) current = std::min(count - 1, current + kVisibleRows);
        else if (scan == home) current = 0;
        else current = count - 1;
      } else if (scan < kKeyMacroCount && scan != kCommandSlot) {
        // The key that was pressed, brought into view and opened.
        auto at = std::find(codes.begin(), codes.end(), scan);
        // A key not yet listed joins the end of the list for this run, even if its edit is then
        // cancelled. The insertion may move the vector's storage, so the index below is taken from
        // the iterator it returns.
        if (at == codes.end()) at = codes.insert(codes.end(), scan);
        current = static_cast<int>(at - codes.begin());
        edit = true;
      }
    }
    if (!edit || codes.empty()) continue;
    // A key pressed directly may lie outside the rows on show, so the window is moved and drawn
    // again first; the field then opens over the marked row.
    if (current < top) top = current;
    if (current >= top + kVisibleRows) top = current - kVisibleRows + 1;
    draw(codes, current, top);
    editSettingInField(macroKey(codes[static_cast<std::size_t>(current)]), kFirstRow + current - top, kTextColumn,
                       kMacroLength, kMacroLength);
  }
}

std::int16_t entryMacroMenu(OverlayArgs&) {
  // Taken before the menu can change a setting, because finishSettingsChange compares against it
  // to decide what to apply and save. When the setup opens the menu through runMacroMenu, its own
  // snapshot does this job.
  const ConfigSnapshot before = configSnapshot();
  static ScreenImage saved;
  saveOrRestoreScreen(saved, true);
  const bool cursorWasHidden = platform::cursorHidden();
  showCursor(false);
  runMacroMenu();
  saveOrRestoreScreen(saved, false);
  showCursor(!cursorWasHidden);
  finishSettingsChange(before);
  return 1;
}
