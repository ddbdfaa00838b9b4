#include "platform/line/lock_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace platform {

std::string lockFileName(std::string_view devicePath) {
  std::string_view name = devicePath;
  if (name.rfind("/dev/", 0) == 0) name.remove_prefix(5);
  std::string joined;
  for (char c : name) joined.push_back(c == '/' ? '_' : c);
  while (!joined.empty() && joined.front() == '_') joined.erase(0, 1);
  return "LCK.." + joined;
}

namespace {
// The locks this process holds. A lock file with our own PID is ours to
// take over only when no line of this run holds it: two ports set to the
// same device must not both open it, nor may one remove the lock the other
// still relies on.
std::set<std::string>& heldHere() {
  static std::set<std::string> held;
  return held;
}
}  // namespace

void DeviceLock::release() {
  if (!path.empty()) {
    unlink(path.c_str());
    heldHere().erase(path);
  }
  path.clear();
}

namespace {
// The PID in an existing lock, or 0 when it cannot be read.
long readOwner(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[32] = {};
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  return std::strtol(text, nullptr, 10);
}

bool alive(long pid) { return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }
}  // namespace

LockResult lockDevice(DeviceLock& lock, std::string_view dir, std::string_view devicePath, long* owner) {
  lock.release();
  const std::string path = std::string(dir) + "/" + lockFileName(devicePath);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      char text[16];
      const int len = std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(getpid()));
      const bool written = write(fd, text, static_cast<std::size_t>(len)) == len;
      close(fd);
      if (!written) {
        unlink(path.c_str());
        return LockResult::unavailable;
      }
      lock.path = path;
      heldHere().insert(path);
      return LockResult::locked;
    }
    if (errno != EEXIST) return LockResult::unavailable;
    const long pid = readOwner(path);
    if (pid == getpid()) {
      if (heldHere().count(path)) {  // another port of ours has the device open
        *owner = pid;
        return LockResult::heldByOther;
      }
      lock.path = path;  // ours, left behind without an owner: taken over
      heldHere().insert(path);
      return LockResult::locked;
    }
    if (alive(pid)) {
      *owner = pid;
      return LockResult::heldByOther;
    }
    unlink(path.c_str());  // stale: its process is gone
  }
  return LockResult::unavailable;
}

}  // namespace platform
