#pragma once
// Tests that need something from outside the project (tmux, socat, sox,
// telnetd, ...) ask for it here. Without it, a developer's run skips the
// test and says what is missing; on CI (the environment variable CI set,
// to anything) the test fails instead, so that a machine without the tools
// cannot pass by skipping everything that uses them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

namespace test_tools {

inline bool onCi() { return std::getenv("CI") != nullptr; }

// Where the program is, found as execvp would find it (a name with a slash
// is taken as it is); empty when there is no such program. No shell is
// asked: `command -v` is a shell builtin, which `timeout` or `env` cannot run.
inline std::string programPath(std::string_view name) {
  const auto runnable = [](const std::string& path) {
    struct stat s {};
    return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode) && access(path.c_str(), X_OK) == 0;
  };
  if (name.empty()) return {};
  if (name.find('/') != std::string_view::npos) return runnable(std::string(name)) ? std::string(name) : std::string();
  const char* env = std::getenv("PATH");
  const std::string path = env ? env : "/bin:/usr/bin";
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    const std::string dir = end > start ? path.substr(start, end - start) : ".";
    const std::string candidate = dir + "/" + std::string(name);
    if (runnable(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

// The programs of the list that cannot be found, separated by spaces.
inline std::string missingPrograms(std::initializer_list<std::string_view> names) {
  std::string missing;
  for (std::string_view name : names)
    if (programPath(name).empty()) {
      if (!missing.empty()) missing.push_back(' ');
      missing.append(name);
    }
  return missing;
}

}  // namespace test_tools

// Ends the test unless `present`: skipped with the message, or failed with
// it on CI. For the body of a test or SetUp (it returns from the function).
#define TELVOR_NEED(present, message)                                                                           \
  do {                                                                                                          \
    if (!(present)) {                                                                                           \
      if (::test_tools::onCi()) GTEST_FAIL() << (message) << " (CI is set, so this fails instead of skipping)"; \
      GTEST_SKIP() << (message);                                                                                \
    }                                                                                                           \
  } while (false)

// Ends the test unless every named program is on PATH.
#define TELVOR_NEED_PROGRAMS(...)                                                                           \
  do {                                                                                                      \
    const std::string telvorMissing_ = ::test_tools::missingPrograms({__VA_ARGS__});                        \
    TELVOR_NEED(telvorMissing_.empty(), "not installed: " + telvorMissing_ + " (tools/install-deps test)"); \
  } while (false)
