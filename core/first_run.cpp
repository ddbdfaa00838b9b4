/*
 * Supplies the files for a new home directory and the hint shown on its first start. The files are
 * built on the first request and kept in static storage. The hint is put together anew from the
 * key table and the type of line, so it follows the user's bindings, and it is printed only when
 * firstStartOfHome is set and at least one part applies.
 */
#include "core/first_run.h"

#include <string_view>
#include <vector>

#include "core/help_screen.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/dos/keyboard.h"
#include "platform/line/line_port.h"
#include "script/sample_scripts.h"

bool firstStartOfHome = false;

const platform::DefaultFile* telvorDefaultFiles(int* count) {
  static std::uint8_t helpScreen[kHelpScreenBytes];
  static std::vector<platform::DefaultFile> files;
  // The list is filled once and never grows afterwards, which is what keeps the returned pointers
  // valid.
  if (files.empty()) {
    buildHelpScreen(helpScreen);
    files.push_back({"TELVOR.HLP", helpScreen, sizeof helpScreen});
    for (int i = 0; i < kSampleScriptCount; ++i)
      files.push_back({kSampleScripts[i].dosName, kSampleScripts[i].text.data(), kSampleScripts[i].text.size(), true});
  }
  *count = static_cast<int>(files.size());
  return files.data();
}

namespace {

// A key whose text starts with none of the four kinds shows the help
// screen; of the real keys the function keys are the ones a user tries.
int helpKey() {
  for (int code = platform::scan::f1; code <= platform::scan::f10; ++code) {
    const PString<50>& text = KeyMacroTable[code];
    if (text.empty() || std::string_view("!#$@").find(text[0]) == std::string_view::npos) return code;
  }
  // All ten function keys have a macro; the caller then leaves the part out.
  return -1;
}

// The whole text must match, and the lowest code wins. kCommandSlot is passed over even if its
// text matches.
int keyOf(std::string_view function) {
  for (int code = 0; code < kKeyMacroCount; ++code)
    if (code != kCommandSlot && KeyMacroTable[code] == function) return code;
  return -1;
}

void addPart(std::string& line, std::string_view part) {
  if (!line.empty()) line.append("  ");
  line.append(part);
}

}  // namespace

std::string firstStartLine() {
  std::string line;
  if (const int key = helpKey(); key >= 0) addPart(line, helpKeyName(static_cast<std::uint8_t>(key)).append(": the keys."));
  if (const int key = keyOf("@DIAL_MENU"); key >= 0)
    addPart(line, helpKeyName(static_cast<std::uint8_t>(key)).append(": dialing directory."));
  if (platform::lineConnection(comPortNumber) == "modem") addPart(line, "To call a board: ATDT host:port");
  return line;
}

void showFirstStartLine() {
  if (!firstStartOfHome) return;
  const std::string line = firstStartLine();
  if (line.empty()) return;
  platform::consoleWrite(line);
  platform::consoleWrite("\r\n");
}
