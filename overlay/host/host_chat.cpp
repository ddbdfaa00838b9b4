// The chat between the operator and the caller: each key of either shows
// at once on both screens, the operator's in yellow and the caller's in
// cyan. The operator ends it with Esc, the caller with Ctrl-Z.
#include <algorithm>
#include <string>

#include "overlay/host/host_mode.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/terminal/host_bell.h"
#include "serial/driver.h"

namespace {
constexpr std::uint8_t kBs = 8, kLf = 10, kCr = 13, kCtrlZ = 26, kEsc = 27, kDel = 127;
constexpr std::uint8_t kAltH = 0x23;
// Chat lines are broken before the caller's terminal would wrap them.
constexpr int kChatWidth = 79;
// Times of a page to the operator: it lasts half a minute, with a dot and a ring of the bell every
// three seconds.
constexpr std::uint32_t kPageMs = 30'000, kPageDotMs = 3'000;

// The column is shared by both sides, as they type on the same line; a new line by either starts
// it again for both.
void chatNewLine(Voice voice) {
  say("\n", voice);
  hostCall.chatColumn = 0;
}

void chatCharacter(std::uint8_t c, Voice voice) {
  // Breaks before the character that would not fit: the 80th goes to a new line, and the column is
  // then 1.
  if (hostCall.chatColumn >= kChatWidth) chatNewLine(voice);
  say(std::string(1, static_cast<char>(c)), voice);
  ++hostCall.chatColumn;
}

void chatBackspace(Voice voice) {
  // Stops at the start of the line, so Backspace cannot climb into the line above.
  if (hostCall.chatColumn == 0) return;
  --hostCall.chatColumn;
  say("\b \b", voice);
}

// False when the operator's key ends the chat.
bool operatorChatKey(std::uint16_t key) {
  const auto c = static_cast<std::uint8_t>(key & 0xFF);
  const auto scanCode = static_cast<std::uint8_t>(key >> 8);
  // The low byte is the character and the high byte the scan code; 0 or 0xE0 marks a key without a
  // character. Of these only Alt-H acts here, ending the call and with it the chat.
  if (c == 0 || c == 0xE0) {
    if (scanCode == kAltH) endCall(CallEnd::operatorHangUp);
    return scanCode != kAltH;
  }
  if (c == kEsc) return false;
  if (c == kCr) chatNewLine(Voice::operatorChat);
  else if (c == kBs) chatBackspace(Voice::operatorChat);
  else if (c >= ' ' && c != kDel) chatCharacter(c, Voice::operatorChat);
  return true;
}
}  // namespace

void hostChat() {
  const std::string before = hostCall.activity;
  hostCall.activity = "chat";
  showCallStatus();
  paneNote("Chat: type to talk, Esc ends the chat");
  say("\n\n*** Chat with the operator (Ctrl-Z ends it) ***\n");
  hostCall.chatColumn = 0;
  int noise = 0;
  int escapeLength = 0;  // the caller's escape sequences are dropped
  bool afterCr = false;
  // Moved on by each operator key and each caller byte, ignored ones included. When it runs out,
  // only the chat ends, not the call.
  std::uint64_t deadline = platform::monotonicMs() + kChatIdleMs;
  for (bool chatting = true; chatting && callGoesOn();) {
    switch (awaitCall(deadline)) {
      case Wake::callEnded:
        chatting = false;
        continue;
      case Wake::timedOut:
        chatting = false;
        continue;
      case Wake::operatorKey:
        chatting = operatorChatKey(platform::readBiosKey());
        deadline = platform::monotonicMs() + kChatIdleMs;
        continue;
      case Wake::callerByte:
        break;
    }
    const std::uint8_t b = readByte();
    deadline = platform::monotonicMs() + kChatIdleMs;
    // Keeps the state from before this byte, so that CR LF makes one new line: the CR breaks the
    // line and the LF behind it is passed over, while an LF alone breaks it.
    const bool wasAfterCr = afterCr;
    afterCr = b == kCr;
    if (escapeLength > 0) {
      ++escapeLength;
      // The count includes the Esc. In Esc [ A the bracket is the second byte and cannot end the
      // sequence, though it lies in the range; the A is the third and does. The maximum frees the
      // chat from a sequence that never ends.
      const bool final = escapeLength > 2 && b >= '@' && b <= '~';
      if (final || escapeLength > kEscapeSequenceMax) escapeLength = 0;
      continue;
    }
    if (b == kEsc) {
      escapeLength = 1;
    } else if (b == kCtrlZ) {
      chatting = false;
    } else if (b == kCr || (b == kLf && !wasAfterCr)) {
      chatNewLine(Voice::caller);
    } else if (b == kBs || b == kDel) {
      chatBackspace(Voice::caller);
    } else if (b >= ' ') {
      // Other control characters count as noise over the whole chat, without a reset; zero bytes
      // and the LF of a CR LF do not count.
      chatCharacter(b, Voice::caller);
    } else if (b != 0 && b != kLf && ++noise > kNoiseLimit) {
      endCall(CallEnd::lineNoise);
      say("\n\nToo much line noise: goodbye.\n");
    }
  }
  // Hands on whether the last byte was a CR, so that an LF still to come can be told as its second
  // half once the chat is over.
  hostCall.afterCr = afterCr;
  if (callGoesOn()) say("\n*** Chat ended ***\n", Voice::host);
  paneNote("Chat ended");
  hostCall.activity = before;
  showCallStatus();
}

void pageOperator() {
  paneNote(hostCall.user + " asks for a chat: Alt-C answers");
  platform::ringHostBell();
  say("Paging the operator (any key stops it)");
  const std::uint64_t until = platform::monotonicMs() + kPageMs;
  std::uint64_t nextDot = platform::monotonicMs() + kPageDotMs;
  for (;;) {
    // Wakes at the next dot or at the end of the page, whichever is sooner. Both come back as
    // timedOut, so the clock is asked below which it was.
    switch (awaitCall(std::min(nextDot, until))) {
      case Wake::callEnded:
        return;
      case Wake::timedOut:
        if (platform::monotonicMs() >= until) {
          say("\nThe operator is not at the keyboard. Leave a message with M.\n");
          paneNote("The page was not answered");
          return;
        }
        say(".");
        platform::ringHostBell();
        nextDot = platform::monotonicMs() + kPageDotMs;
        continue;
      case Wake::operatorKey:
        if (operatorKeyInCall(platform::readBiosKey())) return;  // Alt-C: the chat ran
        continue;
      // Takes all that has arrived, so the keys that stopped the page are not read as input
      // afterwards; the last byte decides afterCr.
      case Wake::callerByte:
        while (!receiveEmpty()) hostCall.afterCr = readByte() == kCr;
        say("\nThe page is off.\n");
        paneNote("The caller stopped the page");
        return;
    }
  }
}
