#include "platform/line/line_handover.h"

#include <fcntl.h>
#include <sys/socket.h>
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


// Our end of the socket pair between the program and the line.
struct Bridge {
  int com = 0;
  int end = -1;
  std::vector<std::uint8_t> toProgram, fromProgram;  // not yet written / given
  std::size_t toProgramAt = 0, fromProgramAt = 0;
  bool programGone = false;  // the program's end is closed
};

void moveToProgram(Bridge& b) {
  for (;;) {
    if (b.toProgramAt == b.toProgram.size()) {
      b.toProgram.resize(kChunk);
      b.toProgram.resize(lineBridgeTake(b.com, b.toProgram.data(), kChunk));
      b.toProgramAt = 0;
      if (b.toProgram.empty()) return;
    }
    while (b.toProgramAt < b.toProgram.size()) {
      const ssize_t n = send(b.end, b.toProgram.data() + b.toProgramAt, b.toProgram.size() - b.toProgramAt,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // the program's end is full for now
      b.toProgramAt += static_cast<std::size_t>(n);
    }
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
    const ssize_t n = recv(b.end, b.fromProgram.data(), kChunk, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      b.fromProgram.clear();
      b.fromProgramAt = 0;
      // Every descriptor of the program's end is closed.
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) b.programGone = true;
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
  // What was given goes out now rather than at the next wait, and what
  // came meanwhile is taken on, so that no wait sleeps on it.
  lineBridgeService(b.com);
  moveToProgram(b);
}

int collect(void* context, pollfd* fds, int capacity, int* timeoutMs) {
  auto& b = *static_cast<Bridge*>(context);
  if (capacity < 1) return 0;
  short events = 0;
  if (b.fromProgramAt == b.fromProgram.size() && !b.programGone) events |= POLLIN;
  if (b.toProgramAt < b.toProgram.size()) events |= POLLOUT;
  int used = 0;
  if (events) fds[used++] = {b.end, events, 0};
  std::uint64_t wakeAt = UINT64_MAX;
  used += lineBridgeCollect(b.com, fds + used, capacity - used, &wakeAt);
  if (wakeAt != UINT64_MAX) {
    const std::uint64_t now = monotonicMs();
    *timeoutMs = wakeAt <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(wakeAt - now, 1000));
  }
  // Bytes the line would not take yet are tried again soon.
  if (b.fromProgramAt < b.fromProgram.size()) *timeoutMs = *timeoutMs < 0 ? 10 : std::min(*timeoutMs, 10);
  return used;
}

void dispatch(void* context, const pollfd*, int) { step(*static_cast<Bridge*>(context)); }

// What the remote end sent that the program never read (it was still on
// its way when the program ended: the host's text after a transfer) is the
// terminal's: read back from the program's end of the socket, which this
// side holds too, and put in front of what the line received since.
void giveBackUnread(Bridge& b, int programEnd) {
  std::vector<std::uint8_t> unread;
  std::uint8_t buffer[kChunk];
  for (;;) {
    const ssize_t n = recv(programEnd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    unread.insert(unread.end(), buffer, buffer + n);
  }
  unread.insert(unread.end(), b.toProgram.begin() + static_cast<std::ptrdiff_t>(b.toProgramAt), b.toProgram.end());
  b.toProgram.clear();
  b.toProgramAt = 0;
  lineBridgeReturn(b.com, unread.data(), unread.size());
}

// What the program wrote before it ended is the line's too: read until the
// end of the stream (the program's end is closed once nothing holds it).
void drainLastBytes(Bridge& b) {
  const std::uint64_t giveUpAt = hostMonotonicMs() + kLastBytesMs;
  while (hostMonotonicMs() < giveUpAt) {
    moveFromProgram(b);
    lineBridgeService(b.com);
    if (b.programGone && b.fromProgramAt == b.fromProgram.size()) return;
    pollfd p{b.end, POLLIN, 0};
    poll(&p, 1, b.fromProgramAt < b.fromProgram.size() ? 10 : 50);
  }
}

ExecResult runBridged(int com, std::string_view program, std::string_view parameters) {
  // A socket pair rather than a pty: a program cannot flush what is on its
  // way through a socket, as protocol drivers do to a tty's input after an
  // ACK and to its output before they end, which on a pty loses the ACK.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    ExecResult failed;
    failed.dosError = 8;  // no memory: the host has no socket to give
    return failed;
  }
  Bridge bridge;
  bridge.com = com;
  bridge.end = ends[0];
  const ProgramWatch watch{&bridge, collect, dispatch};
  ProgramIo io;
  io.input = io.output = ends[1];
  io.errors = hostTerminalOutput();
  step(bridge);
  const ExecResult result = runProgramWith(program, parameters, io, &watch, true);
  giveBackUnread(bridge, ends[1]);
  close(ends[1]);
  drainLastBytes(bridge);
  close(ends[0]);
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
