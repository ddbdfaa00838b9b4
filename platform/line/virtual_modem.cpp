/*
 * Runs a line's far side as a modem: a call is ringing, dialing, online or absent, and commandMode
 * decides separately whether transmitted bytes are commands or call data. Bytes from the driver
 * enter through transmit; service moves the call along, polling the listener, the dial or the open
 * connection, and collect tells the poll loop what to wait for and until when. Failures and
 * hang-ups meet in modemHangUp, which restores the idle state, and the result code is sent after
 * it. Modem inputs are recomputed from this shared state, so a change of state must be followed by
 * modemUpdateInputs.
 */
#include "platform/line/virtual_modem.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/dos/clock.h"
#include "platform/line/line_port.h"
#include "platform/line/modem_state.h"
#include "platform/pc/uart_8250.h"

namespace platform {

namespace {
using namespace uart_bits;

// How long RI stays up at each ring.
constexpr std::uint64_t kRingOnMs = 2000;

bool carrier(const Modem& m) { return m.state == CallState::online; }

// The peer closed the call (what it sent before stays unread).
bool peerHungUp(const Modem& m) {
  // MSG_PEEK leaves the byte for the real reader. Zero means an orderly close; -1, as when nothing
  // has arrived, does not count as a hang-up, and neither do bytes still queued ahead of the
  // close.
  std::uint8_t probe;
  return recv(m.call.socket.fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// S12 = 50 gives 1000 ms. With S12 = 0 no second escape character can come in under the guard
// time, so the escape is off.
std::uint64_t guardMs(const Modem& m) { return static_cast<std::uint64_t>(m.s[12]) * 20; }

// The state must be online before the inputs are updated, or DCD would stay low under &C1. CONNECT
// is queued before DCD rises.
void goOnline(Modem& m, bool server) {
  m.state = CallState::online;
  if (!m.ssh) callBegin(m.call, server);
  modemResumeData(m);
  modemUpdateInputs(m);
}
}  // namespace

// Touches settings and registers but not the call, so it can also run as a reset. S0 becomes 0,
// which turns automatic answering off.
void modemDefaults(Modem& m) {
  m.echo = true;
  m.verbose = true;
  m.quiet = false;
  m.dcdMode = 1;
  m.dtrMode = 2;
  m.s.fill(0);
  m.s[2] = '+';
  m.s[3] = 13;
  m.s[4] = 10;
  m.s[5] = 8;
  m.s[6] = 2;
  m.s[7] = 50;   // seconds to wait for the carrier
  m.s[8] = 2;
  m.s[10] = 14;
  m.s[12] = 50;  // escape guard time, fiftieths of a second
}

void modemUpdateInputs(Modem& m) {
  std::uint8_t in = msrDsr;
  if (m.ssh ? sshClearToSend(*m.ssh) : callClearToSend(m.call)) in |= msrCts;
  if (m.dcdMode == 0 || carrier(m)) in |= msrDcd;
  if (m.state == CallState::ringing && monotonicMs() < m.ringOffMs) in |= msrRi;
  lineSetModemInputs(*m.line, in);
}

void modemSay(Modem& m, ModemResult result) {
  if (m.quiet) return;
  const std::string text = resultText(result, m.verbose, lineBitRate(*m.line));
  const char cr = static_cast<char>(m.s[3]), lf = static_cast<char>(m.s[4]);
  if (m.verbose)
    lineReceiveText(*m.line, std::string{cr, lf} + text + std::string{cr, lf});
  else
    lineReceiveText(*m.line, text + std::string{cr});
}

// Sends no result itself; the caller picks one. The ssh pointer must be cleared before
// modemUpdateInputs, which would otherwise ask the ended session for CTS.
void modemHangUp(Modem& m) {
  callEnd(m.call);
  sshEnd(m.ssh);
  m.ssh = nullptr;
  m.state = CallState::none;
  m.commandMode = true;
  m.plusCount = 0;
  m.rings = 0;
  m.s[1] = 0;
  modemUpdateInputs(m);
}

void modemCallFailed(Modem& m, const std::string& reason) {
  lineNotice(*m.line, reason);
  modemHangUp(m);
  // Numeric results are for programs that read digits: a line of text among
  // them could be taken for a code, so the reason goes to the notice alone.
  if (!m.quiet && m.verbose) {
    const char cr = static_cast<char>(m.s[3]), lf = static_cast<char>(m.s[4]);
    lineReceiveText(*m.line, std::string{cr, lf} + reason + std::string{cr, lf});
  }
  modemSay(m, resultNoCarrier);
}

void modemResumeData(Modem& m) {
  m.commandMode = false;
  m.plusCount = 0;
  // Counts as the last transmission, so an escape typed right after CONNECT still needs a full
  // guard time of silence first.
  m.lastTransmitMs = monotonicMs();
  modemSay(m, resultConnect);
}

void modemAnswer(Modem& m) {
  if (m.state != CallState::ringing) {
    modemSay(m, resultNoCarrier);
    return;
  }
  m.rings = 0;
  goOnline(m, true);
}

namespace {
// Hayes escape: guard time of silence, three escape characters each within
// the guard time of the last, then guard time of silence again.
void watchEscape(Modem& m, std::uint8_t byte) {
  const std::uint64_t now = monotonicMs();
  // An S2 above 127 matches no byte and so disables the escape.
  const bool escapeChar = m.s[2] <= 127 && byte == m.s[2];
  if (!escapeChar) {
    m.plusCount = 0;
  } else if (m.plusCount == 0) {
    // With S12 = 50 and the last byte at 5000 ms, escape characters at 6000, 6300 and 6600 count
    // 1, 2, 3, and service enters command mode from 7600. A fourth at 6700 would reset the count
    // to 0.
    m.plusCount = now - m.lastTransmitMs >= guardMs(m) ? 1 : 0;
  } else if (m.plusCount < 3 && now - m.lastPlusMs < guardMs(m)) {
    ++m.plusCount;
  } else {
    m.plusCount = 0;
  }
  if (escapeChar) m.lastPlusMs = now;
  m.lastTransmitMs = now;
}

bool transmit(void* c, std::uint8_t byte) {
  auto& m = *static_cast<Modem*>(c);
  if (m.commandMode) {
    if (m.state == CallState::dialing) {  // a key aborts the dial
      modemHangUp(m);
      modemSay(m, resultNoCarrier);
      return true;
    }
    modemCommandByte(m, byte);
    return true;
  }
  // A refused byte returns before watchEscape, so offering it again does not count it twice.
  // Escape characters are sent to the peer like other data.
  if (!(m.ssh ? sshSend(*m.ssh, byte) : callSend(m.call, byte))) return false;
  watchEscape(m, byte);
  // Lowers CTS now instead of at the next service, so the driver can stop sooner.
  if (m.ssh ? sshBacklogged(*m.ssh) : callBacklogged(m.call)) modemUpdateInputs(m);
  return true;
}

void modemControl(void* c, bool dtr, bool) {
  auto& m = *static_cast<Modem*>(c);
  const bool dropped = m.dtr && !dtr;
  m.dtr = dtr;
  // Acts on the falling edge alone; DTR that stays low does nothing more.
  if (!dropped || m.state == CallState::none) return;
  if (m.dtrMode == 1 && m.state == CallState::online && !m.commandMode) {
    m.commandMode = true;
    modemSay(m, resultOk);
  } else if (m.dtrMode >= 2) {
    modemHangUp(m);
    // Resetting before the result means NO CARRIER goes out in the default verbose form, even if
    // the program had chosen quiet or numeric results.
    if (m.dtrMode == 3) modemDefaults(m);
    modemSay(m, resultNoCarrier);
  }
}

void setBreak(void* c, bool on) {
  auto& m = *static_cast<Modem*>(c);
  if (!on || m.state != CallState::online) return;
  if (m.ssh)
    sshSendBreak(*m.ssh);
  else if (m.call.telnet)
    telnetSendBreak(m.call.session);
}

void serviceListen(Modem& m) {
  const int com = lineComNumber(*m.line);
  const std::uint16_t wanted = modemListenPort(com);
  const std::string address = modemListenAddress(com);
  if (wanted != m.listeningOn || address != m.listeningAt) {
    if (m.listenFd >= 0) close(m.listenFd);
    m.listenFd = wanted ? listenOn(address, wanted) : -1;
    // Recorded even when listening failed, so the notice appears once and the next attempt waits
    // for a changed port or address.
    m.listeningOn = wanted;
    m.listeningAt = address;
    if (wanted && m.listenFd < 0)
      lineNotice(*m.line, "the modem cannot take calls on " + hostPortText(address.empty() ? "127.0.0.1" : address, wanted));
  }
  if (m.listenFd < 0) return;
  // Empties the queue of callers: the first one taken makes the line busy, and those behind it are
  // closed in the same loop.
  for (int fd = acceptConnection(m.listenFd); fd >= 0; fd = acceptConnection(m.listenFd)) {
    if (m.state != CallState::none || !m.commandMode) {
      close(fd);  // the line is busy
      continue;
    }
    socketAdopt(m.call.socket, fd);
    m.call.telnet = true;
    m.state = CallState::ringing;
    m.rings = 0;
    // Due at once, so the first RING comes in this same service pass.
    m.nextRingMs = monotonicMs();
  }
}

void serviceRinging(Modem& m) {
  const std::uint64_t now = monotonicMs();
  if (now < m.nextRingMs) return;
  // A caller who hung up stops the ringing (what the caller already sent
  // waits for the answer).
  if (peerHungUp(m)) {
    modemHangUp(m);
    return;
  }
  // Rings fall at 0, 6, ... 54 seconds; the call is dropped when an eleventh would be due, at 60.
  if (m.rings >= kMaxRings) {
    modemHangUp(m);
    return;
  }
  ++m.rings;
  m.s[1] = static_cast<std::uint8_t>(m.rings);
  m.nextRingMs = now + kRingIntervalMs;
  m.ringOffMs = now + kRingOnMs;
  modemSay(m, resultRing);
  modemUpdateInputs(m);
  // S0 = 2 answers at the second ring, about six seconds after the call was accepted; 0 leaves it
  // to ATA.
  if (m.s[0] && m.rings >= m.s[0]) modemAnswer(m);
}

void service(void* c) {
  auto& m = *static_cast<Modem*>(c);
  serviceListen(m);
  const std::uint64_t now = monotonicMs();
  switch (m.state) {
    case CallState::none:
      break;
    case CallState::ringing:
      serviceRinging(m);
      break;
    case CallState::dialing: {
      if (m.ssh) {
        // The session keeps its own time: S7 seconds for each answer of
        // the host, none while the user is asked something.
        sshService(*m.ssh, false);
        // The failure text is copied into a string because modemCallFailed ends the session before
        // it prints the reason.
        if (sshPhase(*m.ssh) == SshPhase::open) goOnline(m, false);
        else if (sshPhase(*m.ssh) == SshPhase::ended) modemCallFailed(m, std::string(sshFailure(*m.ssh)));
        break;
      }
      std::string error;
      // Checked before the deadline, so a connection completed just as time runs out still counts.
      const int state = socketCheckConnect(m.call.socket, &error);
      if (state > 0) {
        goOnline(m, false);
      } else if (state < 0) {
        modemCallFailed(m, error);
      } else if (now >= m.dialDeadline) {
        modemHangUp(m);
        modemSay(m, resultNoAnswer);
      }
      break;
    }
    case CallState::online: {
      // The closing silence has no byte to trigger it, so it is timed here. The call itself stays
      // up.
      if (!m.commandMode && m.plusCount == 3 && now - m.lastTransmitMs >= guardMs(m)) {
        m.commandMode = true;
        m.plusCount = 0;
        modemSay(m, resultOk);
      }
      // In command mode the call's data waits in the socket until ATO, but
      // a remote hang-up is seen at once.
      bool alive;
      if (m.ssh) {
        sshService(*m.ssh, !m.commandMode);
        alive = sshPhase(*m.ssh) == SshPhase::open;
      } else {
        // In command mode output is still flushed, but input is merely peeked at.
        alive = m.commandMode ? socketFlush(m.call.socket) && !peerHungUp(m) : callTransfer(m.call);
      }
      if (!alive) {
        modemHangUp(m);
        modemSay(m, resultNoCarrier);
      }
      break;
    }
  }
  // Also lets RI fall once its time is over and CTS rise when the backlog has drained.
  modemUpdateInputs(m);
}

int collect(void* c, pollfd* fds, int capacity, std::uint64_t* wakeAt) {
  auto& m = *static_cast<Modem*>(c);
  int used = 0;
  if (m.listenFd >= 0 && used < capacity) fds[used++] = {m.listenFd, POLLIN, 0};
  if (m.ssh && used < capacity)
    used += sshCollect(*m.ssh, fds + used, capacity - used, wakeAt, m.state == CallState::online && !m.commandMode);
  if (m.call.socket.open() && used < capacity) {
    const short events = callPollEvents(m.call, m.state == CallState::online && !m.commandMode);
    if (events) fds[used++] = {m.call.socket.fd, events, 0};
  }
  if (m.state == CallState::dialing && !m.ssh) *wakeAt = std::min(*wakeAt, m.dialDeadline);
  if (m.state == CallState::ringing) {
    *wakeAt = std::min(*wakeAt, m.nextRingMs);
    // A time already past would make the poll return at once, over and over, until the next ring.
    if (m.ringOffMs > monotonicMs()) *wakeAt = std::min(*wakeAt, m.ringOffMs);
  }
  // Wakes the loop when the closing guard time ends, even if the connection is quiet.
  if (m.state == CallState::online && m.plusCount == 3) *wakeAt = std::min(*wakeAt, m.lastTransmitMs + guardMs(m));
  return used;
}

void destroy(void* c) {
  auto* m = static_cast<Modem*>(c);
  sshEnd(m->ssh);
  if (m->listenFd >= 0) close(m->listenFd);
  delete m;
}

void windowSizeChanged(void* c) {
  auto& m = *static_cast<Modem*>(c);
  if (m.state != CallState::online) return;
  if (m.ssh)
    sshWindowSizeChanged(*m.ssh);
  else
    callWindowSizeChanged(m.call);
}

void answer(void* c, std::uint32_t id, std::string_view text, bool given) {
  auto& m = *static_cast<Modem*>(c);
  if (m.ssh) sshAnswer(*m.ssh, id, text, given);
}

const LineBackendOps kModemOps = {transmit, modemControl, setBreak, nullptr, service, collect, destroy, true,
                                  windowSizeChanged, answer};
}  // namespace

// The backend owns the Modem from here on, and destroy deletes it. The line pointer must be set
// before modemUpdateInputs, which writes through it.
bool createModemBackend(Line& line, LineBackend* backend) {
  auto* m = new Modem;
  m->line = &line;
  m->call.line = &line;
  m->call.telnet = true;
  modemDefaults(*m);
  modemUpdateInputs(*m);
  *backend = {&kModemOps, m};
  return true;
}

}  // namespace platform
