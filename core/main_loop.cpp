#include "core/main_loop.h"

#include <cstddef>
#include <string>

#include "capture/capture.h"
#include "capture/scrollback.h"
#include "core/connection_events.h"
#include "core/key_dispatch.h"
#include "core/line_notices.h"
#include "core/printer.h"
#include "core/remote_triggers.h"
#include "emul/emulation.h"
#include "emul/music.h"
#include "emul/state.h"
#include "ground/line_match.h"
#include "ground/overlay_loader.h"
#include "ground/scroll_lines.h"
#include "ground/session.h"
#include "platform/dos/clock.h"
#include "platform/dos/console.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/pc/text_page.h"
#include "platform/terminal/host_terminal.h"
#include "script/script.h"
#include "serial/driver.h"
#include "ui/frames.h"
#include "ui/line_wait.h"
#include "ui/macro_send.h"
#include "ui/screen.h"
#include "ui/status_line.h"

namespace {

constexpr std::uint8_t ESC = 27, LF = 10, CR = 13;

// Whether the byte starts or continues an escape sequence of the terminal
// kind in use; such bytes are neither printed nor matched.
void updateEscapePending(std::uint8_t b) {
  if (sequenceCollecting) return;
  switch (terminalOptions.terminalKind) {
    case terminalAnsi:
    case terminalVt100:
      escapePending = b == ESC || emulationState == ESC;
      break;
    case terminalAvatar:
      escapePending = b == 22 || b == 25 || b == 12 || b == ESC || emulationState == ESC;
      break;
    default:
      escapePending = false;
  }
}

// A finished screen row on its way to the scroll-back: at the 50th line the
// lines go to the file and the count starts again; with holdSender the
// remote sender is held with RTS during the write.
void handOnScrollLine(int row, bool holdSender) {
  if (!storeScrollLine(row)) return;
  if (holdSender) setRts(false);
  flushScrollLines(kScrollFlushLines);
  if (holdSender) setRts(true);
  scrollLineCount = 0;
}

// How typed-ahead input is told from the tail of a paste still arriving
// from the host terminal: a paste comes in a stream, typing has pauses.
constexpr std::uint32_t kPasteGapMs = 100;
constexpr std::uint32_t kPasteTailLimitMs = 2000;

// The bytes the buffered keys would have sent, as idlePass sends them.
std::size_t dropBufferedKeys() {
  std::size_t bytes = 0;
  for (const std::uint16_t key : platform::keyboardTakeAll()) {
    const std::uint8_t character = key & 0xFF;
    if (character != 0 && !(character == 0xE0 && (key >> 8) != 0))
      bytes += character == CR && terminalOptions.addLineFeed ? 2 : 1;
    else if (doorwayActive)
      bytes += 2;
  }
  return bytes;
}

// The line did not take a typed key. The keys behind it (the rest of a
// paste, keys typed ahead) are dropped with it rather than sent later with
// a piece missing before them, and so is a paste's tail still arriving, up
// to a pause in the input.
void stopTypedInput(std::size_t unsent) {
  unsent += dropBufferedKeys();
  const std::uint64_t start = platform::monotonicMs();
  std::uint64_t quietSince = start;
  for (std::uint64_t now = start; now - quietSince < kPasteGapMs && now - start < kPasteTailLimitMs;
       now = platform::monotonicMs()) {
    platform::waitForEvents(static_cast<int>(kPasteGapMs - (now - quietSince)));
    if (platform::keyPressed()) {
      unsent += dropBufferedKeys();
      quietSince = platform::monotonicMs();
    }
  }
  reportUnsentBytes(unsent);
}

void twoDigits(unsigned value, char* out) {
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

namespace {
// The receive branch's rare steps, kept out of its common case (a printable
// byte with no capture, printer, script or auto-logon), so that the common
// case stays a few instructions and calls only the emulation.
[[gnu::noinline]] void captureDiskError() {
  messageBox("Disk error", "Closing capture file");
  closeCaptureAfterError();
}

// Every byte of a captured session comes here: the buffer's writer is
// inline, and only its error leaves the common case.
inline void captureReceivedByte() {
  if (terminalOptions.captureRaw || (!sequenceCollecting && !escapePending)) captureWriteByte(receivedByte);
  if (captureIoError()) [[unlikely]]
    captureDiskError();
}

[[gnu::noinline]] void echoToPrinter() {
  if (!printChar(setupRecord.printerPort, receivedByte)) {
    messageBox("Printer not ready", "Port #" + std::to_string(setupRecord.printerPort + 1));
    printerEcho = false;
  }
}

// The three bytes the line-match buffer acts on once stored.
[[gnu::noinline]] void lineMatchControlByte() {
  if (receivedByte == 173) {
    tryRemoteTriggers();
  } else if (receivedByte == LF) {
    handOnScrollLine(platform::cursorRow() + 1, false);
  } else {
    if (terminalOptions.addLineFeed) platform::consoleWrite(LF);
    lineEndChecks();
  }
}

[[gnu::noinline]] void scriptOrAutoLogon() {
  if (scriptRunning) scriptStep();
  else autoLogonCheck();
}

[[gnu::noinline]] void handOnFinishedRow() {
  handOnScrollLine(finishedLineRow, true);
  finishedLineRow = 0;
}
}  // namespace

void handleReceivedByte(std::uint8_t byte) {
  std::uint8_t b = receiveTable[byte];
  if (terminalOptions.stripHighBit && b > 127) b &= 0x7F;
  receivedByte = b;
  updateEscapePending(b);

  if (captureOpen) [[unlikely]]
    captureReceivedByte();

  if (!sequenceCollecting && !escapePending) {
    if (printerEcho) [[unlikely]]
      echoToPrinter();
    storeLineMatchByte(receivedByte);
    if (receivedByte == 173 || receivedByte == LF || receivedByte == CR) lineMatchControlByte();
    if (scriptRunning || autoLogonArmed) [[unlikely]]
      scriptOrAutoLogon();
  }

  emulateByte(terminalOptions.terminalKind, receivedByte);

  if (finishedLineRow != 0) [[unlikely]]
    handOnFinishedRow();
}

void autoLogonCheck() {
  const std::uint8_t selector = currentDirEntry.common.logonSelector;
  if (selector >= kLogonRecordCount) return;
  const LogonRecord& logon = logonRecords[selector];
  if (receivedByte != logon.promptCharacter || !lineContains(logon.promptText.view())) return;
  const std::uint32_t pause = logon.pauseTens * 10u;
  // A text the line stopped taking ends the logon: the next one would
  // answer a prompt the host never got to.
  const struct {
    std::uint8_t wanted;
    const char* text;
  } steps[] = {{logon.sendFirst, "%Ua^M"}, {logon.sendSecond, "%Ub^M"}, {logon.sendThird, "%Uc^M"}};
  for (const auto& step : steps) {
    if (!step.wanted) continue;
    if (!sendMacro(step.text)) break;
    platform::delayMs(pause);
  }
  resetLineMatch();
  autoLogonArmed = false;
  refreshStatusLine();
}

void echoLocalKey(std::uint8_t key) {
  switch (key) {
    case 7:
      ringBell();
      break;
    case 8:
      if (terminalOptions.destructiveBackspace) platform::consoleWrite("\b \b");
      else platform::consoleWrite(8);
      break;
    case 9:
      nextTab();
      break;
    case 12:
      platform::consoleClearWindow();
      break;
    case 13:
      platform::consoleWrite("\r\n");
      break;
    default:
      platform::consoleWrite(key);
  }
}

void connectFollowUp() {
  if (!connectPending || currentDirEntry.connectFunction.empty()) return;
  commandSlot() = currentDirEntry.connectFunction.view();
  dispatchKey(kCommandSlot);
  connectPending = false;
}

void clockText(std::uint8_t hour, std::uint8_t minute, std::uint8_t second, char out[12]) {
  const unsigned shown = hour == 0 || hour == 12 ? 12 : hour > 12 ? hour - 12u : hour;
  twoDigits(shown, out);
  out[2] = ':';
  twoDigits(minute, out + 3);
  out[5] = ':';
  twoDigits(second, out + 6);
  out[8] = ' ';
  out[9] = hour < 12 ? 'A' : 'P';
  out[10] = 'M';
  out[11] = '\0';
}

void onceASecond() {
  const platform::DosTime now = platform::dosTime();
  lastClockTick = static_cast<std::uint16_t>(platform::biosTicks());
  char clock[12];
  clockText(now.hour, now.minute, now.second, clock);
  writeCharsAt(clock, 25, 68);

  if (online) {
    const std::uint32_t seconds = now.hour * 3600u + now.minute * 60u + now.second;
    // A start later than now means the day has changed: the timer restarts.
    if (onlineStartSeconds > seconds) onlineStartSeconds = seconds;
    const std::uint32_t e = seconds - onlineStartSeconds;
    char timer[9];
    twoDigits(e / 3600, timer);
    timer[2] = ':';
    twoDigits(e % 3600 / 60, timer + 3);
    timer[5] = ':';
    twoDigits(e % 60, timer + 6);
    timer[8] = '\0';
    writeAt(timer, 25, 59, makeAttr(setupRecord.statusTextFore, setupRecord.statusBack));
  }

  if (antiOffActive) {
    ++antiOffCounter;
    if (antiOffCounter > setupRecord.keepAliveInterval) {
      antiOffCounter = 0;
      // Output that waits in a full ring keeps the call alive by itself; a
      // keep-alive must not hold the program in a wait for the line.
      if (transmitHasRoom()) sendByte(setupRecord.keepAliveByte);
    }
  }
}

std::uint32_t keepAlivePeriodMs(std::uint8_t interval) {
  if (interval == 255) return 0;
  // A tick is 65536 / 1193180 s; the refresh waits for more than 18 of them.
  const std::uint64_t ticks = (interval + 1u) * 19u;
  return static_cast<std::uint32_t>((ticks * 65536u * 1000u + 1193180u / 2) / 1193180u);
}

void idlePass() {
  if (platform::keyPressed()) {
    if (keyboardLocked) {
      callOverlay(ovl::keyboardLock);
    } else {
      const std::uint8_t key = readKeyWithClock();
      if (key != 0) {
        const bool withLineFeed = key == CR && terminalOptions.addLineFeed;
        std::size_t unsent = 0;
        if (!sendByte(sendTable[key])) unsent = withLineFeed ? 2 : 1;
        else if (withLineFeed && !sendByte(LF)) unsent = 1;
        if (unsent) stopTypedInput(unsent);
        else if (terminalOptions.localEcho) echoLocalKey(key);
      } else {
        const std::uint8_t code = readKeyWithClock();
        if (doorwayActive) {
          if (code < kKeyMacroCount && KeyMacroTable[code] == "@DOORWAY") {
            doorwayActive = false;
            messageBox("Deactivating DOORWAY", "Local functions active.");
          } else if (!sendByte(0)) {
            stopTypedInput(2);
          } else if (!sendByte(code)) {
            stopTypedInput(1);
          }
        } else {
          dispatchKey(code);
          connectFollowUp();
        }
      }
    }
  }
  musicTick();
  if (scriptRunning) scriptStep();
  if (carrierDetect() != lastCarrier) carrierChanged();
  showLineNotices();
  if (statusLineShown &&
      static_cast<std::uint16_t>(static_cast<std::uint16_t>(platform::biosTicks()) - lastClockTick) > 18)
    onceASecond();
}

bool mainLoopPass() {
  if (!receiveEmpty()) {
    handleReceivedByte(readByte());
    return true;
  }
  idlePass();
  return !exitRequested;
}

namespace {
// How long an idle pass may sleep when nothing woke it: the line and the
// keyboard wake the wait themselves, so only the clock (due after more than
// 18 ticks), a playing tune and a running script need a time-out.
int idleWaitMs() {
  if (scriptRunning || noteQueue.count > 0 || noteSounding) return 5;
  if (!statusLineShown) return 1000;
  const auto elapsed = static_cast<std::uint16_t>(static_cast<std::uint16_t>(platform::biosTicks()) - lastClockTick);
  if (elapsed > 18) return 0;
  // A tick is 65536 / 1193180 s, about 54.9 ms.
  return static_cast<int>((19 - elapsed) * 55);
}

// A host that sends faster than the terminal takes it never lets the ring
// run empty, and an idle branch that waited for that would never come: no
// key would be read, not even Alt-X or Alt-H, nor the clock, the carrier,
// the notices, the music or the script served. So after this long of
// receiving without a pause the idle branch gets its turn anyway, and the
// stream goes on after it. Received data still comes first: a key waits
// while a burst shorter than this is shown.
constexpr std::uint64_t kStreamIdleTurnMs = 10;
// The clock is read only every so many bytes, which keeps it out of the
// cost of a byte. Plain text takes some nanoseconds a byte, so a key waits
// hardly longer than the turn's 10 ms: well under the 20 ms after which
// typing would feel lost.
constexpr std::uint32_t kBytesBetweenClockReads = 256;
// Under a stream the screen is still shown now and then; the renderer
// keeps to its own frame rate.
constexpr std::uint32_t kBytesBetweenFrames = 1024;
}  // namespace

void runMainLoop() {
  std::uint32_t streamed = 0;
  std::uint64_t idleTurnAt = platform::monotonicMs();
  for (;;) {
    if (!receiveEmpty()) {
      handleReceivedByte(readByte());
      ++streamed;
      if (streamed % kBytesBetweenFrames == 0) platform::renderIfDue();
      if (streamed % kBytesBetweenClockReads != 0 || platform::monotonicMs() - idleTurnAt < kStreamIdleTurnMs)
        continue;
    }
    idleTurnAt = platform::monotonicMs();
    platform::renderIfDue();
    idlePass();
    if (exitRequested) return;
    if (receiveEmpty() && !platform::keyPressed() && !exitRequested) platform::waitForEvents(idleWaitMs());
  }
}
