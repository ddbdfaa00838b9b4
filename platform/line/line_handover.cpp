#include "platform/line/line_handover.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/dos/clock.h"
#include "platform/line/line_port.h"
#include "platform/terminal/host_terminal.h"

namespace platform {

namespace {

constexpr std::size_t kChunk = 16 * 1024;
// After the program ended, what it wrote last is handed on for at most
// this long, should the line not take it.
constexpr std::uint64_t kLastBytesMs = 2000;

// The pty's master side between the program and the line.
struct Bridge {
  int com = 0;
  int master = -1;
  std::vector<std::uint8_t> toProgram, fromProgram;  // not yet written / given
  std::size_t toProgramAt = 0, fromProgramAt = 0;
  bool programGone = false;  // the pty's other side is closed
};

void moveToProgram(Bridge& b) {
  if (b.toProgramAt == b.toProgram.size()) {
    b.toProgram.resize(kChunk);
    b.toProgram.resize(lineBridgeTake(b.com, b.toProgram.data(), kChunk));
    b.toProgramAt = 0;
  }
  while (b.toProgramAt < b.toProgram.size()) {
    const ssize_t n = write(b.master, b.toProgram.data() + b.toProgramAt, b.toProgram.size() - b.toProgramAt);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    b.toProgramAt += static_cast<std::size_t>(n);
  }
}

void moveFromProgram(Bridge& b) {
  for (;;) {
    if (b.fromProgramAt < b.fromProgram.size()) {
      b.fromProgramAt += lineBridgeGive(b.com, b.fromProgram.data() + b.fromProgramAt,
                                        b.fromProgram.size() - b.fromProgramAt);
      if (b.fromProgramAt < b.fromProgram.size()) return;  // the line is full for now
    }
    if (b.programGone) return;
    b.fromProgram.resize(kChunk);
    const ssize_t n = read(b.master, b.fromProgram.data(), kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      b.fromProgram.clear();
      b.fromProgramAt = 0;
      // EIO: every descriptor of the pty's other side is closed.
      if (n == 0 || errno == EIO) b.programGone = true;
      return;
    }
    b.fromProgram.resize(static_cast<std::size_t>(n));
    b.fromProgramAt = 0;
  }
}

void step(Bridge& b) {
  lineBridgeService(b.com);
  moveToProgram(b);
  moveFromProgram(b);
  // What was given goes out now rather than at the next wait.
  lineBridgeService(b.com);
}

int collect(void* context, pollfd* fds, int capacity, int* timeoutMs) {
  auto& b = *static_cast<Bridge*>(context);
  if (capacity < 1) return 0;
  short events = 0;
  if (b.fromProgramAt == b.fromProgram.size() && !b.programGone) events |= POLLIN;
  if (b.toProgramAt < b.toProgram.size()) events |= POLLOUT;
  int used = 0;
  if (events) fds[used++] = {b.master, events, 0};
  std::uint64_t wakeAt = UINT64_MAX;
  used += lineBridgeCollect(b.com, fds + used, capacity - used, &wakeAt);
  if (wakeAt != UINT64_MAX) {
    const std::uint64_t now = monotonicMs();
    *timeoutMs = wakeAt <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(wakeAt - now, 1000));
  }
  // Bytes the line would not take yet are tried again soon.
  if (b.fromProgramAt < b.fromProgram.size()) *timeoutMs = std::min(*timeoutMs < 0 ? 10 : *timeoutMs, 10);
  return used;
}

void dispatch(void* context, const pollfd*, int) { step(*static_cast<Bridge*>(context)); }

ExecResult runBridged(int com, std::string_view program, std::string_view parameters) {
  termios raw{};
  cfmakeraw(&raw);
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, &raw, &size) != 0) {
    ExecResult failed;
    failed.dosError = 8;  // no memory: the host has no pty to give
    return failed;
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  Bridge bridge;
  bridge.com = com;
  bridge.master = master;
  const ProgramWatch watch{&bridge, collect, dispatch};
  ProgramIo io;
  io.input = io.output = slave;
  io.errors = hostTerminalOutput();
  // The slave stays open here until the program has started, so that the
  // bridge's first writes find a pty to go to.
  step(bridge);
  const ExecResult result = runProgramWith(program, parameters, io, &watch, true);
  close(slave);
  // What the program wrote before it ended is the line's too.
  const std::uint64_t giveUpAt = hostMonotonicMs() + kLastBytesMs;
  for (;;) {
    moveFromProgram(bridge);
    lineBridgeService(com);
    if ((bridge.programGone && bridge.fromProgramAt == bridge.fromProgram.size()) || hostMonotonicMs() >= giveUpAt)
      break;
    pollfd p{master, POLLIN, 0};
    poll(&p, 1, bridge.fromProgramAt < bridge.fromProgram.size() ? 10 : 50);
  }
  close(master);
  return result;
}

// A device as the program's own line: blocking, as programs open a line,
// and afterwards as the terminal had it.
ExecResult runOnDescriptor(int fd, std::string_view program, std::string_view parameters) {
  const int flags = fcntl(fd, F_GETFL);
  termios saved{};
  const bool haveMode = tcgetattr(fd, &saved) == 0;
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  ProgramIo io;
  io.input = io.output = fd;
  io.errors = hostTerminalOutput();
  const ExecResult result = runProgramWith(program, parameters, io, nullptr, true);
  if (haveMode) tcsetattr(fd, TCSANOW, &saved);
  if (flags >= 0) fcntl(fd, F_SETFL, flags);
  return result;
}

ExecResult runWithoutLine(std::string_view program, std::string_view parameters) {
  const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
  ProgramIo io;
  io.input = io.output = nothing;
  io.errors = hostTerminalOutput();
  const ExecResult result = runProgramWith(program, parameters, io, nullptr, true);
  if (nothing >= 0) close(nothing);
  return result;
}

}  // namespace

ExecResult runProgramOnLine(int com, std::string_view program, std::string_view parameters) {
  if (!lineHandOverBegin(com)) return runWithoutLine(program, parameters);
  const int fd = lineHandOverDescriptor(com);
  const ExecResult result = fd >= 0 ? runOnDescriptor(fd, program, parameters) : runBridged(com, program, parameters);
  lineHandOverEnd(com);
  return result;
}

}  // namespace platform
