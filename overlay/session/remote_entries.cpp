// Entries 18 and 39: what the host may ask of the terminal. A "#SYSTEM"
// request names a function text; the host is a stranger, so it never runs
// a command ("!") or ends the program ("#"), never opens a shell, setup,
// the macro menu or host mode, and anything else it names runs only when
// the user says yes, unless remote_requests = allow. The marker only rings
// and is noted. Neither may let a host flood the user with boxes: one
// request a second is asked about or run, and the rest are refused.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/key_dispatch.h"
#include "emul/emulation.h"
#include "ground/session.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/pc/text_page.h"
#include "serial/driver.h"
#include "ui/frames.h"
#include "ui/screen.h"

namespace {

// The text follows the trigger at once from a host that means it; one that
// sends the trigger alone must not hold the terminal up for long.
constexpr std::uint64_t kTextWaitMs = 3000;
constexpr std::size_t kTextLimit = 50;  // what commandSlot holds
// An unanswered box says no by itself, so that a request cannot keep a
// terminal nobody watches from its work.
constexpr std::uint64_t kAnswerWaitMs = 30000;
// One request a second reaches a box or runs.
constexpr std::uint64_t kRequestGapMs = 1000;

// Never run for a host, whatever remote_requests says: each hands the
// machine, or the terminal's own configuration, to whoever sent it.
constexpr std::string_view kNeverFromHost[] = {"@DOSSHELL", "@MINIDOS", "@SETUP_TELVOR", "@MACRO_MENU", "@HOST_MODE"};
// Asked about even with remote_requests = allow: a file on the disk each
// time, the host's own data on the disk or the printer for as long as it
// sends, the user's grabbed text sent to the host.
constexpr std::string_view kAlwaysAsked[] = {"@SCREENDUMP", "@CAPTURETOGGLE", "@PRINTER", "@STAMPTEXT"};

std::uint64_t lastGrantedMs = 0;
bool anyGranted = false;

enum class TextEnd { complete, tooLong, timedOut, keyPressed };

// The function text as the host sends it after the trigger, ended by CR;
// what is read is neither shown nor captured. A key the user presses
// meanwhile ends the wait, and is left for the terminal.
TextEnd readRequestText(std::string& text) {
  const std::uint64_t deadline = platform::monotonicMs() + kTextWaitMs;
  platform::keyPressed();
  const int keysBefore = platform::keyboardPending();
  for (;;) {
    while (!receiveEmpty()) {
      std::uint8_t byte = receiveTable[readByte()];
      if (terminalOptions.stripHighBit && byte > 127) byte &= 0x7F;
      if (byte == '\r') return TextEnd::complete;
      if (text.size() == kTextLimit) return TextEnd::tooLong;
      text.push_back(static_cast<char>(byte));
    }
    platform::keyPressed();
    if (platform::keyboardPending() > keysBefore) return TextEnd::keyPressed;
    const std::uint64_t now = platform::monotonicMs();
    if (now >= deadline) return TextEnd::timedOut;
    platform::waitForEvents(static_cast<int>(deadline - now));
  }
}

bool isBuiltinName(std::string_view text) {
  for (int i = 0; i < builtinFunctionCount; ++i)
    if (text == builtinFunctions[i].name) return true;
  return false;
}

template <std::size_t N>
bool listed(const std::string_view (&names)[N], std::string_view text) {
  for (const std::string_view name : names)
    if (text == name) return true;
  return false;
}

enum class Verdict { refused, ask, run };

// What may become of a text, and why not when it may not.
Verdict judge(std::string_view text, const char*& reason) {
  reason = nullptr;
  for (const char c : text) {
    if (static_cast<std::uint8_t>(c) < 32 || c == 127) {
      reason = "it holds control characters";
      return Verdict::refused;
    }
  }
  const char kind = text.empty() ? '\0' : text[0];
  switch (kind) {
    case '\0':
      reason = "it is empty";
      return Verdict::refused;
    case '!':
      reason = "a host never runs a command";
      return Verdict::refused;
    case '#':
      reason = "a host never ends the program";
      return Verdict::refused;
    case '$':
      // %-codes put the user's own texts (logon names, passwords, the macro
      // strings) into what is sent: the user sees them before they go.
      if (text.find('%') != std::string_view::npos) return Verdict::ask;
      return remoteRequests == remoteRequestsAllow ? Verdict::run : Verdict::ask;
    case '@':
      if (listed(kNeverFromHost, text)) {
        reason = "a host never runs that function";
        return Verdict::refused;
      }
      if (!isBuiltinName(text)) {
        reason = "there is no such function";
        return Verdict::refused;
      }
      if (listed(kAlwaysAsked, text)) return Verdict::ask;
      return remoteRequests == remoteRequestsAllow ? Verdict::run : Verdict::ask;
    default:
      reason = "it is not a function text";
      return Verdict::refused;
  }
}

// The keys that were waiting, then the ones after the answer, back in the
// buffer for the terminal.
void giveBackKeys(const std::vector<std::uint16_t>& before, const std::vector<std::uint16_t>& after, std::size_t from) {
  for (const std::uint16_t key : before) platform::keyboardPush(key);
  for (std::size_t i = from; i < after.size(); ++i) platform::keyboardPush(after[i]);
}

enum class Answer { yes, no, otherKey, noAnswer };

void writeCentred(std::string_view text, int row, int left, int right, std::uint8_t attr) {
  const int inside = right - left - 1;
  const int width = static_cast<int>(text.size());
  writeAt(text, row, left + 1 + (inside > width ? (inside - width) / 2 : 0), attr);
}

// The box that names the text. Only a key pressed while it shows answers:
// a "y" typed for the host a moment before it came up must not say yes.
// Y says yes; N, Esc and Enter say no; any other key says no and then does
// its own work in the terminal, so Alt-X still leaves.
Answer askTheUser(std::string_view text) {
  constexpr int left = 10, right = 71, top = 8, bottom = 14;
  static ScreenImage saved;
  saveOrRestoreScreen(saved, true);
  const bool cursorWasHidden = platform::cursorHidden();
  showCursor(false);
  const std::uint8_t frame = makeAttr(11, 1), plain = makeAttr(15, 1), shown = makeAttr(14, 1);
  drawFrame(frame, left, top, right, bottom, frameDouble);
  writeCentred(" Request from the host ", top, left, right, shown);
  const bool sends = text[0] == '$';
  writeCentred(sends ? "The host asks Telvor to send it this text:" : "The host asks Telvor to run this function:",
               top + 1, left, right, plain);
  writeCentred(text, top + 3, left, right, shown);
  writeCentred(sends ? "Y sends it; N, Esc or Enter does not" : "Y runs it; N, Esc or Enter does not", top + 5, left,
               right, plain);

  const std::vector<std::uint16_t> waiting = platform::keyboardTakeAll();
  const std::uint64_t deadline = platform::monotonicMs() + kAnswerWaitMs;
  Answer answer = Answer::noAnswer;
  std::vector<std::uint16_t> pressed;
  for (;;) {
    if (platform::keyPressed()) {
      pressed = platform::keyboardTakeAll();
      const char c = static_cast<char>(pressed[0] & 0xFF);
      answer = c == 'y' || c == 'Y'                             ? Answer::yes
               : c == 'n' || c == 'N' || c == 27 || c == '\r' ? Answer::no
                                                              : Answer::otherKey;
      break;
    }
    const std::uint64_t now = platform::monotonicMs();
    if (now >= deadline) break;
    platform::waitForEvents(static_cast<int>(deadline - now));
  }
  giveBackKeys(waiting, pressed, answer == Answer::otherKey ? 0 : 1);
  saveOrRestoreScreen(saved, false);
  showCursor(!cursorWasHidden);
  return answer;
}

void note(std::string_view text, std::string_view outcome) {
  std::string line = "  Host request \"";
  line.append(text).append("\" ").append(outcome);
  addSessionNotice(line);
}

}  // namespace

// Leaves the text in commandSlot only when it may run; the caller runs what
// it finds there.
std::int16_t entryRemoteSystemRequest(OverlayArgs&) {
  commandSlot().clear();
  std::string text;
  switch (readRequestText(text)) {
    case TextEnd::complete:
      break;
    case TextEnd::tooLong:
      addSessionNotice("  Host request refused: longer than 50 characters");
      return 0;
    case TextEnd::timedOut:
      addSessionNotice("  Host request refused: no CR ended it within 3 seconds");
      return 0;
    case TextEnd::keyPressed:
      addSessionNotice("  Host request refused: a key was pressed while it came");
      return 0;
  }

  // A locked keyboard means nobody is there to say yes, and what the host
  // would run could read the keys the lock keeps.
  if (keyboardLocked) {
    note(text, "refused: the keyboard is locked");
    return 0;
  }
  const char* reason = nullptr;
  const Verdict verdict = judge(text, reason);
  if (verdict == Verdict::refused) {
    note(text, std::string("refused: ").append(reason));
    return 0;
  }
  // Refused without its text, so that a flood of them folds into one notice
  // and its count.
  if (anyGranted && platform::monotonicMs() - lastGrantedMs < kRequestGapMs) {
    addSessionNotice("  Host request refused: more than one a second");
    return 0;
  }
  if (verdict == Verdict::ask) {
    const Answer answer = askTheUser(text);
    // The second counts from the box's end: the user gets the terminal back
    // for at least that long.
    lastGrantedMs = platform::monotonicMs();
    anyGranted = true;
    if (answer != Answer::yes) {
      note(text, answer == Answer::noAnswer ? "refused: no answer within 30 seconds" : "refused by the user");
      return 0;
    }
    note(text, "run: the user said yes");
  } else {
    lastGrantedMs = platform::monotonicMs();
    anyGranted = true;
    note(text, "run: remote_requests = allow");
  }
  commandSlot() = text;
  return 1;
}

// The marker starts nothing: it rings, and the time it came is noted.
std::int16_t entryMarkerReaction(OverlayArgs&) {
  ringBell();
  const platform::DosTime t = platform::dosTime();
  char text[40];
  std::snprintf(text, sizeof text, "  Marker received at %02u:%02u:%02u", t.hour, t.minute, t.second);
  addSessionNotice(text);
  return 0;
}

void resetRemoteRequests() {
  lastGrantedMs = 0;
  anyGranted = false;
}
