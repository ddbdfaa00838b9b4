#pragma once
// A host of socat's on a loopback port, for tests that call a real server
// program (inetutils telnetd running a script of the test's): socat's
// messages (-d -d) come on a pipe, so the test reads where it listens
// instead of trying to call until it does. Every wait is bounded.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace test_tools {

// Debian's inetutils telnetd, or empty when it is not installed.
inline std::string telnetdPath() {
  for (const char* p : {"/usr/sbin/telnetd", "/usr/sbin/in.telnetd"})
    if (access(p, X_OK) == 0) return p;
  return {};
}

struct Socat {
  pid_t pid = -1;
  int messages = -1;  // kept open while socat runs: it writes more as calls come
  bool start(const std::vector<std::string>& addresses) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    std::vector<const char*> argv = {"socat", "-d", "-d"};
    for (const auto& a : addresses) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    const int error = posix_spawnp(&pid, "socat", &actions, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    messages = ends[0];
    if (error != 0) pid = -1;
    return error == 0;
  }
  // Reads socat's messages until it says "listening on AF=2 127.0.0.1:PORT";
  // the port, or 0 at the limit or when socat ended first.
  std::uint16_t listeningPort(int realMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    std::string text;
    for (;;) {
      const std::size_t at = text.find("listening on ");
      const std::size_t end = at == std::string::npos ? at : text.find('\n', at);
      if (end != std::string::npos) {
        const std::size_t colon = text.rfind(':', end);
        return colon > at ? static_cast<std::uint16_t>(std::strtoul(text.c_str() + colon + 1, nullptr, 10)) : 0;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{messages, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) return 0;
      char buffer[512];
      const ssize_t n = read(messages, buffer, sizeof buffer);
      if (n <= 0) return 0;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ~Socat() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (messages >= 0) close(messages);
  }
};

}  // namespace test_tools
