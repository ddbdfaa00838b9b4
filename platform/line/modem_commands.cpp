/*
 * Recognises modem commands in a byte stream and words the replies. The reader carries its state
 * between calls, so a command may arrive in pieces of any size. It only reports that a line or a
 * repeat is due; running the command and choosing the result passed to resultText are left to the
 * caller.
 */
#include "platform/line/modem_commands.h"

namespace platform {

namespace {
char upper(std::uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); }

// The extended CONNECT codes most modems share, for the speed the
// terminal's port runs at.
struct ConnectCode {
  std::uint32_t speed;
  int code;
};
constexpr ConnectCode kConnectCodes[] = {{1200, 5},   {2400, 10},  {4800, 11},  {9600, 12},
                                         {19200, 14}, {38400, 28}, {57600, 18}, {115200, 19}};
}  // namespace

CommandEvent readCommandByte(CommandLineReader& r, std::uint8_t byte, std::uint8_t cr, std::uint8_t bs) {
  const char c = upper(byte);
  switch (r.state) {
    case CommandLineReader::idle:
      if (c == 'A') r.state = CommandLineReader::sawA;
      return CommandEvent::none;
    case CommandLineReader::sawA:
      // A further A keeps the state, so "AAT" still starts a command, while any other character
      // returns to idle.
      if (c == 'T') {
        r.state = CommandLineReader::inLine;
        r.text.clear();
        r.overflow = false;
      } else if (c == '/') {
        r.state = CommandLineReader::idle;
        // "A/" takes effect without a carriage return and leaves last as it was.
        return CommandEvent::repeat;
      } else if (c != 'A') {
        r.state = CommandLineReader::idle;
      }
      return CommandEvent::none;
    case CommandLineReader::inLine:
      // Tested before the control character check below, which would swallow a carriage return or
      // backspace.
      if (byte == cr) {
        r.state = CommandLineReader::idle;
        // An overlong line is also reported and saved, cut to its first 255 characters; overflow
        // stays set until the next "AT" for the caller to check.
        r.last = r.text;
        return CommandEvent::line;
      }
      if (byte == bs) {
        if (!r.text.empty()) r.text.pop_back();
        return CommandEvent::none;
      }
      if (byte < 32) return CommandEvent::none;  // control characters are not part of a command
      // Stores the byte as typed, not the upper-case copy used to spot "AT".
      if (r.text.size() < kMaxCommandLine)
        r.text.push_back(static_cast<char>(byte));
      else
        r.overflow = true;
      return CommandEvent::none;
  }
  return CommandEvent::none;
}

// At 9600 a connect reads "CONNECT 9600" or "12". A speed outside the table, such as 14400, gives
// the plain "1" in numeric form, and speeds up to 300 give a bare "CONNECT" in words.
std::string resultText(ModemResult result, bool verbose, std::uint32_t speed) {
  if (!verbose) {
    if (result == resultConnect) {
      for (const auto& c : kConnectCodes)
        if (c.speed == speed) return std::to_string(c.code);
      return "1";
    }
    return std::to_string(static_cast<int>(result));
  }
  switch (result) {
    case resultOk: return "OK";
    case resultConnect: return speed > 300 ? "CONNECT " + std::to_string(speed) : "CONNECT";
    case resultRing: return "RING";
    case resultNoCarrier: return "NO CARRIER";
    case resultError: return "ERROR";
    case resultBusy: return "BUSY";
    case resultNoAnswer: return "NO ANSWER";
  }
  return "ERROR";
}

}  // namespace platform
