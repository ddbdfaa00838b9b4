#include "platform/dos/program_exec.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/terminal/host_terminal.h"
#include "platform/terminal/signals.h"

extern char** environ;

namespace platform {

namespace {

constexpr std::uint16_t kNotEnoughMemory = 8;

std::uint16_t dosErrorOfSpawn(int error) {
  switch (error) {
    case ENOENT: case ENOTDIR: case ENAMETOOLONG: case ELOOP: return dosError::fileNotFound;
    case EACCES: case EPERM: case ENOEXEC: return dosError::accessDenied;
    default: return kNotEnoughMemory;
  }
}

std::string standInShell() {
  std::string shell = environmentValue("SHELL");
  return shell.empty() ? "/bin/sh" : shell;
}

// Splits " /c command" into the switch and the command.
bool splitSwitch(std::string_view parameters, std::string_view* command) {
  std::size_t at = parameters.find_first_not_of(' ');
  if (at == std::string_view::npos) return false;
  const std::string_view rest = parameters.substr(at);
  if (rest.size() < 2 || rest[0] != '/' || (rest[1] != 'c' && rest[1] != 'C')) return false;
  if (rest.size() > 2 && rest[2] != ' ') return false;
  std::string_view tail = rest.substr(2);
  const std::size_t start = tail.find_first_not_of(' ');
  *command = start == std::string_view::npos ? std::string_view{} : tail.substr(start);
  return true;
}

// The parent stays out of the way of keyboard signals meant for the child,
// as system(3) does. The child shares the terminal's foreground process
// group, so Ctrl-C, Ctrl-\ and Ctrl-Z reach both; Ctrl-Z in a shell must
// not stop the program that is waiting for it.
struct IgnoreKeyboardSignals {
  struct sigaction oldInt {}, oldQuit {}, oldStop {};
  IgnoreKeyboardSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    sigaction(SIGTSTP, &ignore, &oldStop);
  }
  ~IgnoreKeyboardSignals() {
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    sigaction(SIGTSTP, &oldStop, nullptr);
  }
  IgnoreKeyboardSignals(const IgnoreKeyboardSignals&) = delete;
  IgnoreKeyboardSignals& operator=(const IgnoreKeyboardSignals&) = delete;
};

// The terminal belongs to the child for the scope.
struct TerminalHandedOver {
  explicit TerminalHandedOver(bool keepPicture) { handOverHostTerminal(keepPicture); }
  ~TerminalHandedOver() { takeBackHostTerminal(); }
  TerminalHandedOver(const TerminalHandedOver&) = delete;
  TerminalHandedOver& operator=(const TerminalHandedOver&) = delete;
};

}  // namespace

std::string environmentValue(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::string(value) : std::string();
}

bool commandInterpreterIsStandIn() { return environmentValue("COMSPEC").empty(); }

std::string posixCommandInterpreter() {
  const std::string comspec = environmentValue("COMSPEC");
  return comspec.empty() ? std::string("/bin/sh") : comspec;
}

std::string commandInterpreter() {
  const std::string comspec = environmentValue("COMSPEC");
  return comspec.empty() ? standInShell() : comspec;
}

namespace {

// Not every kernel has pidfd_open (5.3 and later): a program's end then
// shows at the next bounded wait instead of at once.
int openPidFd(pid_t child) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, child, 0));
#else
  (void)child;
  return -1;
#endif
}

constexpr int kLongestWaitMs = 250;

// Waits for the child as runProgram has always waited: blocked in waitpid.
bool waitBlocked(pid_t child, int* status) {
  bool forwarded = false;
  for (;;) {
    // Asked to end while the child runs (or before it started, with the
    // request not yet acted on): the child is asked too, and the program
    // ends once it has gone.
    if (pendingTerminationSignal() != 0 && !forwarded) {
      kill(child, SIGTERM);
      forwarded = true;
    }
    if (waitpid(child, status, WUNTRACED) == child) {
      if (!WIFSTOPPED(*status)) return true;
      // Stopped (Ctrl-Z): with the program waiting in the foreground no
      // shell could ever continue it, and the terminal would hang. There
      // is no job control here, so it goes on at once.
      kill(child, SIGCONT);
      continue;
    }
    if (errno != EINTR) return false;
  }
}

// Waits for the child while doing the watch's work, in waits that the
// child's end (its pidfd), the watch's descriptors or a quarter of a
// second end.
bool waitWatching(pid_t child, int* status, const ProgramWatch& watch) {
  const int pidFd = openPidFd(child);
  bool forwarded = false;
  std::array<pollfd, 64> fds{};
  bool ended = false;
  while (!ended) {
    if (pendingTerminationSignal() != 0 && !forwarded) {
      kill(child, SIGTERM);
      forwarded = true;
    }
    int used = 0;
    if (pidFd >= 0) fds[static_cast<std::size_t>(used++)] = {pidFd, POLLIN, 0};
    int timeout = kLongestWaitMs;
    int own = 0;
    if (watch.collect) {
      int wanted = -1;
      own = watch.collect(watch.context, fds.data() + used, static_cast<int>(fds.size()) - used, &wanted);
      if (wanted >= 0) timeout = std::min(timeout, wanted);
    }
    const int ready = poll(fds.data(), static_cast<nfds_t>(used + own), timeout);
    if (ready < 0 && errno != EINTR) {
      // Nothing can be watched any more: the child is still waited for.
      if (pidFd >= 0) close(pidFd);
      return waitBlocked(child, status);
    }
    if (ready < 0)
      for (int i = 0; i < used + own; ++i) fds[static_cast<std::size_t>(i)].revents = 0;
    if (watch.dispatch) watch.dispatch(watch.context, fds.data() + used, own);
    const pid_t got = waitpid(child, status, WNOHANG | WUNTRACED);
    if (got == child) {
      if (WIFSTOPPED(*status)) kill(child, SIGCONT);
      else ended = true;
    } else if (got < 0 && errno != EINTR) {
      break;
    }
  }
  if (pidFd >= 0) close(pidFd);
  return ended;
}

}  // namespace

ExecResult runProgram(std::string_view program, std::string_view parameters) {
  return runProgramWith(program, parameters, ProgramIo{}, nullptr, false);
}

ExecResult runProgramWith(std::string_view program, std::string_view parameters, const ProgramIo& io,
                          const ProgramWatch* watch, bool keepPicture) {
  ExecResult result;
  if (program.empty()) {
    result.dosError = dosError::fileNotFound;
    return result;
  }
  std::vector<std::string> args{std::string(program)};
  std::string_view command;
  if (splitSwitch(parameters, &command)) {
    const bool standIn = commandInterpreterIsStandIn() && (program == standInShell() || program == "/bin/sh");
    args.emplace_back(standIn ? "-c" : "/c");
    args.emplace_back(command);
  } else if (parameters.find_first_not_of(' ') != std::string_view::npos) {
    args.emplace_back(parameters.substr(parameters.find_first_not_of(' ')));
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The child starts with default signal actions and nothing blocked,
  // whatever the terminal's handlers here are.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGCONT, SIGTSTP, SIGPIPE, SIGCHLD})
    sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A descriptor given that is itself 0, 1 or 2 (the terminal's output as
  // the program's standard error) would be replaced by an earlier dup2
  // before its own: it is copied out of the way first.
  const int targets[3] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  int given[3] = {io.input, io.output, io.errors};
  int copies[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i) {
    if (given[i] >= 0 && given[i] <= STDERR_FILENO) given[i] = copies[i] = fcntl(given[i], F_DUPFD_CLOEXEC, 3);
    if (given[i] >= 0) posix_spawn_file_actions_adddup2(&actions, given[i], targets[i]);
  }
  struct CloseCopies {
    int* fds;
    ~CloseCopies() {
      for (int i = 0; i < 3; ++i)
        if (fds[i] >= 0) close(fds[i]);
    }
  } closeCopies{copies};

  pid_t child = -1;
  int status = 0;
  {
    TerminalHandedOver handedOver(keepPicture);
    IgnoreKeyboardSignals ignoring;
    const int error = posix_spawnp(&child, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      result.dosError = dosErrorOfSpawn(error);
      return result;
    }
    const bool ended = watch ? waitWatching(child, &status, *watch) : waitBlocked(child, &status);
    if (!ended) {
      result.dosError = kNotEnoughMemory;
      return result;
    }
  }
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
  return result;
}

ExecResult runCommand(std::string_view command) {
  return runProgram(commandInterpreter(), " /c " + std::string(command));
}

}  // namespace platform
