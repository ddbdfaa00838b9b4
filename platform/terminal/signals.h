#pragma once
// What signals do to the program. The handlers themselves only note the
// signal and wake the wait machinery (a self-pipe); the work runs at the
// next wait, outside signal context. The exceptions are the crash signals
// and a second termination signal: those run the emergency restore (which
// must be async-signal-safe) and then take the signal's default action.
namespace platform {

using SignalAction = void (*)();

// SIGTERM, SIGHUP and SIGINT end the program through the exit chain (so the
// serial port and open files are released, the host terminal restored) with
// exit code 128 + the signal number.
void installTerminationHandlers();
// SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and the other signals that dump
// core (SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ): the emergency restore, then the
// signal again with the action it had before (a sanitizer's report), else
// its default action (core dump and status kept).
void installCrashHandlers();
// The async-signal-safe restore used by the two cases above and by SIGTSTP
// (which restores, stops, and leaves the rest to the continue action).
void setEmergencyRestore(SignalAction restore);
// SIGWINCH and SIGCONT run these at the next wait.
void setResizeAction(SignalAction action);
void setContinueAction(SignalAction action);

// The termination signal waiting to be acted on, 0 when none.
int pendingTerminationSignal();
// Acts on what the handlers noted; the wait machinery calls it, and so may
// code that waits outside it (a child program's wait).
void handlePendingSignals();

}  // namespace platform
