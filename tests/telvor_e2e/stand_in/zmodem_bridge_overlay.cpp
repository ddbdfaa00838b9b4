// A Telvor.OVR for host mode's end-to-end test while the built-in ZMODEM
// is not in this tree: it loads the real overlay (the path in
// TELVOR_REAL_OVERLAY), takes over its table, and puts on entry 2 (ZMODEM
// send) a bridge that runs lrzsz's sz on the file and carries its bytes
// between sz and the serial line. Host mode reaches it through the overlay
// door as it will reach the built-in sender. Every wait is bounded.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "ground/overlay_abi.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/wait.h"
#include "serial/driver.h"

extern char** environ;

namespace {
constexpr std::uint64_t kLimitMs = 120'000;

std::int16_t bridgeToSz(OverlayArgs& args) {
  const std::string path = platform::resolveDosName(args.text.view());
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 3;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char sz[] = "sz", quiet[] = "-q";
  char* argv[] = {sz, quiet, const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "sz", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pair[1]);
  if (spawned != 0) {
    close(pair[0]);
    return 3;
  }
  fcntl(pair[0], F_SETFL, O_NONBLOCK);
  std::string toSz;
  bool szOpen = true;
  const std::uint64_t limit = platform::monotonicMs() + kLimitMs;
  while (szOpen && carrierDetect() && platform::monotonicMs() < limit) {
    while (!receiveEmpty()) toSz += static_cast<char>(readByte());
    if (!toSz.empty()) {
      const ssize_t n = write(pair[0], toSz.data(), toSz.size());
      if (n > 0) toSz.erase(0, static_cast<std::size_t>(n));
    }
    std::uint8_t buffer[4096];
    const ssize_t n = read(pair[0], buffer, sizeof buffer);
    if (n > 0) {
      sendBlock(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) szOpen = false;
    else platform::waitForEvents(5);
  }
  close(pair[0]);
  if (szOpen) kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 3;
}

OverlayTable standInTable() {
  OverlayTable table{};  // version 0: the loader refuses it when the real one is missing
  const char* real = std::getenv("TELVOR_REAL_OVERLAY");
  void* handle = real ? dlopen(real, RTLD_NOW | RTLD_LOCAL) : nullptr;
  const auto* found = handle ? static_cast<const OverlayTable*>(dlsym(handle, TELVOR_OVERLAY_TABLE_SYMBOL)) : nullptr;
  if (!found) return table;
  table = *found;
  table.entries[ovl::zmodemSend - 1] = bridgeToSz;
  return table;
}
}  // namespace

extern "C" const OverlayTable telvorOverlayTable = standInTable();
