#include <fstream>

#include "platform/line/line_port.h"
#include "platform/line/line_socket.h"
#include "platform/line/modem_commands.h"
#include "serial/driver.h"
#include "tests/invariants/invariants.h"

namespace {

// With every name unknown no call comes up: no CONNECT, RING, BUSY or NO
// ANSWER can be right.
const std::string_view kVerbose[] = {"OK", "ERROR", "NO CARRIER", "Telvor virtual modem: telnet and TCP calls",
                                     "Telvor virtual modem"};
const std::string_view kNumeric[] = {"0", "3", "4"};
// A failed dial's reason, a line of its own before NO CARRIER; it holds
// what was dialled, so it may be of any length.
const std::string_view kReasons[] = {"no such number: ", "cannot find ", "cannot connect to ", "not USER@HOST[:PORT]: "};

bool digit(char c) { return c >= '0' && c <= '9'; }

bool unknownName(std::string_view, std::uint16_t, std::vector<platform::SocketAddress>*) { return false; }

// Numbers the book lists, to targets of every form; none of them resolves.
constexpr const char* kPhoneBook =
    "# numbers for the modem\n"
    "\n"
    "; another comment\n"
    "555-1234 = tcp:127.0.0.1:1\n"
    "(555) 9876 = telnet:bbs.invalid:2323\n"
    "1 = [::1]:23\n"
    "77 = bbs.invalid\n"
    "broken line\n";

}  // namespace

std::string strayModemOutput(std::string_view out, std::uint8_t typed) {
  // The positions up to which the output is explained; an answer's line
  // ends are the S3 and S4 of its moment, so any bytes are taken there.
  // One byte a position, in a string: GCC 12 at -O3 takes a vector's storage
  // for a possible null pointer here, a string's never.
  std::string reached(out.size() + 1, '\0');
  reached[0] = 1;
  if (!out.empty() && static_cast<std::uint8_t>(out[0]) == typed) reached[1] = 1;
  std::size_t furthest = 0;
  for (std::size_t p = 0; p < out.size(); ++p) {
    if (!reached[p]) continue;
    furthest = p;
    const std::string_view rest = out.substr(p);
    const auto framed = [&](std::size_t length) {  // cr lf text cr lf
      if (rest.size() >= length + 4 && rest[length + 2] == rest[0] && rest[length + 3] == rest[1])
        reached[p + length + 4] = 1;
    };
    for (std::string_view text : kVerbose)
      if (rest.size() > 2 && rest.substr(2).starts_with(text)) framed(text.size());
    for (std::string_view reason : kReasons)
      if (rest.size() > 2 && rest.substr(2).starts_with(reason))
        for (std::size_t length = reason.size(); length + 4 <= rest.size(); ++length) framed(length);
    // An S-register's value, always three digits.
    if (rest.size() >= 5 && digit(rest[2]) && digit(rest[3]) && digit(rest[4]) &&
        (rest[2] - '0') * 100 + (rest[3] - '0') * 10 + (rest[4] - '0') <= 255)
      framed(3);
    for (std::string_view code : kNumeric)  // code cr
      if (rest.size() > code.size() && rest.starts_with(code)) reached[p + code.size() + 1] = 1;
  }
  if (reached[out.size()]) return {};
  std::string shown;
  for (char c : out.substr(furthest, 24)) shown += c >= ' ' && c < 127 ? std::string(1, c) : "\\x" + std::to_string(static_cast<std::uint8_t>(c));
  return "unexplained output after typing " + std::to_string(typed) + ", at " + std::to_string(furthest) + ": " + shown;
}

std::string checkModemInput(std::string_view typed) {
  platform::setNameResolver(unknownName);
  std::ofstream(platform::modemPhoneBook(), std::ios::binary) << kPhoneBook;
  std::string broken;
  for (std::size_t i = 0; i < typed.size() && broken.empty(); ++i) {
    const auto byte = static_cast<std::uint8_t>(typed[i]);
    sendByte(byte);
    std::string out;
    while (!receiveEmpty()) out.push_back(static_cast<char>(readByte()));
    // A line of 255 commands, each answering at the most an
    // identification and a result.
    if (out.size() > 1 + (platform::kMaxCommandLine + 1) * 60) broken = "byte " + std::to_string(i) + ": answers out of all proportion";
    else if (const std::string stray = strayModemOutput(out, byte); !stray.empty()) broken = "byte " + std::to_string(i) + ": " + stray;
  }
  platform::setNameResolver(nullptr);
  return broken;
}
