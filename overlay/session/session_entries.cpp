// The small services of the terminal: AntiOff (11), hang-up (28), saving
// the configuration (48) and the line parameters (52).
#include <string>

#include "core/main_loop.h"
#include "ground/session.h"
#include "overlay/config/config.h"
#include "overlay/config/config_values.h"
#include "overlay/directory/board_settings.h"
#include "overlay/entries.h"
#include "overlay/session/pick_list.h"
#include "platform/dos/clock.h"
#include "platform/line/line_port.h"
#include "serial/driver.h"
#include "ui/frames.h"
#include "ui/screen.h"
#include "ui/status_line.h"

namespace {
// "Every 64 seconds (interval 60)": the period in whole seconds.
std::string keepAliveText(std::uint8_t interval) {
  const std::uint32_t ms = keepAlivePeriodMs(interval);
  const std::uint32_t seconds = (ms + 500) / 1000;
  std::string text = ms == 0 ? "Never sent" : seconds == 1 ? "Every second" : "Every ";
  if (seconds > 1) text.append(std::to_string(seconds)).append(" seconds");
  return text.append(" (interval ").append(std::to_string(interval)).append(")");
}
}  // namespace

// 11: the keep-alive switch. It tells how often the byte goes out, by the
// rule the main loop keeps, and with the interval TELVOR.CFG names.
std::int16_t entryAntiOff(OverlayArgs&) {
  antiOffActive = !antiOffActive;
  antiOffCounter = 0;
  if (antiOffActive)
    messageBox("AntiOff is now On", keepAliveText(setupRecord.keepAliveInterval));
  else
    messageBox("AntiOff is now Off", "");
  refreshStatusLine();
  return antiOffActive ? 1 : 0;
}

namespace {
// The hang-up's times: DTR down at most this long while the carrier stays,
// this long when there is no carrier to watch, and the escape's guard time
// (S12's default of one second, and a little more).
constexpr std::uint64_t kDtrDropMaxMs = 600;
constexpr std::uint64_t kDtrDropBlindMs = 100;
constexpr std::uint64_t kEscapeGuardMs = 1100;
}  // namespace

// 28: DTR dropped until the carrier goes. A modem that sees the drop lets
// the call go at once, and then so does DTR's wait, so that nothing stands
// still for longer than the hang-up takes; without a carrier to watch, DTR
// stays down for twice the 50 ms a Hayes modem takes to notice (S25). A
// modem set to ignore DTR (&D0) is still on line after 600 ms: it gets the
// escape sequence with its guard times and ATH, with a box meanwhile.
std::int16_t entryHangUp(OverlayArgs&) {
  const bool hadCarrier = carrierDetect();
  dropDtr();
  const std::uint64_t deadline = platform::monotonicMs() + (hadCarrier ? kDtrDropMaxMs : kDtrDropBlindMs);
  while (platform::monotonicMs() < deadline && (!hadCarrier || carrierDetect())) platform::delayMs(10);
  raiseDtr();
  if (carrierDetect()) {
    const std::uint64_t boxShown = platform::monotonicMs();
    messageBox("Hanging up", "");
    const std::uint64_t waited = platform::monotonicMs() - boxShown;
    if (waited < kEscapeGuardMs) platform::delayMs(static_cast<std::uint32_t>(kEscapeGuardMs - waited));
    sendString("+++");
    platform::delayMs(kEscapeGuardMs);
    sendString("ATH\r");
  }
  // A board's own terminal and line settings end with its call.
  if (!carrierDetect()) givePerBoardSettingsBack();
  refreshStatusLine();
  return carrierDetect() ? 0 : 1;
}

// 48: TELVOR.CFG written (through a temporary file).
std::int16_t entrySaveConfiguration(OverlayArgs&) {
  if (saveConfiguration()) return 1;
  messageBox("Problem writing file", kConfigFile);
  return 0;
}

namespace {
struct Framing {
  const char* text;
  char parity;
  std::uint8_t dataBits, stopBits;
};
constexpr std::uint16_t kSpeeds[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600};
constexpr Framing kFramings[] = {{"8 data, no parity, 1 stop (8N1)", 'N', 8, 1},
                                 {"7 data, even parity, 1 stop (7E1)", 'E', 7, 1},
                                 {"7 data, odd parity, 1 stop (7O1)", 'O', 7, 1},
                                 {"8 data, no parity, 2 stop (8N2)", 'N', 8, 2},
                                 {"7 data, mark parity, 1 stop (7M1)", 'M', 7, 1},
                                 {"7 data, space parity, 1 stop (7S1)", 'S', 7, 1}};
}  // namespace

// 52: speed and framing picked from lists, then programmed into the UART.
std::int16_t entryLineParameters(OverlayArgs&) {
  std::vector<std::string> speeds;
  int speedAt = 0;
  for (std::size_t i = 0; i < std::size(kSpeeds); ++i) {
    speeds.push_back(std::to_string(kSpeeds[i]) + " baud");
    if (kSpeeds[i] == terminalOptions.lineBaud) speedAt = static_cast<int>(i);
  }
  const int speed = pickFromList("Line speed", speeds, speedAt);
  if (speed < 0) return 0;
  std::vector<std::string> framings;
  int framingAt = 0;
  for (std::size_t i = 0; i < std::size(kFramings); ++i) {
    framings.push_back(kFramings[i].text);
    if (kFramings[i].parity == terminalOptions.lineParity && kFramings[i].dataBits == terminalOptions.lineDataBits &&
        kFramings[i].stopBits == terminalOptions.lineStopBits)
      framingAt = static_cast<int>(i);
  }
  const int framing = pickFromList("Data bits, parity, stop bits", framings, framingAt);
  if (framing < 0) return 0;
  terminalOptions.lineBaud = kSpeeds[speed];
  terminalOptions.lineParity = static_cast<std::uint8_t>(kFramings[framing].parity);
  terminalOptions.lineDataBits = kFramings[framing].dataBits;
  terminalOptions.lineStopBits = kFramings[framing].stopBits;
  setLineParams(terminalOptions.lineBaud, kFramings[framing].parity, terminalOptions.lineDataBits,
                terminalOptions.lineStopBits);
  refreshStatusLine();
  messageBox("Line set to " + std::string(lineSettingsText().view()), "");
  return 1;
}
