/*
 * Searches one shared list both ways, from an option's text to its number and from a number back
 * to its text. An option has to match a whole parameter: "/C" does not find "/C:1".
 */
#include "core/command_line.h"

#include <cctype>

std::vector<std::string> commandLineParams;

int findOption(const std::string& option) {
  for (std::size_t i = 0; i < commandLineParams.size(); ++i) {
    const std::string& p = commandLineParams[i];
    if (p.size() != option.size()) continue;
    bool same = true;
    // The casts keep toupper defined for characters above 127.
    for (std::size_t k = 0; k < p.size() && same; ++k)
      same = std::toupper(static_cast<unsigned char>(p[k])) == std::toupper(static_cast<unsigned char>(option[k]));
    if (same) return static_cast<int>(i + 1);
  }
  return 0;
}

std::string commandLineParam(int n) {
  return n >= 1 && n <= static_cast<int>(commandLineParams.size()) ? commandLineParams[static_cast<std::size_t>(n - 1)]
                                                                    : std::string();
}
