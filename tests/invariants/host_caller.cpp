/*
 * Plays a modem with a scripted caller behind it as the line backend on COM1. What the program
 * sends arrives in transmit, which stores it as received text during a call and answers it as
 * commands otherwise; replies and typing go back through lineReceiveText. service takes the
 * script's steps in order, and collect tells the waiting side when service next has work. All
 * state sits in the CallerModem whose address is the backend's context, so it must outlive the
 * attachment.
 */
#include "tests/invariants/host_caller.h"

#include <algorithm>
#include <utility>

#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/line/line_backend.h"
#include "platform/line/line_port.h"
#include "platform/pc/uart_8250.h"
#include "serial/driver.h"

namespace {
using namespace platform::uart_bits;

CallerModem* modemOf(void* c) { return static_cast<CallerModem*>(c); }

// CTS and DSR stay up and DCD follows online, so every change of online needs a call of this
// afterwards.
void setInputs(const CallerModem& m) {
  platform::lineSetModemInputs(*platform::lineForCom(1),
                               static_cast<std::uint8_t>(msrCts | msrDsr | (m.online ? msrDcd : 0)));
}

void modemSays(const std::string& text) { platform::lineReceiveText(*platform::lineForCom(1), text); }

bool transmit(void* c, std::uint8_t byte) {
  CallerModem& m = *modemOf(c);
  if (m.online) {
    m.received.push_back(static_cast<char>(byte));
    return true;
  }
  m.commands.push_back(static_cast<char>(byte));
  modemSays(std::string(1, static_cast<char>(byte)));  // E1: the modem echoes its commands
  if (byte != '\r') {
    m.commandLine.push_back(static_cast<char>(byte));
    return true;
  }
  const std::string line = m.commandLine;
  m.commandLine.clear();
  // ATA connects only while ringing; otherwise it gets NO CARRIER, as does a bare CR. Anything
  // else, such as "ATZ", gets OK without effect.
  if (line == "ATA" && m.ringing) {
    m.ringing = false;
    m.online = true;
    modemSays("\r\nCONNECT 38400\r\n");
    setInputs(m);
  } else if (line == "ATA" || line.empty()) {
    modemSays("\r\nNO CARRIER\r\n");
  } else {
    modemSays("\r\nOK\r\n");
  }
  return true;
}

void modemControl(void* c, bool dtr, bool) {
  CallerModem& m = *modemOf(c);
  // Only a fall of DTR ends a call; repeated low levels do nothing. The new level is stored even
  // when no call is up.
  const bool dropped = m.dtr && !dtr;
  m.dtr = dtr;
  if (!dropped || !m.online) return;
  m.online = false;
  ++m.hangUps;
  setInputs(m);
  modemSays("\r\nNO CARRIER\r\n");
}

void noBreak(void*, bool) {}
void configure(void*, std::uint16_t, std::uint8_t) {}

void service(void* c) {
  CallerModem& m = *modemOf(c);
  const std::uint64_t now = platform::monotonicMs();
  if (m.guardMs && now > m.guardMs) {
    // A test whose script went wrong would wait for ever: the operator leaves.
    m.guardMs = 0;
    m.guardFired = true;
    // An empty script ends the loop below and makes scriptDone() true, so guardFired is what tells
    // this ending from a finished script.
    m.script.clear();
    platform::keyboardPush(27);
    return;
  }
  if (m.leaveOnceDown && !m.online) {
    m.leaveOnceDown = false;
    platform::keyboardPush(27);
  }
  // A modem rings every six seconds until the call is answered.
  if (m.ringing && now >= m.nextRingMs) {
    m.nextRingMs = now + 6000;
    modemSays("\r\nRING\r\n");
  }
  while (m.step < m.script.size()) {
    CallerStep& s = m.script[m.step];
    // A stepDueMs of 0 means the text is still awaited. Finding "Name: " at 10 moves searchFrom to
    // 16, so the same prompt cannot satisfy a later step; with afterMs 0 the step acts in this
    // same pass.
    if (m.stepDueMs == 0) {
      const std::size_t at = s.awaited.empty() ? m.searchFrom : m.received.find(s.awaited, m.searchFrom);
      if (at == std::string::npos) return;
      m.searchFrom = at + s.awaited.size();
      m.stepDueMs = now + s.afterMs;
    }
    if (now < m.stepDueMs) return;
    m.stepDueMs = 0;
    ++m.step;
    if (s.act) s.act(m);
  }
}

int collect(void* c, pollfd*, int, std::uint64_t* wakeAt) {
  CallerModem& m = *modemOf(c);
  const std::uint64_t now = platform::monotonicMs();
  if (m.ringing) *wakeAt = std::min(*wakeAt, m.nextRingMs);
  // service wants the clock past guardMs, hence one more: waking at guardMs itself would achieve
  // nothing.
  if (m.guardMs) *wakeAt = std::min(*wakeAt, m.guardMs + 1);
  if (m.step >= m.script.size()) return 0;
  const CallerStep& s = m.script[m.step];
  if (m.stepDueMs) {
    *wakeAt = std::min(*wakeAt, m.stepDueMs);
  } else if (s.awaited.empty() || m.received.find(s.awaited, m.searchFrom) != std::string::npos) {
    *wakeAt = std::min(*wakeAt, now + s.afterMs);
  }
  return 0;
}

void destroy(void*) {}

const platform::LineBackendOps kOps = {transmit, modemControl, noBreak, configure, service, collect, destroy, true};
}  // namespace

void CallerModem::types(const std::string& bytes) {
  if (online) modemSays(bytes);
}

void CallerModem::hangsUp() {
  if (!online) return;
  online = false;
  setInputs(*this);
  modemSays("\r\nNO CARRIER\r\n");
}

// The first RING goes out at the next service pass, since nextRingMs is already reached.
void CallerModem::rings() {
  ringing = true;
  nextRingMs = platform::monotonicMs();
}

std::string withoutColours(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < text.size() && !(text[end] >= '@' && text[end] <= '~')) ++end;
      // Only sequences ending in m are dropped: "\x1b[31mHi\x1b[2J" becomes "Hi\x1b[2J". One cut
      // off by the end of the text is kept.
      if (end < text.size() && text[end] == 'm') {
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string CallerModem::plainReceived() const { return withoutColours(received); }

void attachCallerModem(CallerModem& modem, const std::string& standsFor) {
  platform::attachLineBackend(1, {&kOps, &modem}, standsFor);
  setInputs(modem);
  openPort(1);
  setLineParams(38400, 'N', 8, 1);
}

CallerStep onText(const std::string& awaited, std::function<void(CallerModem&)> act, std::uint32_t afterMs) {
  return {awaited, std::move(act), afterMs};
}

CallerStep typing(const std::string& awaited, const std::string& bytes) {
  // The bytes are captured by copy, as the step runs long after the argument may be gone.
  return {awaited, [bytes](CallerModem& m) { m.types(bytes); }};
}

CallerStep ringing(const std::string& awaited) {
  return {awaited, [](CallerModem& m) { m.rings(); }};
}

CallerStep operatorKey(const std::string& awaited, std::uint16_t key, std::uint32_t afterMs) {
  return {awaited, [key](CallerModem&) { platform::keyboardPush(key); }, afterMs};
}

CallerStep leavingOnceDown() {
  return {{}, [](CallerModem& m) { m.leaveOnceDown = true; }};
}

CallerStep answersAnsi() { return typing("\x1b[6n", "\x1b[25;80R"); }

std::vector<CallerStep> loggingIn(const std::string& name, const std::string& password) {
  return {typing("Name: ", name + "\r"), typing("Password: ", password + "\r")};
}
