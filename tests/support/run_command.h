#pragma once
// Runs a shell command line for tests that drive outside programs (groff,
// man, lintian, dpkg): its standard output and error together, and its
// exit status (-1 when it did not exit normally).
#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <string>
#include <string_view>

namespace test_tools {

struct CommandResult {
  int status = -1;
  std::string out;
};

inline CommandResult runCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(("(" + command + ") </dev/null 2>&1").c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer{};
  while (const std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) result.out.append(buffer.data(), n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A path or word as one shell word.
inline std::string shellQuoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += '\'';
  return out;
}

}  // namespace test_tools
