#include "platform/terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/dos/exit_chain.h"
#include "platform/dos/wait.h"

namespace platform {

namespace {

volatile std::sig_atomic_t terminationSignal = 0;
volatile std::sig_atomic_t resizePending = 0;
volatile std::sig_atomic_t continuePending = 0;
SignalAction emergencyRestore = nullptr;
SignalAction resizeAction = nullptr;
SignalAction continueAction = nullptr;
int wakePipe[2] = {-1, -1};
int sourceId = -1;

void wake() {
  if (wakePipe[1] >= 0) {
    const int saved = errno;
    [[maybe_unused]] const ssize_t ignored = write(wakePipe[1], "s", 1);
    errno = saved;
  }
}

// What the crash signals did before: a handler that was there (a debugger's,
// a sanitizer's report) still gets the signal once the terminal is back.
struct sigaction previousCrashAction[NSIG];
bool hasPreviousCrashAction[NSIG] = {};

[[noreturn]] void restoreAndRaise(int sig) {
  if (emergencyRestore) emergencyRestore();
  struct sigaction then {};
  if (sig > 0 && sig < NSIG && hasPreviousCrashAction[sig]) {
    then = previousCrashAction[sig];
  } else {
    then.sa_handler = SIG_DFL;
    sigemptyset(&then.sa_mask);
  }
  sigaction(sig, &then, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(sig);
  _exit(128 + sig);  // in case the action taken back returned
}

void onTermination(int sig) {
  // A second request, or one while nothing waits to act on it: end now.
  if (terminationSignal != 0 || sourceId < 0) restoreAndRaise(sig);
  terminationSignal = sig;
  wake();
}

void onCrash(int sig) { restoreAndRaise(sig); }

void onResize(int) {
  resizePending = 1;
  wake();
}

void onContinue(int) {
  continuePending = 1;
  wake();
}

void onStop(int) {
  const int saved = errno;
  if (emergencyRestore) emergencyRestore();
  kill(getpid(), SIGSTOP);
  errno = saved;
}

// A stack overflow leaves no stack to run the crash handler on: it gets a
// stack of its own, unless one is there already (a sanitizer sets one up).
void ensureAlternateStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  alignas(16) static char stackMemory[64 * 1024];
  stack_t own{};
  own.ss_sp = stackMemory;
  own.ss_size = sizeof stackMemory;
  sigaltstack(&own, nullptr);
}

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

int collect(void*, pollfd* fds, int capacity, std::uint64_t*) {
  if (capacity < 1 || wakePipe[0] < 0) return 0;
  fds[0] = {wakePipe[0], POLLIN, 0};
  return 1;
}

void dispatch(void*, const pollfd* fds, int count) {
  if (count > 0 && (fds[0].revents & POLLIN)) {
    char drain[64];
    while (read(wakePipe[0], drain, sizeof drain) > 0) {
    }
  }
  handlePendingSignals();
}

void ensureWakeSource() {
  if (sourceId >= 0) return;
  if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  sourceId = addWaitSource({nullptr, collect, dispatch});
}

}  // namespace

void installTerminationHandlers() {
  ensureWakeSource();
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) install(sig, onTermination, 0);
  install(SIGWINCH, onResize, SA_RESTART);
  install(SIGCONT, onContinue, SA_RESTART);
  install(SIGTSTP, onStop, SA_RESTART);
}

void installCrashHandlers() {
  ensureAlternateStack();
  // Every signal whose default action is a core dump: SIGQUIT, SIGTRAP,
  // SIGSYS and the resource limits end the program as a crash does.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ}) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    if (now.sa_handler == onCrash) continue;  // installed already
    previousCrashAction[sig] = now;
    hasPreviousCrashAction[sig] = true;
    install(sig, onCrash, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  }
}

void setEmergencyRestore(SignalAction restore) { emergencyRestore = restore; }
void setResizeAction(SignalAction action) { resizeAction = action; }
void setContinueAction(SignalAction action) { continueAction = action; }

int pendingTerminationSignal() { return terminationSignal; }

void handlePendingSignals() {
  if (continuePending) {
    continuePending = 0;
    if (continueAction) continueAction();
  }
  if (resizePending) {
    resizePending = 0;
    if (resizeAction) resizeAction();
  }
  // The exit chain may wait, and so come back here: it runs once.
  static bool exiting = false;
  if (const int sig = terminationSignal; sig != 0 && !exiting) {
    exiting = true;
    programExit(128 + sig);
  }
}

}  // namespace platform
