#pragma once
// The virtual modem's command line: assembling "AT" lines from the bytes the
// terminal sends (resumable, a byte at a time) and its result texts.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum ModemResult : int {
  resultOk = 0,
  resultConnect = 1,
  resultRing = 2,
  resultNoCarrier = 3,
  resultError = 4,
  resultBusy = 7,
  resultNoAnswer = 8,
};

// Longest command line taken; a longer one answers ERROR.
constexpr std::size_t kMaxCommandLine = 255;

struct CommandLineReader {
  enum State { idle, sawA, inLine } state = idle;
  std::string text;     // what follows "AT"
  bool overflow = false;
  std::string last;     // the last line, for "A/"
};

enum class CommandEvent { none, line, repeat };

// Takes one byte; a complete line leaves its text (after "AT") in
// reader.text. cr and bs are the modem's S3 and S5.
CommandEvent readCommandByte(CommandLineReader& reader, std::uint8_t byte, std::uint8_t cr, std::uint8_t bs);

// The text of a result: verbose ("CONNECT 9600") or numeric ("12").
std::string resultText(ModemResult result, bool verbose, std::uint32_t connectSpeed);

}  // namespace platform
