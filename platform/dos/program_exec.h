#pragma once
// Running other programs, as DOS's EXEC with a command line: the command
// interpreter named by COMSPEC, started with "/c" and a command. On Linux
// COMSPEC is normally not set; the user's POSIX shell stands in for it
// ($SHELL, else /bin/sh) and its "/c" becomes "-c". The command is handed
// over as one argument, never re-parsed here: what it runs is exactly what
// the user's own command line says, nothing more. The host terminal is
// handed to the child and taken back afterwards.
#include <poll.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The value of an environment variable, empty when it is not set.
std::string environmentValue(std::string_view name);

// COMSPEC when it is set and not empty, else the POSIX shell stand-in.
std::string commandInterpreter();
// True when that is the stand-in (COMSPEC not set).
bool commandInterpreterIsStandIn();
// The interpreter for command lines whose arguments are quoted as the POSIX
// shell reads them (protocol drivers): COMSPEC when it is set, else
// /bin/sh, whatever the user's own shell is.
std::string posixCommandInterpreter();

struct ExecResult {
  std::uint16_t dosError = 0;  // 0: it ran; 2 not found, 5 access denied, 8 no memory
  int exitStatus = 0;          // its exit code; 128 + the signal that ended it
};

// Runs `program` with DOS-style parameters such as " /c dir *.scr" and waits
// for it. The parameters become the argument vector {program, switch,
// command}: the switch "/c" (or "-c" when program is the shell stand-in),
// then the rest as one argument; parameters without a "/c" switch are one
// argument of their own. The host terminal is handed over meanwhile.
ExecResult runProgram(std::string_view program, std::string_view parameters);

// The interpreter with " /c " and the command: runProgram(commandInterpreter(), " /c " + command).
ExecResult runCommand(std::string_view command);

// The descriptors a program gets as its standard input, output and error;
// -1 leaves the one it would inherit.
struct ProgramIo {
  int input = -1;
  int output = -1;
  int errors = -1;
};

// Work to do while a program runs (a line handed to it, bridged): the
// descriptors to watch, and how long a wait may last at most (ms, -1 for no
// limit of its own); then what became ready. Every wait ends when the
// program does, and no wait lasts longer than a quarter of a second.
struct ProgramWatch {
  void* context = nullptr;
  int (*collect)(void* context, pollfd* fds, int capacity, int* timeoutMs) = nullptr;
  void (*dispatch)(void* context, const pollfd* fds, int count) = nullptr;
};

// runProgram with the given descriptors and, when watch is set, its work
// done while the program runs. keepPicture hands the host terminal over
// with the page left on it (host_terminal.h).
ExecResult runProgramWith(std::string_view program, std::string_view parameters, const ProgramIo& io,
                          const ProgramWatch* watch, bool keepPicture);

}  // namespace platform
