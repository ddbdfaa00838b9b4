/*
 * Makes a serial line behave like a modem whose calls are TCP connections, plain or telnet. Bytes
 * from the terminal enter through transmit, which hands them to the command reader or to the
 * socket's output, depending on commandMode. The rest happens in service: it accepts callers,
 * rings, finishes dials, flushes output and passes received data to the line, while collect tells
 * the wait loop which descriptors and deadlines matter. Both directions share one Modem object,
 * and its call state decides which step applies. Calls start in dial or serviceListen, become live
 * in goOnline and end in hangUp, which restores the idle state.
 */
#include "platform/virtual_modem.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/line_port.h"
#include "platform/line_socket.h"
#include "platform/line_tcp.h"
#include "platform/modem_commands.h"
#include "platform/telnet_session.h"
#include "platform/uart_8250.h"

namespace platform {

namespace {
using namespace uart_bits;

// Adapter with the callback signature telnetBegin takes; the untyped pointer must be the Line that
// goOnline passes along with it.
void toLine(void* line, const std::uint8_t* bytes, std::size_t count) {
  lineReceive(*static_cast<Line*>(line), bytes, count);
}

// How long RI stays up at each ring.
constexpr std::uint64_t kRingOnMs = 2000;

// A call goes from none to dialing or ringing, then to online; hangUp leads back to none from each
// of them. Whether the terminal is typing commands is kept apart, in commandMode, because an
// online call can be held while commands are entered.
enum class Call { none, dialing, online, ringing };

struct Modem {
  Line* line = nullptr;
  // Settings
  bool echo = true, verbose = true, quiet = false;
  int dcdMode = 1;  // &C1: DCD follows the carrier
  int dtrMode = 2;  // &D2: DTR drop hangs up
  // The S registers, one byte each. Several are read live by the code (S0, S2 to S5, S7, S12), so
  // an ATS change takes effect without a further step; S1 is written as the ring counter.
  std::array<std::uint8_t, 32> s{};
  // Command line
  CommandLineReader reader;
  bool commandMode = true;  // bytes from the terminal are commands
  // The call
  Call call = Call::none;
  // Chosen per call: false after a "tcp:" dial, true for other dials and for incoming calls. It
  // must not change while a call is online, since both data directions test it for each transfer.
  bool telnet = true;
  LineSocket socket;
  TelnetSession session;
  std::uint64_t dialDeadline = 0;
  // Remembers which side of the output limits was crossed last, so that CTS does not flicker while
  // the backlog lies between them.
  bool congested = false;
  // The last DTR level seen, kept so that modemControl can tell a drop from a repeated low level.
  bool dtr = false;
  // The +++ escape
  std::uint64_t lastTransmitMs = 0, lastPlusMs = 0;
  // Escape characters accepted so far, 0 to 3. At 3 the escape still waits for the closing
  // silence, which service checks.
  int plusCount = 0;
  // Incoming calls
  int listenFd = -1;
  // The port last asked for, even when opening it failed; 0 means not listening.
  std::uint16_t listeningOn = 0;
  int rings = 0;
  std::uint64_t nextRingMs = 0, ringOffMs = 0;
};

// Restores the settings and registers but leaves the call alone, so &F can be used during a call.
// Registers not listed become 0, which for S0 means no automatic answer.
void defaults(Modem& m) {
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

bool carrier(const Modem& m) { return m.call == Call::online; }

// Recomputes all the modem input lines from the current state, so it has to run after a change to
// the call, the DCD mode or the backlog. CTS falls at the high mark and returns at the low mark;
// in between, the earlier decision stands. With &C0, DCD is up without a call.
void updateInputs(Modem& m) {
  if (m.socket.pending() >= kLineOutputHigh) m.congested = true;
  if (m.socket.pending() <= kLineOutputLow) m.congested = false;
  std::uint8_t in = msrDsr;
  if (!m.congested) in |= msrCts;
  if (m.dcdMode == 0 || carrier(m)) in |= msrDcd;
  if (m.call == Call::ringing && monotonicMs() < m.ringOffMs) in |= msrRi;
  lineSetModemInputs(*m.line, in);
}

// Sends a result code, framed by the S3 and S4 characters in verbose form and followed by S3 alone
// in the short form. ATQ1 silences these codes but not the information text from sayText.
void say(Modem& m, ModemResult result) {
  if (m.quiet) return;
  const std::string text = resultText(result, m.verbose, lineBitRate(*m.line));
  const char cr = static_cast<char>(m.s[3]), lf = static_cast<char>(m.s[4]);
  if (m.verbose)
    lineReceiveText(*m.line, std::string{cr, lf} + text + std::string{cr, lf});
  else
    lineReceiveText(*m.line, text + std::string{cr});
}

void sayText(Modem& m, const std::string& text) {
  const char cr = static_cast<char>(m.s[3]), lf = static_cast<char>(m.s[4]);
  lineReceiveText(*m.line, std::string{cr, lf} + text + std::string{cr, lf});
}

// Ends whatever call there is and returns to command mode, without reporting a result: the callers
// do that, so ATH can end in OK and a lost connection in NO CARRIER. The session is ended before
// the close because it was given a pointer to the socket's output buffer. The listening socket
// stays open.
void hangUp(Modem& m) {
  telnetEnd(m.session);
  m.socket.close();
  m.call = Call::none;
  m.commandMode = true;
  m.plusCount = 0;
  m.rings = 0;
  m.s[1] = 0;
  updateInputs(m);
}

// Common end of dialing and answering; server is true for the answering side. The transmit time is
// set to now so that an escape needs a full guard time of silence after the connection, and DCD
// rises only after CONNECT has been handed to the line.
void goOnline(Modem& m, bool server) {
  m.call = Call::online;
  m.commandMode = false;
  m.plusCount = 0;
  m.lastTransmitMs = monotonicMs();
  if (m.telnet) telnetBegin(m.session, toLine, m.line, &m.socket.out, server);
  say(m, resultConnect);
  updateInputs(m);
}

std::string trim(std::string_view t) {
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  return std::string(t);
}

// Reduces a number to a form that can be compared: "(55) 12-34" and "551234" both give "551234".
// Letters are lowered, so names in the book match in either case.
std::string normalNumber(std::string_view number) {
  std::string n;
  for (char c : number)
    if (c != ' ' && c != '-' && c != '(' && c != ')' && c != '\t') n.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return n;
}

// The phone book's target for the number, or the number itself.
std::string lookUp(const std::string& number) {
  // A book that cannot be opened yields no lines, so the number is then used as dialled. The first
  // matching entry wins.
  std::ifstream book(modemPhoneBook());
  const std::string wanted = normalNumber(number);
  std::string text;
  while (std::getline(book, text)) {
    const std::string line = trim(text);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Only the first '=' separates, so the target itself may contain more of them.
    if (normalNumber(line.substr(0, eq)) == wanted) return trim(line.substr(eq + 1));
  }
  return number;
}

// A host name, an IPv6 address in brackets or a dotted IPv4 address; a bare
// string of digits (a phone number the book does not list) is none of these,
// though the resolver would take it for an address.
bool plausibleHost(const std::string& host) {
  if (host.empty()) return false;
  // Any character other than a digit or dot makes it a name or a bracketed address, which is left
  // to the connection step to judge. What remains must have exactly three dots and parse as IPv4,
  // so "5551234" is refused.
  if (host.find_first_not_of("0123456789.") != std::string::npos) return true;
  in_addr addr{};
  return std::count(host.begin(), host.end(), '.') == 3 && inet_pton(AF_INET, host.c_str(), &addr) == 1;
}

void dial(Modem& m, std::string number) {
  number.erase(std::remove(number.begin(), number.end(), ' '), number.end());
  const auto startsWith = [&](std::string_view prefix) {
    if (number.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(number[i])) != prefix[i]) return false;
    return true;
  };
  // As on any Hayes modem a T or P right after D picks tone or pulse (the
  // same here), so a host name is dialled as ATDT name; "tcp:" and
  // "telnet:" are this modem's own and keep their first letter.
  if (!startsWith("tcp:") && !startsWith("telnet:") && !number.empty() &&
      (number[0] == 'T' || number[0] == 't' || number[0] == 'P' || number[0] == 'p'))
    number.erase(0, 1);
  if (!number.empty() && number.back() == ';') number.pop_back();
  // These refusals come before m.telnet and the socket are touched, because a call that is already
  // up or ringing still depends on them.
  if (number.empty()) {
    say(m, resultError);
    return;
  }
  if (m.call == Call::ringing) {
    say(m, resultBusy);
    return;
  }
  if (m.call != Call::none) {  // a call is up (online command mode)
    say(m, resultError);
    return;
  }
  std::string target = lookUp(number);
  // Without a colon, find gives npos, and adding 1 wraps to 0, so the scheme is empty. For
  // "host:2323" it becomes "host:", which matches neither prefix, so the target stays whole and is
  // called by telnet on port 2323.
  std::string scheme = target.substr(0, target.find(':') + 1);
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  m.telnet = scheme != "tcp:";
  if (scheme == "tcp:" || scheme == "telnet:") target.erase(0, scheme.size());
  std::string host, error;
  std::uint16_t port = 0;
  if (!parseHostPort(target, 23, &host, &port) || !plausibleHost(host)) {
    lineNotice(*m.line, "no such number: " + number);
    say(m, resultNoCarrier);
    return;
  }
  if (!socketConnect(m.socket, host, port, &error)) {
    lineNotice(*m.line, error);
    say(m, resultNoCarrier);
    return;
  }
  m.call = Call::dialing;
  // The connection is completed later by service; until then the dial has given no result. S7
  // counts seconds, so 5 gives 5000 ms, and 0 falls back to 50 seconds.
  m.dialDeadline = monotonicMs() + static_cast<std::uint64_t>(m.s[7] ? m.s[7] : 50) * 1000;
}

void answer(Modem& m) {
  if (m.call != Call::ringing) {
    say(m, resultNoCarrier);
    return;
  }
  m.rings = 0;
  goOnline(m, true);
}

// The number after a command letter (0 when none).
int number(const std::string& t, std::size_t& i) {
  int v = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
    v = std::min(v * 10 + (t[i] - '0'), 9999);
    ++i;
  }
  return v;
}

void identify(Modem& m, int which) {
  switch (which) {
    case 0: sayText(m, "Telvor virtual modem"); break;
    case 3: sayText(m, "Telvor virtual modem: telnet and TCP calls"); break;
    default: sayText(m, "000"); break;
  }
}

// Runs the commands of one line from left to right and reports a single OK at the end. An error
// stops the line there, but settings already changed by earlier commands stay changed. A, O and D
// end the line too, since they report their own outcome, D after taking the rest as the number.
void execute(Modem& m, const std::string& t) {
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i++])));
    if (c == ' ') continue;
    switch (c) {
      case 'E': m.echo = number(t, i) != 0; break;
      case 'V': m.verbose = number(t, i) != 0; break;
      case 'Q': m.quiet = number(t, i) != 0; break;
      case 'Z':
        number(t, i);
        hangUp(m);
        defaults(m);
        break;
      case 'H':
        number(t, i);
        hangUp(m);
        break;
      case 'A':
        answer(m);
        return;
      case 'O':
        number(t, i);
        if (m.call != Call::online) {
          say(m, resultNoCarrier);
          return;
        }
        m.commandMode = false;
        m.plusCount = 0;
        m.lastTransmitMs = monotonicMs();
        say(m, resultConnect);
        return;
      case 'D':
        dial(m, t.substr(i));
        return;
      case 'I':
        identify(m, number(t, i));
        break;
      case 'S': {
        const int reg = number(t, i);
        if (reg >= static_cast<int>(m.s.size())) {
          say(m, resultError);
          return;
        }
        // ATS0=2 stores 2 in register 0; larger values are cut to 255 to fit the byte. ATS7? with
        // the default of 50 prints three digits, "050".
        if (i < t.size() && t[i] == '=') {
          ++i;
          m.s[static_cast<std::size_t>(reg)] = static_cast<std::uint8_t>(std::min(number(t, i), 255));
        } else if (i < t.size() && t[i] == '?') {
          ++i;
          char value[4];
          const int v = m.s[static_cast<std::size_t>(reg)];
          value[0] = static_cast<char>('0' + v / 100);
          value[1] = static_cast<char>('0' + v / 10 % 10);
          value[2] = static_cast<char>('0' + v % 10);
          value[3] = 0;
          sayText(m, value);
        } else {
          say(m, resultError);
          return;
        }
        break;
      }
      // Accepted without effect. The number still has to be consumed, or its digits would be taken
      // as unknown commands and give ERROR.
      case 'L': case 'M': case 'X': case 'B':
        number(t, i);
        break;
      case '&': {
        // A line ending in '&' leaves d at 0, which falls through to ERROR. So does a value out of
        // range, such as &C2.
        const char d = i < t.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(t[i++]))) : 0;
        const int v = number(t, i);
        if (d == 'C' && v <= 1) m.dcdMode = v;
        else if (d == 'D' && v <= 3) m.dtrMode = v;
        else if (d == 'F') defaults(m);
        else if (d == 'K' || d == 'S' || d == 'W') {}
        else {
          say(m, resultError);
          return;
        }
        updateInputs(m);
        break;
      }
      default:
        say(m, resultError);
        return;
    }
  }
  say(m, resultOk);
}

void commandByte(Modem& m, std::uint8_t byte) {
  if (m.echo) lineReceive(*m.line, &byte, 1);
  // S3 and S5 are passed on each byte, so a changed line end or backspace character applies from
  // the next one. A line that overflowed is answered with ERROR rather than run in part.
  const CommandEvent event = readCommandByte(m.reader, byte, m.s[3], m.s[5]);
  if (event == CommandEvent::line) {
    if (m.reader.overflow)
      say(m, resultError);
    else
      execute(m, m.reader.text);
  } else if (event == CommandEvent::repeat) {
    execute(m, m.reader.last);
  }
}

// S12 counts fiftieths of a second, 20 ms each: the default of 50 gives 1000 ms.
std::uint64_t guardMs(const Modem& m) { return static_cast<std::uint64_t>(m.s[12]) * 20; }

// Hayes escape: guard time of silence, three escape characters each within
// the guard time of the last, then guard time of silence again.
void watchEscape(Modem& m, std::uint8_t byte) {
  // With a 1000 ms guard and the last data at 0, pluses at 1200, 1400 and 1600 count 1, 2, 3, and
  // service enters command mode from 2600 on. A fourth plus or any other byte starts over. An S2
  // above 127 turns the escape off.
  const std::uint64_t now = monotonicMs();
  const bool escapeChar = m.s[2] <= 127 && byte == m.s[2];
  if (!escapeChar) {
    m.plusCount = 0;
  } else if (m.plusCount == 0) {
    m.plusCount = now - m.lastTransmitMs >= guardMs(m) ? 1 : 0;
  } else if (m.plusCount < 3 && now - m.lastPlusMs < guardMs(m)) {
    ++m.plusCount;
  } else {
    m.plusCount = 0;
  }
  if (escapeChar) m.lastPlusMs = now;
  m.lastTransmitMs = now;
}

// Takes one byte from the terminal; false means it was not accepted. The plus signs of an escape
// are sent to the remote side as data too, because watchEscape only counts them.
bool transmit(void* c, std::uint8_t byte) {
  auto& m = *static_cast<Modem*>(c);
  if (m.commandMode) {
    if (m.call == Call::dialing) {  // a key aborts the dial
      hangUp(m);
      say(m, resultNoCarrier);
      return true;
    }
    commandByte(m, byte);
    return true;
  }
  // Tested before watchEscape so that a refused byte leaves the escape count and times unchanged.
  // The limit is four times the one at which CTS drops, which leaves room for a sender that is
  // slow to stop.
  if (m.socket.pending() >= 4 * kLineOutputHigh) return false;
  watchEscape(m, byte);
  if (m.telnet)
    telnetSendByte(m.session, byte);
  else
    m.socket.out.push_back(static_cast<char>(byte));
  if (m.socket.pending() >= kLineOutputHigh) updateInputs(m);
  return true;
}

// Acts on the falling edge of DTR while there is a call. Mode 0 ignores it, 1 goes to command mode
// with the call kept, 2 hangs up, and 3 also restores the defaults.
void modemControl(void* c, bool dtr, bool) {
  auto& m = *static_cast<Modem*>(c);
  const bool dropped = m.dtr && !dtr;
  m.dtr = dtr;
  if (!dropped || m.call == Call::none) return;
  if (m.dtrMode == 1 && m.call == Call::online && !m.commandMode) {
    m.commandMode = true;
    say(m, resultOk);
  } else if (m.dtrMode >= 2) {
    hangUp(m);
    if (m.dtrMode == 3) defaults(m);
    say(m, resultNoCarrier);
  }
}

void setBreak(void* c, bool on) {
  auto& m = *static_cast<Modem*>(c);
  if (on && m.call == Call::online && m.telnet) telnetSendBreak(m.session);
}

void serviceListen(Modem& m) {
  const std::uint16_t wanted = modemListenPort(lineComNumber(*m.line));
  // Follows a changed port setting by closing the old listener and opening a new one. As
  // listeningOn is updated even on failure, the notice appears once and not on every pass.
  if (wanted != m.listeningOn) {
    if (m.listenFd >= 0) close(m.listenFd);
    m.listenFd = wanted ? listenLoopback(wanted) : -1;
    m.listeningOn = wanted;
    if (wanted && m.listenFd < 0) lineNotice(*m.line, "the modem cannot take calls on port " + std::to_string(wanted));
  }
  if (m.listenFd < 0) return;
  // Empties the queue of waiting callers. The first may be taken, and the others are closed at
  // once instead of waiting unanswered.
  for (int fd = acceptConnection(m.listenFd); fd >= 0; fd = acceptConnection(m.listenFd)) {
    if (m.call != Call::none || !m.commandMode) {
      close(fd);  // the line is busy
      continue;
    }
    socketAdopt(m.socket, fd);
    m.telnet = true;
    m.call = Call::ringing;
    m.rings = 0;
    // Due now, so the first RING comes in the same service pass.
    m.nextRingMs = monotonicMs();
  }
}

void serviceRinging(Modem& m) {
  const std::uint64_t now = monotonicMs();
  if (now < m.nextRingMs) return;
  // A caller who hung up stops the ringing (what the caller already sent
  // waits for the answer).
  std::uint8_t probe;
  // A result of 0 is an orderly close by the caller. Peeking leaves early data in place, and the
  // -1 given when nothing has arrived lets the ringing go on.
  if (recv(m.socket.fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
    hangUp(m);
    return;
  }
  if (m.rings >= kMaxRings) {
    hangUp(m);
    return;
  }
  ++m.rings;
  m.s[1] = static_cast<std::uint8_t>(m.rings);
  m.nextRingMs = now + kRingIntervalMs;
  m.ringOffMs = now + kRingOnMs;
  say(m, resultRing);
  updateInputs(m);
  // With S0=2 the first ring leaves 1 below 2 and the second answers; with S0=0 the call rings
  // until ATA or the ring limit.
  if (m.s[0] && m.rings >= m.s[0]) answer(m);
}

void service(void* c) {
  auto& m = *static_cast<Modem*>(c);
  serviceListen(m);
  const std::uint64_t now = monotonicMs();
  switch (m.call) {
    case Call::none:
      break;
    case Call::ringing:
      serviceRinging(m);
      break;
    case Call::dialing: {
      std::string error;
      const int state = socketCheckConnect(m.socket, &error);
      if (state > 0) {
        goOnline(m, false);
      } else if (state < 0) {
        lineNotice(*m.line, "call failed: " + error);
        hangUp(m);
        say(m, resultNoCarrier);
      } else if (now >= m.dialDeadline) {
        hangUp(m);
        say(m, resultNoAnswer);
      }
      break;
    }
    case Call::online: {
      // The closing silence of the escape can only be seen by time passing, so it is checked here
      // and not in transmit; collect asks for the wake-up.
      if (!m.commandMode && m.plusCount == 3 && now - m.lastTransmitMs >= guardMs(m)) {
        m.commandMode = true;
        m.plusCount = 0;
        say(m, resultOk);
      }
      bool alive = socketFlush(m.socket);
      if (alive && m.commandMode) {
        // The call's data waits, but a remote hang-up is seen at once.
        std::uint8_t probe;
        alive = recv(m.socket.fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) != 0;
      }
      std::uint8_t buffer[16 * 1024];
      // In command mode the call's data waits in the socket until ATO.
      const std::size_t room = m.commandMode ? 0 : std::min(lineReceiveRoom(*m.line), sizeof buffer);
      // Reads no more than the line has room for, and nothing while output is backed up. The rest
      // stays in the socket, so TCP flow control slows the remote side. The second flush sends
      // replies that telnet handling may have queued.
      if (alive && room && m.socket.pending() < kLineOutputHigh) {
        const long n = socketRead(m.socket, buffer, room);
        if (n < 0) alive = false;
        if (n > 0) {
          if (m.telnet)
            telnetReceive(m.session, buffer, static_cast<std::size_t>(n));
          else
            lineReceive(*m.line, buffer, static_cast<std::size_t>(n));
          alive = socketFlush(m.socket);
        }
      }
      if (!alive) {
        hangUp(m);
        say(m, resultNoCarrier);
      }
      break;
    }
  }
  // Also needed when no call state changed: RI falls by time and CTS depends on the backlog just
  // flushed.
  updateInputs(m);
}

// Must ask for readability under the same conditions as service reads. Otherwise data left
// waiting, as in command mode, would make poll return at once again and again. The deadlines can
// only bring wakeAt forward.
int collect(void* c, pollfd* fds, int capacity, std::uint64_t* wakeAt) {
  auto& m = *static_cast<Modem*>(c);
  int used = 0;
  if (m.listenFd >= 0 && used < capacity) fds[used++] = {m.listenFd, POLLIN, 0};
  if (m.socket.open() && used < capacity) {
    short events = 0;
    if (m.socket.connecting || m.socket.pending()) events |= POLLOUT;
    if ((m.call == Call::online && !m.commandMode && lineReceiveRoom(*m.line) &&
                                    m.socket.pending() < kLineOutputHigh))
      events |= POLLIN;
    if (events) fds[used++] = {m.socket.fd, events, 0};
  }
  if (m.call == Call::dialing) *wakeAt = std::min(*wakeAt, m.dialDeadline);
  if (m.call == Call::ringing) {
    *wakeAt = std::min(*wakeAt, m.nextRingMs);
    if (m.ringOffMs > monotonicMs()) *wakeAt = std::min(*wakeAt, m.ringOffMs);
  }
  if (m.call == Call::online && m.plusCount == 3) *wakeAt = std::min(*wakeAt, m.lastTransmitMs + guardMs(m));
  return used;
}

void destroy(void* c) {
  auto* m = static_cast<Modem*>(c);
  if (m->listenFd >= 0) close(m->listenFd);
  delete m;
}

// Filled by position, so the order must match the members of LineBackendOps. These functions cast
// their context pointer to Modem.
const LineBackendOps kModemOps = {transmit, modemControl, setBreak, nullptr, service, collect, destroy, true};
}  // namespace

// The Modem allocated here belongs to the backend and is freed by destroy. It keeps a pointer to
// the line, which must therefore outlive it. The inputs are set before returning, so the line
// shows DSR and CTS from the start.
bool createModemBackend(Line& line, LineBackend* backend) {
  auto* m = new Modem;
  m->line = &line;
  defaults(*m);
  updateInputs(*m);
  *backend = {&kModemOps, m};
  return true;
}

}  // namespace platform
