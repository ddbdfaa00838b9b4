#include "platform/line/line_call.h"

#include <algorithm>

namespace platform {

namespace {
void toLine(void* line, const std::uint8_t* bytes, std::size_t count) {
  lineReceive(*static_cast<Line*>(line), bytes, count);
}

// Reading waits while our own output backs up, so a peer that never reads
// cannot make us buffer without end.
bool wantsInput(const LineCall& call) {
  return !call.socket.connecting && lineReceiveRoom(*call.line) && !callBacklogged(call);
}
}  // namespace

void callBegin(LineCall& call, bool server) {
  if (call.telnet) telnetBegin(call.session, toLine, call.line, &call.socket.out, server);
}

void callEnd(LineCall& call) {
  telnetEnd(call.session);
  call.socket.close();
}

bool callTransfer(LineCall& call) {
  if (!socketFlush(call.socket)) return false;
  std::uint8_t buffer[16 * 1024];
  const std::size_t room = std::min(lineReceiveRoom(*call.line), sizeof buffer);
  if (!room || callBacklogged(call)) return true;
  const long n = socketRead(call.socket, buffer, room);
  if (n < 0) return false;
  if (n == 0) return true;
  if (call.telnet)
    telnetReceive(call.session, buffer, static_cast<std::size_t>(n));
  else
    lineReceive(*call.line, buffer, static_cast<std::size_t>(n));
  return socketFlush(call.socket);  // telnet's replies, sent at once
}

short callPollEvents(const LineCall& call, bool wantInput) {
  short events = 0;
  if (call.socket.connecting || call.socket.pending()) events |= POLLOUT;
  if (wantInput && wantsInput(call)) events |= POLLIN;
  return events;
}

}  // namespace platform
