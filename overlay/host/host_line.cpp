// The caller's line in host mode: what goes out (echoed onto the
// operator's screen, in colour for an ANSI terminal), and what comes in,
// edited and bounded here, since the caller's terminal does no editing of
// its own. Every wait ends at a deadline on the platform clock, at a key
// of the operator's, or when the carrier goes.
#include <algorithm>
#include <string>

#include "overlay/host/host_mode.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "serial/driver.h"

HostCall hostCall;

namespace {
constexpr std::uint8_t kBs = 8, kLf = 10, kCr = 13, kEsc = 27, kDel = 127, kBel = 7;
// The longest sleep of a wait, so that the status row's clock moves.
constexpr std::uint32_t kWaitSliceMs = 1000;
// How long the caller's terminal has to answer the cursor report.
constexpr std::uint32_t kAnsiAnswerMs = 1500;

const char* colourOf(Voice voice) {
  switch (voice) {
    case Voice::caller: return "\x1b[0;1;36m";
    case Voice::operatorChat: return "\x1b[0;1;33m";
    case Voice::host: break;
  }
  return "\x1b[0;37m";
}

// The caller's escape sequences (cursor keys, the cursor report) are taken
// whole and dropped: ESC, then "[" or "O", then parameter bytes up to a
// final byte from "@" to "~".
struct EscapeReader {
  int length = 0;  // 0: not in a sequence
  bool introduced = false;
  // True when the byte belongs to a sequence; *bad when it broke one.
  bool take(std::uint8_t b, bool* bad) {
    *bad = false;
    if (length == 0) {
      if (b != kEsc) return false;
      length = 1;
      introduced = false;
      return true;
    }
    ++length;
    if (!introduced) {
      introduced = true;
      if (b == '[' || b == 'O') return true;
      length = 0;
      *bad = true;
      return true;
    }
    if (b >= '@' && b <= '~') {
      length = 0;
      return true;
    }
    if (length > kEscapeSequenceMax || b < ' ') {
      length = 0;
      *bad = true;
    }
    return true;
  }
};

bool takes(Accepts accepts, std::uint8_t c) {
  const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  switch (accepts) {
    case Accepts::name: return alnum || c == '_' || c == '-' || c == '.';
    case Accepts::fileName: return c > ' ' && c < kDel;
    case Accepts::password: return c >= ' ' && c != kDel;
    case Accepts::text: return c >= ' ' && c != kDel;
  }
  return false;
}

// Counts what a prompt did not take; past the limit the call ends.
struct Noise {
  int count = 0;
  bool add() {
    if (++count <= kNoiseLimit) return true;
    endCall(CallEnd::lineNoise);
    say("\n\nToo much line noise: goodbye.\n");
    return false;
  }
};

std::string idleText(std::uint32_t ms) {
  const std::uint32_t minutes = ms / 60'000;
  if (minutes >= 2) return std::to_string(minutes) + " minutes";
  if (minutes == 1) return "a minute";
  return std::to_string(ms / 1000) + " seconds";
}

void timedOut(std::uint32_t idleMs) {
  endCall(CallEnd::idle);
  say("\n\nNo key for " + idleText(idleMs) + ": goodbye.\n");
}
}  // namespace

void beginCall() {
  hostCall = HostCall{};
  hostCall.up = true;
  hostCall.startMs = platform::monotonicMs();
}

void endCall(CallEnd why) {
  if (hostCall.end == CallEnd::none) hostCall.end = why;
}

void say(std::string_view text, Voice voice) {
  if (text.empty()) return;
  std::string out;
  out.reserve(text.size() + 16);
  if (hostCall.ansi && voice != hostCall.lastVoice) out.append(colourOf(voice));
  hostCall.lastVoice = voice;
  const std::size_t shownFrom = out.size();
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  paneWrite(std::string_view(out).substr(shownFrom), voice);
  // The last words of a call that ends go out too, unless the line is gone.
  // A line that takes nothing more (the port closed, the wait for room
  // given up) is a call that cannot go on.
  const bool lineGone = hostCall.end == CallEnd::carrierLost || hostCall.end == CallEnd::lineStuck;
  if (!lineGone && !sendString(out)) endCall(CallEnd::lineStuck);
}

Wake awaitCall(std::uint64_t deadlineMs) {
  std::uint64_t nextClock = 0;
  for (;;) {
    if (!callGoesOn()) return Wake::callEnded;
    // The carrier is looked at after the ring (receiveEmpty services the
    // line): once it is gone, what is left in the ring (the modem's NO
    // CARRIER among it) is no caller's input.
    const bool received = !receiveEmpty();
    if (!portOpen || !carrierDetect()) {
      endCall(CallEnd::carrierLost);
      return Wake::callEnded;
    }
    if (received) return Wake::callerByte;
    if (platform::keyPressed()) return Wake::operatorKey;
    const std::uint64_t now = platform::monotonicMs();
    if (now >= deadlineMs) return Wake::timedOut;
    if (now >= nextClock) {
      showCallStatus();
      nextClock = now + kWaitSliceMs;
    }
    platform::waitForEvents(static_cast<int>(std::min<std::uint64_t>(deadlineMs - now, kWaitSliceMs)));
  }
}

bool readLine(const Prompt& prompt, std::string& text) {
  text.clear();
  say(prompt.text);
  EscapeReader escape;
  Noise noise;
  const auto nextDeadline = [&prompt] { return std::min(platform::monotonicMs() + prompt.idleMs, prompt.untilMs); };
  std::uint64_t deadline = nextDeadline();
  for (;;) {
    switch (awaitCall(deadline)) {
      case Wake::callEnded:
        return false;
      case Wake::timedOut:
        if (platform::monotonicMs() >= prompt.untilMs) {
          endCall(CallEnd::idle);
          say("\n\nTime is up: goodbye.\n");
        } else {
          timedOut(prompt.idleMs);
        }
        return false;
      case Wake::operatorKey:
        if (operatorKeyInCall(platform::readBiosKey()) && callGoesOn()) {
          say("\n");
          say(prompt.text);
          say(prompt.masked ? std::string(text.size(), '*') : text, Voice::caller);
          deadline = nextDeadline();
        }
        continue;
      case Wake::callerByte:
        break;
    }
    const std::uint8_t b = readByte();
    deadline = nextDeadline();
    if (b == 0) continue;  // the NUL of CR NUL
    const bool wasAfterCr = hostCall.afterCr;
    hostCall.afterCr = b == kCr;
    bool broke = false;
    if (escape.take(b, &broke)) {
      // A cursor key means nothing here; a stream of them is noise too.
      if ((broke || escape.length == 0) && !noise.add()) return false;
      continue;
    }
    if (b == kLf && wasAfterCr) continue;  // CR LF is one Enter, whichever prompt had the CR
    if (b == kCr || b == kLf) {
      say("\n");
      return callGoesOn();
    }
    if (b == kBs || b == kDel) {
      if (text.empty()) {
        if (!noise.add()) return false;
        continue;
      }
      text.pop_back();
      say("\b \b", Voice::caller);
      continue;
    }
    if (!takes(prompt.accepts, b) || static_cast<int>(text.size()) >= prompt.maxLength) {
      // The first refusals ring the caller's bell; a flood of them does not
      // make a flood of bells.
      if (noise.count < 3 && b >= ' ') say(std::string(1, static_cast<char>(kBel)));
      if (!noise.add()) return false;
      continue;
    }
    text += static_cast<char>(b);
    say(prompt.masked ? std::string_view("*") : std::string_view(&text.back(), 1), Voice::caller);
    if (!callGoesOn()) return false;
  }
}

int readChoice(std::string_view prompt, std::string_view keys, char enterGives) {
  say(prompt);
  EscapeReader escape;
  Noise noise;
  std::uint64_t deadline = platform::monotonicMs() + kMenuIdleMs;
  for (;;) {
    switch (awaitCall(deadline)) {
      case Wake::callEnded:
        return -1;
      case Wake::timedOut:
        timedOut(kMenuIdleMs);
        return -1;
      case Wake::operatorKey:
        if (operatorKeyInCall(platform::readBiosKey()) && callGoesOn()) {
          say("\n");
          say(prompt);
          deadline = platform::monotonicMs() + kMenuIdleMs;
        }
        continue;
      case Wake::callerByte:
        break;
    }
    const std::uint8_t b = readByte();
    deadline = platform::monotonicMs() + kMenuIdleMs;
    if (b == 0) continue;
    const bool wasAfterCr = hostCall.afterCr;
    hostCall.afterCr = b == kCr;
    bool broke = false;
    if (escape.take(b, &broke)) {
      if ((broke || escape.length == 0) && !noise.add()) return -1;
      continue;
    }
    if (b == kLf && (wasAfterCr || !enterGives)) continue;
    const bool enter = b == kCr || b == kLf;
    char c = static_cast<char>(b);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (enter && enterGives) c = enterGives;
    if ((enter && enterGives) || (b >= ' ' && b < kDel && keys.find(c) != std::string_view::npos)) {
      say(std::string(1, c) + "\n", Voice::caller);
      return callGoesOn() ? c : -1;
    }
    if (!noise.add()) return -1;
  }
}

void detectAnsi() {
  if (!sendString("\x1b[6n")) endCall(CallEnd::lineStuck);
  // Whatever comes before the answer (a telnet client's first keys, a
  // modem's last result) is no input: no prompt has been shown yet.
  const std::uint64_t deadline = platform::monotonicMs() + kAnsiAnswerMs;
  enum { start, esc, parameters } state = start;
  int semicolons = 0;
  for (;;) {
    const Wake wake = awaitCall(deadline);
    if (wake == Wake::operatorKey) {
      operatorKeyInCall(platform::readBiosKey());
      continue;
    }
    if (wake != Wake::callerByte) return;
    const std::uint8_t b = readByte();
    if (b == kEsc) {
      state = esc;
    } else if (state == esc) {
      state = b == '[' ? parameters : start;
      semicolons = 0;
    } else if (state == parameters) {
      if (b == ';') {
        ++semicolons;
      } else if (b == 'R' && semicolons == 1) {
        hostCall.ansi = true;
        return;
      } else if (b < '0' || b > '9') {
        state = start;
      }
    }
  }
}
