#include "platform/line/process_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/clock.h"

namespace platform {

namespace {
// What a process gets to die once it has been sent SIGKILL, and to be
// reaped: the kernel needs a moment to tear down a large process.
constexpr int kKillWaitMs = 2000;
constexpr int kLookIntervalMs = 10;

// These waits are on the host's time, not the program's clock: the
// processes run in real time, and on the virtual clock of the tests waiting
// moves the clock at once, which would give a program no time to act on its
// SIGHUP.
long long realMs() { return static_cast<long long>(hostMonotonicMs()); }

// The state letter and session of /proc/PID/stat: "PID (COMM) S PPID PGRP
// SID ...", where COMM may itself hold spaces and parentheses.
bool readStat(const char* pidText, char* state, long* session) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%s/stat", pidText);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  const char* close = std::strrchr(text, ')');
  long ppid = 0, group = 0;
  return close && std::sscanf(close + 1, " %c %ld %ld %ld", state, &ppid, &group, session) == 4;
}

void signalSession(pid_t leader, int sig) {
  kill(-leader, sig);  // the leader's own group, also where /proc cannot be read
  for (const pid_t pid : sessionProcesses(leader)) kill(pid, sig);
}

bool waitUntilGone(pid_t leader, int ms, int resendSignal) {
  const long long deadline = realMs() + ms;
  for (;;) {
    if (sessionProcesses(leader).empty()) return true;
    if (realMs() >= deadline) return false;
    // A process forked just before the signal went out did not get it.
    if (resendSignal) signalSession(leader, resendSignal);
    sleepHostMs(kLookIntervalMs);
  }
}

bool reap(pid_t leader, int ms) {
  const long long deadline = realMs() + ms;
  for (;;) {
    const pid_t done = waitpid(leader, nullptr, WNOHANG);
    if (done == leader || (done < 0 && errno != EINTR)) return true;
    if (realMs() >= deadline) return false;
    sleepHostMs(kLookIntervalMs);
  }
}
}  // namespace

bool sessionLeaderEnded(pid_t leader) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  return info.si_pid == leader;
}

std::vector<pid_t> sessionProcesses(pid_t session) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    char state = 0;
    long sid = 0;
    if (readStat(entry->d_name, &state, &sid) && sid == session && state != 'Z' && state != 'X')
      found.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return found;
}

bool endProcessSession(pid_t leader, int graceMs) {
  if (leader <= 0) return true;
  signalSession(leader, SIGHUP);
  signalSession(leader, SIGCONT);
  bool gone = waitUntilGone(leader, graceMs, 0);
  if (!gone) {
    signalSession(leader, SIGKILL);
    gone = waitUntilGone(leader, kKillWaitMs, SIGKILL);
  }
  return reap(leader, kKillWaitMs) && gone;
}

}  // namespace platform
