#pragma once
// The processes of a program given a pty (line_exec.h): forkpty made it the
// leader of a session of its own, and whatever it starts stays in that
// session unless it asks for a new one (setsid), whatever process group a
// shell puts it in and whether or not it ignores SIGHUP ("nohup"). Ending
// the session ends all of them, so that nothing a line ran outlives it.
#include <sys/types.h>

#include <vector>

namespace platform {

// How long the session's processes have after SIGHUP before SIGKILL.
constexpr int kSessionGraceMs = 500;

// The leader has ended. It is not reaped here: while it stays a zombie its
// process ID, which is the session's ID, cannot be given to another process.
bool sessionLeaderEnded(pid_t leader);

// The live processes of the session (zombies are over), from /proc.
std::vector<pid_t> sessionProcesses(pid_t session);

// SIGHUP and SIGCONT (a stopped process acts on its SIGHUP only once
// continued) to every process of the leader's session; SIGKILL to those
// still there after graceMs; then the leader, our child, is reaped. Every
// wait is bounded: false when a process was still there at the end (one
// in uninterruptible sleep), which is then left to the kernel.
bool endProcessSession(pid_t leader, int graceMs = kSessionGraceMs);

}  // namespace platform
