// The virtual modem's AT commands (virtual_modem.h lists them): a command
// line runs left to right, and the first command that fails answers ERROR
// and ends it, as on a Hayes modem.
#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>

#include "platform/dos/clock.h"
#include "platform/line/line_port.h"
#include "platform/line/line_socket.h"
#include "platform/line/modem_state.h"

namespace platform {

namespace {

void sayText(Modem& m, const std::string& text) {
  const char cr = static_cast<char>(m.s[3]), lf = static_cast<char>(m.s[4]);
  lineReceiveText(*m.line, std::string{cr, lf} + text + std::string{cr, lf});
}

// --- ATD: the phone book and the dial string ----------------------------------
std::string trim(std::string_view t) {
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  return std::string(t);
}

std::string normalNumber(std::string_view number) {
  std::string n;
  for (char c : number)
    if (c != ' ' && c != '-' && c != '(' && c != ')' && c != '\t') n.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return n;
}

// The phone book's target for the number, or the number itself.
std::string lookUp(const std::string& number) {
  std::ifstream book(modemPhoneBook());
  const std::string wanted = normalNumber(number);
  std::string text;
  while (std::getline(book, text)) {
    const std::string line = trim(text);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (normalNumber(line.substr(0, eq)) == wanted) return trim(line.substr(eq + 1));
  }
  return number;
}

// A host name, an IPv6 address in brackets or a dotted IPv4 address; a bare
// string of digits (a phone number the book does not list) is none of these,
// though the resolver would take it for an address.
bool plausibleHost(const std::string& host) {
  if (host.empty()) return false;
  if (host.find_first_not_of("0123456789.") != std::string::npos) return true;
  in_addr addr{};
  return std::count(host.begin(), host.end(), '.') == 3 && inet_pton(AF_INET, host.c_str(), &addr) == 1;
}

// "ssh:USER@HOST[:PORT]": CONNECT once the shell's channel is open. The
// host has S7 seconds for each of its answers (the whole call would leave
// no time for the user to type a password).
void dialSsh(Modem& m, std::string_view text) {
  SshTarget target;
  std::string error;
  if (!parseSshTarget(text, &target, &error)) {
    modemCallFailed(m, error);
    return;
  }
  const std::uint32_t answerMs = static_cast<std::uint32_t>(m.s[7] ? m.s[7] : 50) * 1000;
  m.ssh = sshStart(*m.line, target, answerMs, &error);
  if (!m.ssh) {
    modemCallFailed(m, error);
    return;
  }
  m.state = CallState::dialing;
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
  if (!startsWith("tcp:") && !startsWith("telnet:") && !startsWith("ssh:") && !number.empty() &&
      (number[0] == 'T' || number[0] == 't' || number[0] == 'P' || number[0] == 'p'))
    number.erase(0, 1);
  if (!number.empty() && number.back() == ';') number.pop_back();
  if (number.empty()) {
    modemSay(m, resultError);
    return;
  }
  if (m.state == CallState::ringing) {
    modemSay(m, resultBusy);
    return;
  }
  if (m.state != CallState::none) {  // a call is up (online command mode)
    modemSay(m, resultError);
    return;
  }
  std::string target = lookUp(number);
  std::string scheme = target.substr(0, target.find(':') + 1);
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "ssh:") {
    dialSsh(m, target.substr(scheme.size()));
    return;
  }
  m.call.telnet = scheme != "tcp:";
  if (scheme == "tcp:" || scheme == "telnet:") target.erase(0, scheme.size());
  std::string host, error;
  std::uint16_t port = 0;
  if (!parseHostPort(target, 23, &host, &port) || !plausibleHost(host)) {
    modemCallFailed(m, "no such number: " + number);
    return;
  }
  if (!socketConnect(m.call.socket, host, port, &error)) {
    modemCallFailed(m, error);
    return;
  }
  m.state = CallState::dialing;
  m.dialDeadline = monotonicMs() + static_cast<std::uint64_t>(m.s[7] ? m.s[7] : 50) * 1000;
}

// --- The command line ---------------------------------------------------------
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
        modemHangUp(m);
        modemDefaults(m);
        break;
      case 'H':
        number(t, i);
        modemHangUp(m);
        break;
      case 'A':
        modemAnswer(m);
        return;
      case 'O':
        number(t, i);
        if (m.state != CallState::online) {
          modemSay(m, resultNoCarrier);
          return;
        }
        modemResumeData(m);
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
          modemSay(m, resultError);
          return;
        }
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
          modemSay(m, resultError);
          return;
        }
        break;
      }
      case 'L': case 'M': case 'X': case 'B':
        number(t, i);
        break;
      case '&': {
        const char d = i < t.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(t[i++]))) : 0;
        const int v = number(t, i);
        if (d == 'C' && v <= 1) m.dcdMode = v;
        else if (d == 'D' && v <= 3) m.dtrMode = v;
        else if (d == 'F') modemDefaults(m);
        else if (d == 'K' || d == 'S' || d == 'W') {}
        else {
          modemSay(m, resultError);
          return;
        }
        modemUpdateInputs(m);
        break;
      }
      default:
        modemSay(m, resultError);
        return;
    }
  }
  modemSay(m, resultOk);
}

}  // namespace

void modemCommandByte(Modem& m, std::uint8_t byte) {
  if (m.echo) lineReceive(*m.line, &byte, 1);
  const CommandEvent event = readCommandByte(m.reader, byte, m.s[3], m.s[5]);
  if (event == CommandEvent::line) {
    if (m.reader.overflow)
      modemSay(m, resultError);
    else
      execute(m, m.reader.text);
  } else if (event == CommandEvent::repeat) {
    execute(m, m.reader.last);
  }
}

}  // namespace platform
