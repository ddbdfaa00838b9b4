#include "platform/dos/exit_chain.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos/console.h"

namespace platform {

namespace {
constexpr int kMaxHandlers = 32;
std::array<ExitHandler, kMaxHandlers> handlers{};
int handlerCount = 0;
}  // namespace

void registerExitHandler(ExitHandler handler) {
  if (handlerCount < kMaxHandlers) handlers[handlerCount++] = handler;
}

void runExitHandlers() {
  while (handlerCount > 0) {
    const ExitHandler handler = handlers[--handlerCount];
    if (handler) handler();
  }
}

void programExit(int code) {
  runExitHandlers();
  std::exit(code);
}

void runtimeError(std::uint16_t code, std::string_view place) {
  const std::string report = "Runtime error " + std::to_string(code) + " at " + std::string(place);
  consoleWrite(report);
  consoleWrite("\r\n");
  // The page may never reach the screen once the host terminal is handed
  // back, so the report goes to stderr as well.
  std::fprintf(stderr, "%s\n", report.c_str());
  programExit(code);
}

void resetExitChain() { handlerCount = 0; }

}  // namespace platform
