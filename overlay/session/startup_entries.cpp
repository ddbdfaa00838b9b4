// The entries the program runs at start-up (46, 20, 51, 24, and 22 for the
// options) and at shut-down (47, 30, 23).
#include <algorithm>
#include <string>
#include <string_view>

#include "core/command_line.h"
#include "core/session_save.h"
#include "ground/session.h"
#include "overlay/config/config.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "overlay/tools/keyboard_lock.h"
#include "platform/dos/clock.h"
#include "platform/dos/console.h"
#include "platform/line/line_port.h"
#include "platform/pc/speaker.h"
#include "serial/driver.h"
#include "ui/frames.h"
#include "ui/screen.h"
#include "ui/status_line.h"

std::vector<std::string> configProblems;

namespace {
bool problemsShown = false;
constexpr std::uint64_t kDirectConnectWaitMs = 3000;
}  // namespace

// A long key or value is shortened inside its quotes first, so that what
// the line is about (the key a value was meant for) stays; what is still
// too long is cut at the end. "..." shows where. The session notices have
// the whole text.
std::string fittedProblem(std::string_view problem) {
  constexpr std::size_t room = kMessageLineWidth;
  std::string out(problem);
  if (out.size() <= room) return out;
  const std::size_t open = out.find('"'), close = out.rfind('"');
  if (open != std::string::npos && close > open) {
    const std::size_t inside = close - open - 1, over = out.size() - room;
    const std::size_t keep = inside > over + 4 ? inside - over - 3 : 1;
    if (inside > keep + 3) out = out.substr(0, open + 1 + keep).append("...").append(out, close);
  }
  if (out.size() > room) out = out.substr(0, room - 3).append("...");
  return out;
}

// 46: the configuration, from TELVOR.CFG over the defaults (a missing file
// is written with them), and the keyboard lock as the last run left it.
std::int16_t entryLoadConfiguration(OverlayArgs&) {
  resetConfiguration();
  std::vector<ConfigProblem> problems;
  loadConfiguration(problems);
  configProblems.clear();
  for (const auto& p : problems) configProblems.push_back(p.message);
  problemsShown = false;
  applyConfiguration();
  restoreKeyboardLock();
  return static_cast<std::int16_t>(problems.size());
}

void reopenLine(bool connectAgain) {
  closePort();
  applyConfiguration();
  if (connectAgain) platform::reconnectLine(comPortNumber);
  openPort(comPortNumber);
  setLineParams(terminalOptions.lineBaud, static_cast<char>(terminalOptions.lineParity), terminalOptions.lineDataBits,
                terminalOptions.lineStopBits);
}

// 20: the serial driver configured and the port opened. A direct
// connection (not the modem) is given a moment to come up, so that what
// start-up sends ("/F" texts) reaches the host instead of an unconnected
// line; a connection that fails says so at once and is not waited for.
std::int16_t entryOpenLine(OverlayArgs&) {
  const int com = comPortNumber;
  const std::string noticeBefore = platform::lastLineNotice(com);
  reopenLine();
  const bool direct = com >= 1 && com <= kComPorts && !(comConnection[com - 1] == "modem");
  const std::uint64_t deadline = platform::monotonicMs() + kDirectConnectWaitMs;
  while (direct && portOpen && !carrierDetect() && platform::monotonicMs() < deadline &&
         platform::lastLineNotice(com) == noticeBefore)
    platform::delayMs(10);
  return portOpen ? 1 : 0;
}

// 51: the saved session block, when TELVOR.LST is whole.
std::int16_t entryRestoreSession(OverlayArgs&) { return readSessionBlock() ? 1 : 0; }

// 24: the terminal screen taken (back) over: window, colours, status line.
// At the first call the problems found in TELVOR.CFG are told, once: each
// goes to the session notices, the first to a message box.
std::int16_t entryTerminalReentry(OverlayArgs&) {
  refreshStatusLine();
  if (!problemsShown && !configProblems.empty()) {
    problemsShown = true;
    for (const auto& p : configProblems) addSessionNotice(p);
    // Line 1 says which line of the file, and how many other problems
    // there are where that fits ("TELVOR.CFG line 12 (+2 more)"); line 2
    // what is wrong, fitted to the box.
    const std::string& first = configProblems.front();
    const std::size_t colon = first.find(": ");
    std::string where = colon == std::string::npos ? std::string(kConfigFile) : first.substr(0, colon);
    std::string more;
    if (configProblems.size() > 1) more.append(" (+").append(std::to_string(configProblems.size() - 1)).append(" more)");
    if (where.size() + more.size() <= static_cast<std::size_t>(kMessageLineWidth)) where += more;
    messageBox(where, fittedProblem(colon == std::string::npos ? std::string_view(first)
                                                               : std::string_view(first).substr(colon + 2)));
    refreshStatusLine();
  }
  return 0;
}

// 22: the 1-based number of the parameter equal to the option, else 0.
std::int16_t entryOptionSearch(OverlayArgs& args) {
  return static_cast<std::int16_t>(findOption(args.text.str()));
}

// 47: the log is appended line by line and the configuration saved when it
// changes (entry 48); only a count of folded notices may still be waiting.
std::int16_t entryCloseSessionLog(OverlayArgs&) {
  flushSessionNotices();
  return 0;
}

// 30: the screen left as a DOS prompt would find it.
std::int16_t entryLeaveScreen(OverlayArgs&) {
  platform::consoleSetWindow(1, 1, 80, 25);
  setTextColours(7, 0);
  platform::consoleClearWindow();
  return 0;
}

// 23: the speaker silenced and its output finished.
std::int16_t entryCloseDevices(OverlayArgs&) {
  platform::closeSpeaker();
  return 0;
}
