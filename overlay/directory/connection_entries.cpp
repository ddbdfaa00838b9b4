// The entries the connection set-up and the menus run for the dialer:
// cancelling an armed auto-logon or script (33), the connection step that
// counts the call (37), and the entry's own terminal (50) and line settings
// (49).
#include <algorithm>
#include <iterator>
#include <string>

#include "ground/dir_entry.h"
#include "ground/session.h"
#include "overlay/directory/board_settings.h"
#include "overlay/directory/directory_state.h"
#include "overlay/entries.h"
#include "platform/dos/clock.h"
#include "serial/driver.h"
#include "ui/frames.h"
#include "ui/status_line.h"

const char* const kTerminalTextHint = "ANSI, VT100, AVATAR or RAW; empty: as set up";
const char* const kLineTextHint = "a speed, a framing (7E1) or both (2400 7E1); empty: as set up";

namespace {
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upperOf(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out.push_back(upper(c));
  return out;
}

// What the setup held before a board's texts replaced it.
struct Given {
  bool terminal = false, line = false;
  std::uint8_t terminalKind = 0;
  TerminalOptions lineOptions{};
};
Given given;

void applyLine() {
  setLineParams(terminalOptions.lineBaud, static_cast<char>(terminalOptions.lineParity), terminalOptions.lineDataBits,
                terminalOptions.lineStopBits);
}
}  // namespace

bool terminalKindFromText(std::string_view text, std::uint8_t& kind) {
  const std::string t = upperOf(text);
  const struct {
    const char* name;
    std::uint8_t kind;
  } names[] = {{"ANSI", terminalAnsi}, {"VT100", terminalVt100}, {"AVATAR", terminalAvatar}, {"RAW", terminalRaw}};
  for (const auto& n : names)
    if (t == n.name) {
      kind = n.kind;
      return true;
    }
  return false;
}

bool lineSettingsFromText(std::string_view text, BoardLineSettings& out) {
  out = BoardLineSettings{};
  std::string t = upperOf(text);
  if (t.size() >= 3) {
    const char d = t[t.size() - 3], p = t[t.size() - 2], s = t[t.size() - 1];
    if (d >= '5' && d <= '8' && std::string_view("NOESM").find(p) != std::string_view::npos && (s == '1' || s == '2')) {
      out.hasFraming = true;
      out.dataBits = static_cast<std::uint8_t>(d - '0');
      out.parity = p;
      out.stopBits = static_cast<std::uint8_t>(s - '0');
      t.resize(t.size() - 3);
    }
  }
  if (!t.empty()) {
    unsigned speed = 0;
    for (char c : t) {
      if (c < '0' || c > '9' || speed > 65535) return false;
      speed = speed * 10 + static_cast<unsigned>(c - '0');
    }
    if (speed < 2 || speed > 65535) return false;
    out.hasSpeed = true;
    out.speed = static_cast<std::uint16_t>(speed);
  }
  return out.hasSpeed || out.hasFraming;
}

void givePerBoardSettingsBack() {
  if (given.terminal) terminalOptions.terminalKind = given.terminalKind;
  if (given.line) {
    terminalOptions.lineBaud = given.lineOptions.lineBaud;
    terminalOptions.lineParity = given.lineOptions.lineParity;
    terminalOptions.lineDataBits = given.lineOptions.lineDataBits;
    terminalOptions.lineStopBits = given.lineOptions.lineStopBits;
    if (portOpen) applyLine();
  }
  if (given.terminal || given.line) refreshStatusLine();
  given = Given{};
}

// 50: the entry's terminal; value 1 at a connection (0 gives the setup's
// back). A text that names none is noted, and nothing changes.
std::int16_t entryConnectionText50(OverlayArgs& args) {
  if (args.value == 0) {
    givePerBoardSettingsBack();
    return 1;
  }
  if (args.text.empty()) return 0;
  std::uint8_t kind = 0;
  if (!terminalKindFromText(args.text.view(), kind)) {
    addSessionNotice("Terminal \"" + args.text.str() + "\" of the entry is none of ANSI, VT100, AVATAR and RAW");
    return 0;
  }
  if (!given.terminal) {
    given.terminal = true;
    given.terminalKind = terminalOptions.terminalKind;
  }
  terminalOptions.terminalKind = kind;
  return 1;
}

// 49: the entry's line settings, the same way.
std::int16_t entryConnectionText49(OverlayArgs& args) {
  if (args.value == 0) {
    givePerBoardSettingsBack();
    return 1;
  }
  if (args.text.empty()) return 0;
  BoardLineSettings line;
  if (!lineSettingsFromText(args.text.view(), line)) {
    addSessionNotice("Line settings \"" + args.text.str() + "\" of the entry are not a speed and a framing like 7E1");
    return 0;
  }
  if (!given.line) {
    given.line = true;
    given.lineOptions = terminalOptions;
  }
  if (line.hasSpeed) terminalOptions.lineBaud = line.speed;
  if (line.hasFraming) {
    terminalOptions.lineParity = static_cast<std::uint8_t>(line.parity);
    terminalOptions.lineDataBits = line.dataBits;
    terminalOptions.lineStopBits = line.stopBits;
  }
  if (portOpen) applyLine();
  return 1;
}

// 37: the call is counted in the directory once its set-up has run: the
// date of this call and one more in the entry's count, saved at once.
std::int16_t entryConnectionStep(OverlayArgs&) {
  const int i = connectedIndex;
  connectedIndex = -1;
  if (i < 0 || static_cast<std::size_t>(i) >= dialDirectory.entries.size()) return 0;
  DirRecord85& entry = dialDirectory.entries[static_cast<std::size_t>(i)];
  // The file may have been changed by another program meanwhile; only the
  // entry that was dialled is counted.
  if (entryAddress(entry) != entryAddress(currentDirEntry)) return 0;
  const platform::DosDate today = platform::dosDate();
  noteCall(entry, DirDate{today.year, today.month, today.day});
  std::copy(std::begin(entry.common.lastCall), std::end(entry.common.lastCall), currentDirEntry.common.lastCall);
  std::copy(std::begin(entry.common.callCount), std::end(entry.common.callCount), currentDirEntry.common.callCount);
  return saveDialDirectory() ? 1 : 0;
}

// 33: "@CANCELAUTO": an armed auto-logon, or a running script, stops.
std::int16_t entryCancelAuto(OverlayArgs&) {
  if (!autoLogonArmed && !scriptRunning) {
    messageBox("Nothing to cancel", "No auto-logon or script runs");
    return 0;
  }
  const bool script = scriptRunning;
  const bool logon = autoLogonArmed;
  autoLogonArmed = false;
  scriptRunning = false;
  refreshStatusLine();
  messageBox(logon && script ? "Auto-logon and script cancelled" : logon ? "Auto-logon cancelled" : "Script stopped", "");
  return 1;
}
