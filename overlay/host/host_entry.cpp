// Entry 19, host mode: the operator's screen, waiting for a call on the
// modem (the virtual modem's listening port, or a real modem's RING on a
// device: line), answering it with ATA, the call, and the hang-up after
// it; then waiting again until Esc. Every call goes to the session notices.
#include <algorithm>
#include <string>

#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "overlay/host/host_mode.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/line/line_port.h"
#include "platform/line/line_socket.h"
#include "platform/pc/text_page.h"
#include "serial/driver.h"
#include "serial/driver_state.h"
#include "ui/frames.h"
#include "ui/screen.h"
#include "ui/status_line.h"

namespace {
constexpr std::uint8_t kEsc = 27, kCr = 13, kLf = 10;
constexpr std::uint8_t kAltC = 0x2E, kAltH = 0x23, kAltR = 0x13, kAltU = 0x16;
// A modem that was told ATA has this long to connect (a Hayes modem waits
// S7, 50 seconds, for the carrier).
constexpr std::uint32_t kAnswerMs = 60'000;
// What the caller was last sent has this long to leave before the hang-up.
constexpr std::uint32_t kFlushMs = 3'000, kLastBytesMs = 300;
constexpr std::size_t kModemLineMax = 80;

void notice(std::string_view text) { callOverlayText(ovl::sessionNotice, text); }

bool isExtended(std::uint16_t key, std::uint8_t scanCode) {
  const auto c = static_cast<std::uint8_t>(key & 0xFF);
  return (c == 0 || c == 0xE0) && (key >> 8) == scanCode;
}

std::string hostFolder() {
  std::string text(hostFilesFolder.view());
  while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
  return text;
}

// The folder is made when it is missing; false when there is none after.
bool folderReady() {
  const std::string folder = hostFolder();
  if (platform::dosFindFiles(folder, platform::dosAttr::directory).empty()) platform::dosMakeDir(folder);
  const auto found = platform::dosFindFiles(folder, platform::dosAttr::directory);
  return !found.empty() && (found.front().attributes & platform::dosAttr::directory);
}

// Where calls come in, for the title; empty (and the reason told) when
// host mode cannot take calls on this line.
std::string whereCallsComeIn() {
  const int com = comPortNumber;
  const std::string connection = platform::lineConnection(com);
  const std::string port = "COM" + std::to_string(com);
  if (connection == "modem") {
    const std::uint16_t listen = platform::modemListenPort(com);
    if (listen == 0) {
      messageBox("No call can come in:", "com" + std::to_string(com) + "_listen_port is 0");
      return {};
    }
    const std::string address = platform::modemListenAddress(com);
    return port + ", calls on " + platform::hostPortText(address.empty() ? "127.0.0.1" : address, listen);
  }
  if (connection.starts_with("device:")) return port + ", the modem on " + connection.substr(7);
  messageBox("Host mode answers a modem:", port + " is " + connection.substr(0, 20));
  return {};
}

enum class Waited : std::uint8_t { call, leave };

// Waits for the modem to ring and answers with ATA, or for a carrier (a
// modem set to answer by itself). The operator's keys: Esc leaves, Alt-U
// the users, Alt-R the messages.
Waited waitForCall() {
  std::string modemLine;
  bool answering = false;
  std::uint64_t answerUntil = 0;
  const auto waiting = [] {
    setHostStatus(hostUserCount() > 0 ? "Waiting for a call"
                                      : "Waiting: with no user, no call is answered (Alt-U adds one)");
  };
  waiting();
  for (;;) {
    if (!portOpen) {
      messageBox("Host mode: the port closed", "");
      return Waited::leave;
    }
    if (carrierDetect()) return Waited::call;
    if (!receiveEmpty()) {
      const std::uint8_t b = readByte();
      if (b != kCr && b != kLf) {
        if (modemLine.size() < kModemLineMax) modemLine += static_cast<char>(b);
        continue;
      }
      const std::string line = modemLine;
      modemLine.clear();
      if (line == "RING" && !answering) {
        if (hostUserCount() == 0) {
          paneNote("A call rings; with no user to log in it is not answered");
          continue;
        }
        paneNote("A call rings: answering");
        answering = sendString("ATA\r");
        answerUntil = platform::monotonicMs() + kAnswerMs;
        setHostStatus("Answering");
      } else if (answering && (line == "NO CARRIER" || line == "BUSY" || line == "NO ANSWER" || line == "ERROR")) {
        answering = false;
        paneNote("The call went before it connected");
        waiting();
      } else if (line.starts_with("CONNECT")) {
        paneNote(line);
      }
      continue;
    }
    if (platform::keyPressed()) {
      const std::uint16_t key = platform::readBiosKey();
      if ((key & 0xFF) == kEsc) {
        // A call being answered is not left to the terminal.
        if (answering || carrierDetect()) callOverlay(ovl::hangUp);
        return Waited::leave;
      }
      if (isExtended(key, kAltU)) hostUsersWindow();
      else if (isExtended(key, kAltR)) hostMessagesWindow();
      showHostFacts();
      if (!answering) waiting();
      continue;
    }
    const std::uint64_t now = platform::monotonicMs();
    if (answering && now >= answerUntil) {
      answering = false;
      sendString("\r");  // a key ends a modem's answer that got nowhere
      paneNote("No connection came: waiting again");
      waiting();
    }
    // A real modem's carrier is read from its status lines: looked at every second.
    platform::waitForEvents(answering ? static_cast<int>(std::min<std::uint64_t>(answerUntil - now, 1000)) : 1000);
  }
}

std::string endText(CallEnd end) {
  switch (end) {
    case CallEnd::carrierLost: return "the caller hung up";
    case CallEnd::lineStuck: return "the line took no more data";
    case CallEnd::operatorHangUp: return "the operator hung up";
    case CallEnd::operatorLeft: return "the operator left host mode";
    case CallEnd::loggedOff: return "logged off";
    case CallEnd::loginFailed: return "three wrong tries";
    case CallEnd::lineNoise: return "line noise";
    case CallEnd::idle: return "no key from the caller";
    case CallEnd::none: break;
  }
  return "ended";
}

std::string durationText(std::uint64_t ms) {
  const std::uint64_t s = ms / 1000;
  return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
}

// The last words reach the caller before the line goes down.
void letOutputLeave() {
  const std::uint64_t until = platform::monotonicMs() + kFlushMs;
  while (portOpen && txCount > 0 && platform::monotonicMs() < until) platform::waitForEvents(10);
  platform::delayMs(kLastBytesMs);
}

// One call, from the answer to the hang-up. True when host mode ends after it.
bool runCall() {
  beginCall();
  showHostFacts();
  paneNote("Call answered");
  notice("Host: a call was answered");
  runCallerSession();
  const CallEnd end = hostCall.end;
  if (end == CallEnd::operatorHangUp || end == CallEnd::operatorLeft) say("\n\nThe operator ended the call. Goodbye.\n");
  if (end != CallEnd::carrierLost) letOutputLeave();
  // What the caller still sent, and the modem's NO CARRIER, are read as the
  // modem's lines while host mode waits again: only a RING counts there.
  callOverlay(ovl::hangUp);
  const std::string who = hostCall.user.empty() ? std::string("a caller who did not log in") : hostCall.user;
  notice("Host: the call of " + who + " ended (" + endText(end) + ") after " +
         durationText(platform::monotonicMs() - hostCall.startMs));
  hostCall = HostCall{};
  redrawHostScreen();  // the hang-up's status line and box are not host mode's
  paneNote("The call ended: " + endText(end));
  return end == CallEnd::operatorLeft;
}
}  // namespace

bool operatorKeyInCall(std::uint16_t key) {
  if ((key & 0xFF) == kEsc) {
    endCall(CallEnd::operatorLeft);
  } else if (isExtended(key, kAltH)) {
    endCall(CallEnd::operatorHangUp);
  } else if (isExtended(key, kAltC)) {
    hostChat();
    return true;
  }
  return false;
}

std::int16_t entryHostMode(OverlayArgs&) {
  if (!portOpen) {
    messageBox("Host mode needs the port", "and the port is not open");
    return 0;
  }
  if (carrierDetect()) {
    messageBox("A call is up:", "hang it up before host mode");
    return 0;
  }
  if (!hostFolderValid(hostFilesFolder.view())) {
    messageBox("host_files must name a folder", "inside the home directory");
    return 0;
  }
  const std::string where = whereCallsComeIn();
  if (where.empty()) return 0;
  if (!folderReady()) {
    messageBox("Host mode cannot make the folder", hostFolder());
    return 0;
  }
  static ScreenImage saved;
  saveOrRestoreScreen(saved, true);
  const bool cursorWasHidden = platform::cursorHidden();
  showCursor(false);
  const int messagesBefore = hostMessageCount();
  hostCall = HostCall{};
  drawHostScreen(where);
  raiseDtr();
  notice("Host mode: waiting for calls (" + where + ")");
  while (waitForCall() == Waited::call && !runCall()) {
  }
  notice("Host mode ended");
  saveOrRestoreScreen(saved, false);
  showCursor(!cursorWasHidden);
  refreshStatusLine();
  const int newMessages = hostMessageCount() - messagesBefore;
  if (newMessages > 0)
    messageBox(std::to_string(newMessages) + (newMessages == 1 ? " new message" : " new messages") + " from callers",
               "Host mode's Alt-R shows them");
  return 0;
}
