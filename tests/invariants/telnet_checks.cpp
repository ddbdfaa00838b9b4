/*
 * Runs a telnet stream through one session whole and through another in chunks; data and answers
 * must not depend on where the stream is cut. checkTelnetInput collects both sides in strings, and
 * strayTelnetAnswer parses the answers, accepting only offers, refusals and subnegotiations that
 * fit the session's role. The first session is then used again to check how outgoing bytes are
 * escaped. An empty string means that nothing was found.
 */
#include <algorithm>

#include "platform/line/line_backend.h"
#include "platform/line/telnet_session.h"
#include "tests/invariants/invariants.h"

namespace {

constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr std::uint8_t BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;

std::uint8_t at(std::string_view s, std::size_t i) { return i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0; }

// A subnegotiation's body with its IAC bytes doubled, then IAC SE.
std::string subnegotiation(std::uint8_t option, std::string_view body) {
  std::string s{static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(option)};
  for (char c : body) {
    s += c;
    if (static_cast<std::uint8_t>(c) == IAC) s += c;
  }
  return s + std::string{static_cast<char>(IAC), static_cast<char>(SE)};
}

struct Outcome {
  std::string data, out;
  std::size_t opening = 0;  // bytes of the opening offers in out
};

void collect(void* context, const std::uint8_t* bytes, std::size_t count) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), count);
}

// Where two outcomes part, with the bytes from there on.
std::string difference(std::string_view whole, std::string_view pieces) {
  std::size_t i = 0;
  while (i < whole.size() && i < pieces.size() && whole[i] == pieces[i]) ++i;
  const auto hex = [](std::string_view s) {
    std::string out;
    for (char c : s.substr(0, 12)) {
      out.push_back(' ');
      out += std::to_string(static_cast<std::uint8_t>(c));
    }
    return out;
  };
  return ": at byte " + std::to_string(i) + ", in one piece" + hex(whole.substr(i)) + ", in pieces" + hex(pieces.substr(i));
}

}  // namespace

std::string strayTelnetAnswer(std::string_view out, bool server) {
  // A server has three offers and a client four, so SGA stands twice to fill the server's row; the
  // repeat changes nothing in the search.
  const std::uint8_t willOf[] = {BINARY, SGA, server ? ECHO : TTYPE, server ? SGA : NAWS};
  const std::uint8_t doOf[] = {BINARY, SGA, server ? SGA : ECHO};
  const int rows = platform::lineTerminalRows();
  // The length is given because the text starts with a NUL, where a plain C string would end.
  const std::string ttypeIs = subnegotiation(TTYPE, std::string("\0ANSI", 5));
  // Width and height are two bytes each, high byte first: 80 columns by 25 rows is 0 80 0 25.
  const std::string naws = subnegotiation(NAWS, std::string{0, 80, static_cast<char>(rows >> 8), static_cast<char>(rows & 0xFF)});
  std::size_t i = 0;
  while (i < out.size()) {
    const std::string where = " at " + std::to_string(i);
    if (at(out, i) != IAC) return "data byte " + std::to_string(at(out, i)) + where;
    const std::uint8_t command = at(out, i + 1), option = at(out, i + 2);
    if (i + 2 >= out.size()) return "cut command" + where;
    if (command == WILL || command == DO) {
      const auto* begin = command == WILL ? willOf : doOf;
      const auto* end = command == WILL ? willOf + sizeof willOf : doOf + sizeof doOf;
      if (std::find(begin, end, option) == end)
        return std::string(command == WILL ? "WILL " : "DO ") + std::to_string(option) + where;
      i += 3;
    } else if (command == WONT || command == DONT) {
      // A refusal may name any option, since the other side may have asked for any.
      i += 3;
    } else if (!server && out.substr(i).starts_with(ttypeIs)) {
      i += ttypeIs.size();
    } else if (!server && out.substr(i).starts_with(naws)) {
      i += naws.size();
    } else {
      return "command " + std::to_string(command) + " " + std::to_string(option) + where;
    }
  }
  return {};
}

std::string checkTelnetInput(bool server, std::size_t chunk, std::string_view stream) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream.data());
  Outcome whole, pieces;
  platform::TelnetSession session;
  platform::telnetBegin(session, collect, &whole.data, &whole.out, server);
  // Taken before any input, so that the limit on answers below leaves the opening offers out.
  whole.opening = whole.out.size();
  platform::telnetReceive(session, bytes, stream.size());
  {
    platform::TelnetSession split;
    platform::telnetBegin(split, collect, &pieces.data, &pieces.out, server);
    // A chunk of 0 would never move i forward.
    chunk = std::max<std::size_t>(chunk, 1);
    for (std::size_t i = 0; i < stream.size(); i += chunk)
      platform::telnetReceive(split, bytes + i, std::min(chunk, stream.size() - i));
  }
  if (pieces.data != whole.data) return "the data differ in pieces of " + std::to_string(chunk) + difference(whole.data, pieces.data);
  if (pieces.out != whole.out) return "the answers differ in pieces of " + std::to_string(chunk) + difference(whole.out, pieces.out);
  if (const std::string stray = strayTelnetAnswer(whole.out, server); !stray.empty()) return "answer: " + stray;
  if (whole.data.size() > stream.size()) return "more data than bytes";
  // Each command gets one answer at the most, a terminal type or a
  // window size among the longest.
  const std::size_t commands = static_cast<std::size_t>(std::count(stream.begin(), stream.end(), '\xff'));
  // The count is an upper bound, as doubled FFh data bytes are in it too; a terminal type answer
  // takes 3 + 5 + 2 = 10 of the 16 bytes.
  if (whole.out.size() - whole.opening > 16 * commands) return "answers out of all proportion";
  if (commands == 0) {
    std::string plain;
    // Without an IAC the other side cannot have switched to binary, so a NUL after CR is padding
    // and goes: 61 0D 00 62 arrives as 61 0D 62.
    for (std::size_t i = 0; i < stream.size(); ++i)
      if (!(stream[i] == '\0' && i > 0 && stream[i - 1] == '\r')) plain += stream[i];
    if (whole.data != plain) return "plain data changed";
  }
  // The session still writes to this string, so clearing it leaves only what is sent from here on.
  whole.out.clear();
  std::string expected;
  for (char c : stream.substr(0, 64)) {
    platform::telnetSendByte(session, static_cast<std::uint8_t>(c));
    expected += c;
    if (static_cast<std::uint8_t>(c) == IAC) expected += c;
    // Outside binary mode a CR is followed by NUL: sending 0D FF gives 0D 00 FF FF.
    if (c == '\r' && !session.localBinary) expected += '\0';
  }
  if (whole.out != expected) return "data sent as it should not be";
  return {};
}
