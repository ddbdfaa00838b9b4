#include "overlay/directory/dialer.h"

#include <algorithm>
#include <string>

#include "core/line_notices.h"
#include "core/main_loop.h"
#include "ground/dir_entry.h"
#include "ground/session.h"
#include "overlay/config/config_values.h"
#include "overlay/directory/directory_state.h"
#include "overlay/entries.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/line/line_connect.h"
#include "platform/line/line_port.h"
#include "serial/driver.h"
#include "ui/frames.h"
#include "ui/macros.h"
#include "ui/screen.h"

namespace {

constexpr int kLeft = 11, kRight = 70, kTop = 7, kBottom = 16, kValueColumn = kLeft + 12;
constexpr int kRowBoard = kTop + 1, kRowAddress = kTop + 2, kRowTry = kTop + 3, kRowModem = kTop + 4,
              kRowReason = kTop + 5, kRowWait = kTop + 7;
constexpr std::size_t kValueWidth = kRight - kValueColumn - 1;
// How long a modem has to answer what it was sent outside a dial: the
// init string, the abort of a dial.
constexpr std::uint64_t kAnswerMs = 5000;
// A modem that raised its carrier says CONNECT at once; a quiet one (ATQ1)
// never does, and the call is taken without it after this.
constexpr std::uint64_t kConnectWordMs = 500;
// The step in which the waits look at the line and the keys: every wait
// source wakes it sooner; on the virtual clock it is the step time moves in.
constexpr int kStepMs = 50;

std::uint8_t frameAttr() { return makeAttr(11, 1); }
std::uint8_t labelAttr() { return makeAttr(14, 1); }
std::uint8_t valueAttr() { return makeAttr(15, 1); }

void showRow(int row, std::string_view label, std::string_view value) {
  writeAt(std::string(label), row, kLeft + 2, labelAttr());
  std::string text(value.substr(0, kValueWidth));
  text.resize(kValueWidth, ' ');
  writeAt(text, row, kValueColumn, valueAttr());
}

// The reason a call failed, on two rows, broken at a blank.
void showReason(std::string_view reason) {
  std::size_t cut = reason.size() <= kValueWidth ? reason.size() : reason.rfind(' ', kValueWidth);
  if (cut == std::string_view::npos || cut == 0) cut = std::min(reason.size(), kValueWidth);
  std::string_view rest = reason.substr(cut);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  showRow(kRowReason, "", reason.substr(0, cut));
  showRow(kRowReason + 1, "", rest);
}

void drawBox() {
  drawFrame(frameAttr(), kLeft, kTop, kRight, kBottom, frameDouble);
  writeAt(" Dialing ", kTop, kLeft + 3, frameAttr());
  writeAt(" Any key stops ", kBottom, kLeft + 3, frameAttr());
}

// The modem's lines, assembled from the driver's ring a byte at a time; a
// line is handed out the moment it ends, so nothing after it is taken.
struct ModemLines {
  std::string partial;
  bool endedWithCr = false;
  bool next(std::string& line) {
    while (!receiveEmpty()) {
      const std::uint8_t b = readByte();
      if (b == '\r' || b == '\n') {
        if (partial.empty()) continue;
        line.swap(partial);
        partial.clear();
        endedWithCr = b == '\r';
        return true;
      }
      if (b >= 32 && partial.size() < 200) partial.push_back(static_cast<char>(b));
    }
    return false;
  }
};

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string upperOf(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The dial ended: what the box says, and whether to try again.
enum class Outcome : std::uint8_t { connected, failed, stopped, cannotDial };

struct Try {
  std::string modemWords;  // the last result line
  std::string reason;      // why it failed, when the modem or the line said
};

void showWait(std::string_view what, std::uint64_t untilMs, std::uint64_t& shownSeconds) {
  const std::uint64_t now = platform::monotonicMs();
  const std::uint64_t seconds = untilMs > now ? (untilMs - now + 999) / 1000 : 0;
  if (seconds == shownSeconds) return;
  shownSeconds = seconds;
  showRow(kRowWait, "", std::string(what) + std::to_string(seconds) + " s");
}

// What the lines told meanwhile: the first notice is the dial's reason when
// the modem gave none (the dial's own notice has it then); the others go
// to the history as they are.
void takeNotices(Try& t) {
  for (const std::string& notice : takeLineNotices()) {
    const std::size_t colon = notice.find(": ");
    const std::string text = colon == std::string::npos ? notice : notice.substr(colon + 2);
    if (t.reason.empty()) t.reason = text;
    else if (text != t.reason) addSessionNotice(notice);
  }
}

// Drops what the modem said before the dial (an old RING, a late result).
void dropWaitingInput() {
  while (!receiveEmpty()) readByte();
}

// Waits for the modem's answer to a command; the word it gave, or other
// when it gave none in time.
ModemWord awaitAnswer(ModemLines& lines, std::uint64_t limitMs, std::string& said) {
  const std::uint64_t deadline = platform::monotonicMs() + limitMs;
  std::string line;
  while (portOpen && platform::monotonicMs() < deadline) {
    while (lines.next(line)) {
      const ModemWord word = classifyModemLine(line);
      if (word != ModemWord::other) {
        said = line;
        return word;
      }
    }
    platform::waitForEvents(kStepMs);
  }
  return ModemWord::other;
}

// A dial that is still going on ends with any character; the modem then
// says NO CARRIER. A real modem that keeps a call all the same gets the
// hang-up string.
void abandonDial(DialLine line, ModemLines& lines) {
  sendByte('\r');
  std::string said;
  awaitAnswer(lines, kAnswerMs, said);
  if (line == DialLine::hayesModem && carrierDetect() && !modemHangUpString.empty())
    sendModemString(modemHangUpString.view());
}

// The byte after a CONNECT line that ended in CR: the LF of a verbose
// result is the modem's; anything else is the host's, and goes the way a
// received byte goes.
void takeLineFeedAfterConnect() {
  const std::uint64_t deadline = platform::monotonicMs() + 200;
  while (receiveEmpty() && platform::monotonicMs() < deadline) platform::waitForEvents(kStepMs);
  if (receiveEmpty()) return;
  const std::uint8_t b = readByte();
  if (b != '\n') handleReceivedByte(b);
}

bool initSent = false;

void waitForAnyKey() {
  if (readKeyWithClock() == 0) readKeyWithClock();
}

Outcome dialOnce(DialLine line, const DirRecord85& entry, Try& t) {
  ModemLines lines;
  dropWaitingInput();
  // What the lines told before this dial is none of its business.
  for (const std::string& notice : takeLineNotices()) addSessionNotice(notice);
  t = Try{};
  if (line == DialLine::hayesModem && !initSent && !modemInitString.empty()) {
    showRow(kRowModem, "Modem", "init string");
    if (!sendModemString(modemInitString.view())) return Outcome::cannotDial;
    std::string said;
    const ModemWord word = awaitAnswer(lines, kAnswerMs, said);
    if (word == ModemWord::failed || word == ModemWord::other) {
      t.modemWords = word == ModemWord::other ? "no answer" : said;
      t.reason = "to the init string (modem_init)";
      return Outcome::cannotDial;
    }
    initSent = true;
  }
  const std::string address = entryAddress(entry);
  if (!sendString(dialCommand(line, address) + '\r')) return Outcome::cannotDial;
  showRow(kRowModem, "Modem", "dialling");
  const std::uint64_t deadline = platform::monotonicMs() + static_cast<std::uint64_t>(dialWaitSeconds) * 1000;
  std::uint64_t shown = UINT64_MAX, carrierSince = 0;
  std::string said;
  for (;;) {
    while (lines.next(said)) {
      const ModemWord word = classifyModemLine(said);
      if (word == ModemWord::connect) {
        if (lines.endedWithCr) takeLineFeedAfterConnect();
        t.modemWords = said;
        return Outcome::connected;
      }
      if (word == ModemWord::failed) {
        t.modemWords = said;
        takeNotices(t);
        return Outcome::failed;
      }
      if (!startsWith(upperOf(said), "AT")) {
        t.reason = said;  // the line before the result says why
        showReason(said);
      }
    }
    const std::uint64_t now = platform::monotonicMs();
    if (!portOpen) {
      t.reason = "the line closed";
      return Outcome::cannotDial;
    }
    if (carrierDetect()) {
      if (carrierSince == 0) carrierSince = now;
      if (now - carrierSince >= kConnectWordMs) {
        t.modemWords = "carrier";
        return Outcome::connected;
      }
    }
    if (platform::keyPressed()) {
      platform::keyboardTakeAll();
      abandonDial(line, lines);
      takeNotices(t);
      return Outcome::stopped;
    }
    if (now >= deadline) {
      abandonDial(line, lines);
      t.modemWords = "no answer";
      t.reason = "nothing in " + std::to_string(dialWaitSeconds) + " s (dial_wait)";
      takeNotices(t);
      return Outcome::failed;
    }
    showWait("Waiting for the call: ", deadline, shown);
    platform::waitForEvents(kStepMs);
  }
}

// The pause between two tries; false when a key stopped it.
bool countDown(std::string_view next) {
  const std::uint64_t until = platform::monotonicMs() + static_cast<std::uint64_t>(redialPauseSeconds) * 1000;
  std::uint64_t shown = UINT64_MAX;
  const std::string what = "Next: " + std::string(next) + " in ";
  while (platform::monotonicMs() < until) {
    if (platform::keyPressed()) {
      platform::keyboardTakeAll();
      return false;
    }
    showWait(what, until, shown);
    platform::waitForEvents(kStepMs);
  }
  return true;
}

}  // namespace

DialLine dialLineKind() {
  const int com = comPortNumber;
  if (com < 1 || com > kComPorts) return DialLine::none;
  const std::string text = upperOf(comConnection[com - 1].view());
  if (text == "MODEM") return DialLine::virtualModem;
  if (startsWith(text, "DEVICE:")) return DialLine::hayesModem;
  if (platform::connectionIsDirect(comConnection[com - 1].view())) return DialLine::direct;
  return DialLine::none;
}

ModemWord classifyModemLine(std::string_view line) {
  const std::string t = upperOf(line);
  if (t == "OK" || t == "0") return ModemWord::ok;
  if (startsWith(t, "CONNECT")) return ModemWord::connect;
  for (const char* word : {"NO CARRIER", "BUSY", "NO ANSWER", "NO DIALTONE", "NO DIAL TONE", "ERROR", "VOICE",
                           "DELAYED", "BLACKLISTED"})
    if (startsWith(t, word)) return ModemWord::failed;
  // The numeric results: 3 NO CARRIER, 4 ERROR, 6 NO DIALTONE, 7 BUSY, 8
  // NO ANSWER; 1, 5 and 9 on up are CONNECT at one speed or another.
  if (!t.empty() && t.size() <= 3 && t.find_first_not_of("0123456789") == std::string::npos) {
    int n = 0;
    for (char c : t) n = n * 10 + (c - '0');
    if (n == 3 || n == 4 || n == 6 || n == 7 || n == 8) return ModemWord::failed;
    if (n == 1 || n == 5 || n >= 9) return ModemWord::connect;
  }
  return ModemWord::other;
}

bool sendModemString(std::string_view text) {
  while (!text.empty()) {
    const std::size_t pause = text.find('~');
    if (!sendString(caretBytes(text.substr(0, pause)))) return false;
    if (pause == std::string_view::npos) break;
    platform::delayMs(500);
    text.remove_prefix(pause + 1);
  }
  return true;
}

std::string dialCommand(DialLine line, std::string_view address) {
  std::string command = line == DialLine::hayesModem ? caretBytes(modemDialPrefix.view()) : std::string("ATDT");
  // The virtual modem takes the address as it is, "tcp:" and "ssh:" forms
  // included; a blank after ATDT reads well in its echo.
  if (line != DialLine::hayesModem) command.push_back(' ');
  return command.append(address);
}

int dialInTurn(const std::vector<std::size_t>& asked) {
  std::vector<std::size_t> queue;
  for (std::size_t index : asked)
    if (index < dialDirectory.entries.size()) queue.push_back(index);
  if (queue.empty()) return -1;
  const DialLine line = dialLineKind();
  initSent = false;
  drawBox();
  const int tries = std::max<int>(1, redialTries);
  const std::size_t total = queue.size() * static_cast<std::size_t>(tries);
  Try t;
  for (std::size_t n = 0; n < total; ++n) {
    const std::size_t index = queue[n % queue.size()];
    const DirRecord85& entry = dialDirectory.entries[index];
    showRow(kRowBoard, "Board", entry.common.boardName.view());
    showRow(kRowAddress, "Address", entryAddress(entry));
    std::string attempt = std::to_string(n / queue.size() + 1) + " of " + std::to_string(tries);
    if (queue.size() > 1)
      attempt.append(", entry ").append(std::to_string(n % queue.size() + 1)).append(" of ").append(
          std::to_string(queue.size())).append(" tagged");
    showRow(kRowTry, "Try", attempt);
    showReason("");
    showRow(kRowWait, "", "");
    const Outcome outcome = dialOnce(line, entry, t);
    if (outcome == Outcome::connected) return static_cast<int>(index);
    showRow(kRowModem, "Modem", t.modemWords);
    showReason(t.reason);
    const std::string name(entry.common.boardName.view());
    if (outcome == Outcome::stopped) {
      addSessionNotice("Dialing " + name + " stopped");
      return -1;
    }
    addSessionNotice("Dialing " + name + ": " + t.modemWords + (t.reason.empty() ? "" : ", ") + t.reason);
    if (outcome == Outcome::cannotDial) {
      showRow(kRowWait, "", "Press a key");
      waitForAnyKey();
      return -1;
    }
    if (n + 1 == total) break;
    const DirRecord85& next = dialDirectory.entries[queue[(n + 1) % queue.size()]];
    if (!countDown(next.common.boardName.view())) {
      addSessionNotice("Dialing stopped before " + std::string(next.common.boardName.view()));
      return -1;
    }
  }
  showRow(kRowWait, "", "No connection after " + std::to_string(total) + (total == 1 ? " try" : " tries") +
                            ". Press a key");
  waitForAnyKey();
  return -1;
}
