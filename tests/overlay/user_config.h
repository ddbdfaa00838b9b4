#pragma once
// A TELVOR.CFG as a user keeps it: the full file a first run writes, then
// edited by hand with a note, odd spacing and letter case, values in other
// spellings, an unknown key, bad values (one after a good line of the same
// key, one alone), a CR line end and a last line without a line end.
#include <filesystem>
#include <string>

#include "overlay/config/config.h"

// The text with the line `from` (whole, between line ends) put as `to`.
inline std::string withLine(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find('\n' + from + '\n');
  if (at == std::string::npos) return "no line \"" + from + "\" in the text";
  return text.replace(at + 1, from.size(), to);
}

inline std::string userConfigFile() {
  resetConfiguration();
  std::string text = "# My own notes: the board answers after 10 pm\n\n" + configurationText();
  text = withLine(text, "baud = 38400", "  Baud\t=  38400  ");
  text = withLine(text, "parity = N", "parity = N\nparity = X");
  text = withLine(text, "stopbits = 1", "stopbits = three");
  text = withLine(text, "terminal = ansi", "colour = 3\nterminal = ANSI");
  text = withLine(text, "statusline = on", "statusline = yes\r");
  text = withLine(text, "com1_base = 3F8", "COM1_BASE=0x3f8");
  return text + "# the end, without a line end";
}

// An mtime long past, so that any rewrite, however soon, shows.
inline std::filesystem::file_time_type agedFile(const std::string& path) {
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  std::filesystem::last_write_time(path, old);
  return std::filesystem::last_write_time(path);
}
