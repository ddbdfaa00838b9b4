/*
 * Builds short fixed-capacity strings from numbers, repeated characters and upper-cased text, and
 * tests whether a DOS file exists.
 */
#include <string>

#include "platform/dos/dos_files.h"
#include "ui/screen.h"

PString<25> intToText(std::int32_t value) { return std::string_view(std::to_string(value)); }

PString<255> repeatChar(char c, std::int16_t count) {
  // A count of zero or less gives an empty string; 300 is cut to 255, the capacity of the result.
  if (count < 1) return {};
  return std::string_view(std::string(static_cast<std::size_t>(count > 255 ? 255 : count), c));
}

PString<255> spaces(std::int16_t count) { return repeatChar(' ', count); }

PString<255> upperText(std::string_view text) {
  PString<255> out = text;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
  return out;
}

bool fileExists(std::string_view name) {
  name = name.substr(0, 80);
  if (name.empty()) return false;
  return platform::dosFileExists(name);
}
