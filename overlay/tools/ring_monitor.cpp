// Entry 14: the ring monitor. Every RING the modem reports is listed with
// the time it came, and the caller's number where the modem passes it on
// (the "NMBR = " line of caller ID, with "NAME = " when there is one)
// beside the rings of that call. A call is over when no RING has come for
// kCallOverMs. Esc leaves.
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

#include "overlay/entries.h"
#include "overlay/tools/line_window.h"
#include "overlay/tools/tool_screen.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "serial/driver.h"
#include "ui/frames.h"

namespace {

constexpr int kLeft = 10, kRight = 71, kTop = 3, kBottom = 22;
// Rings come every six seconds while a call waits.
constexpr std::uint64_t kCallOverMs = 10'000;

struct Monitor {
  LineWindow window{kTop + 3, kLeft + 2, kBottom - kTop - 4, kRight - kLeft - 3, {}};
  std::string line;       // the modem's line being received
  std::string number, name;  // of the call that rings
  std::uint64_t lastRingMs = 0;
  bool ringing = false;
  int rings = 0;
};

std::string stamp() {
  const platform::DosTime t = platform::dosTime();
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u  ", t.hour, t.minute, t.second);
  return text;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The value of a caller-ID line "KEY = value" (blanks around "=" as the
// modem puts them, or none); false when the line is not of that key.
bool callerIdValue(std::string_view line, std::string_view key, std::string& value) {
  if (upper(line.substr(0, key.size())) != key) return false;
  std::size_t at = key.size();
  while (at < line.size() && line[at] == ' ') ++at;
  if (at >= line.size() || line[at] != '=') return false;
  ++at;
  while (at < line.size() && line[at] == ' ') ++at;
  value = std::string(line.substr(at));
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return true;
}

void drawCount(const Monitor& m) {
  std::string count = "Rings: ";
  count.append(std::to_string(m.rings));
  writeAt(fitted(count, kRight - kLeft - 3), kTop + 1, kLeft + 2, toolColours::title());
}

void modemLine(Monitor& m, const std::string& line) {
  const std::uint64_t now = platform::monotonicMs();
  if (m.ringing && now - m.lastRingMs > kCallOverMs) m.ringing = false, m.number.clear(), m.name.clear();
  std::string value;
  if (upper(line).starts_with("RING")) {
    m.ringing = true;
    m.lastRingMs = now;
    ++m.rings;
    std::string text = stamp() + "RING";
    if (!m.number.empty()) text.append("  from ").append(m.number);
    if (!m.name.empty()) text.append(" (").append(m.name).append(")");
    addWindowLine(m.window, text);
  } else if (callerIdValue(line, "NMBR", value)) {
    m.number = value;
    addWindowLine(m.window, stamp() + "Caller's number: " + value);
  } else if (callerIdValue(line, "NAME", value)) {
    m.name = value;
    addWindowLine(m.window, stamp() + "Caller's name: " + value);
  } else {
    return;
  }
  drawCount(m);
  drawLineWindow(m.window);
}

}  // namespace

std::int16_t entryRingMonitor(OverlayArgs&) {
  if (!portOpen) {
    messageBox("Ring monitor", "The port is not open");
    return 0;
  }
  ToolScreen saved;
  takeToolScreen(saved);
  drawToolWindow(kLeft, kTop, kRight, kBottom, "Ring monitor", "Esc leaves");
  writeAt(std::string(kRight - kLeft - 1, '\xC4'), kTop + 2, kLeft + 1, toolColours::frame());
  Monitor m;
  drawCount(m);
  addWindowLine(m.window, stamp() + "Waiting for calls");
  drawLineWindow(m.window);
  for (;;) {
    waitForKeyOrLine(-1);
    while (!receiveEmpty()) {
      const std::uint8_t b = translatedByte(readByte());
      if (b == '\r' || b == '\n') {
        if (!m.line.empty()) modemLine(m, m.line);
        m.line.clear();
      } else if (b >= 32 && m.line.size() < 80) {
        m.line.push_back(static_cast<char>(b));
      }
    }
    if (!platform::keyPressed()) continue;
    const int key = readToolKey();
    if (key == kEscKey) break;
    offerToScreenTools(key);
  }
  giveToolScreenBack(saved);
  return static_cast<std::int16_t>(m.rings);
}
