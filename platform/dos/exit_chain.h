#pragma once
// The exit chain: handlers that run however the program ends (normal end,
// run-time error, a terminating signal), the last registered first, once.
#include <cstdint>
#include <string_view>

namespace platform {

using ExitHandler = void (*)();

void registerExitHandler(ExitHandler handler);
// Runs the registered handlers, last first; each runs at most once.
void runExitHandlers();

// Ends the program with the exit code after the exit chain has run.
[[noreturn]] void programExit(int code);

// The run-time I/O error report: "Runtime error N at PLACE" on the console,
// then the program ends with N as its exit code (the exit chain still runs).
[[noreturn]] void runtimeError(std::uint16_t code, std::string_view place);

// Forgets every handler (tests).
void resetExitChain();

}  // namespace platform
