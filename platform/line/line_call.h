#pragma once
// A call the line carries over a TCP socket, as the direct connections
// (line_tcp.h) and the virtual modem (virtual_modem.h) make them: the
// socket, its telnet session when the call speaks telnet (RFC 854), and
// the rule for the backlog of output the peer has not taken yet.
#include <poll.h>

#include <cstddef>
#include <cstdint>

#include "platform/line/line_backend.h"
#include "platform/line/line_socket.h"
#include "platform/line/telnet_session.h"

namespace platform {

// Output held back before CTS drops, and where it rises again.
constexpr std::size_t kLineOutputHigh = 64 * 1024;
constexpr std::size_t kLineOutputLow = 16 * 1024;

struct LineCall {
  Line* line = nullptr;  // where received data goes
  bool telnet = false;
  bool congested = false;  // the backlog passed kLineOutputHigh, not yet back to kLineOutputLow
  LineSocket socket;
  TelnetSession session;
};

// The socket is connected (or answered): a telnet call begins its session.
void callBegin(LineCall& call, bool server);
// Ends the session and closes the socket.
void callEnd(LineCall& call);
// The terminal's rows changed: a telnet peer that asked for them is told.
inline void callWindowSizeChanged(LineCall& call) {
  if (call.telnet) telnetWindowSizeChanged(call.session);
}

// Takes one byte for the peer. False, and the byte is not taken, while the
// backlog is far past the point where CTS dropped: a driver that ignores CTS
// then finds THR full, and our buffer does not grow without end.
inline bool callSend(LineCall& call, std::uint8_t byte) {
  if (call.socket.pending() >= 4 * kLineOutputHigh) return false;
  if (call.telnet)
    telnetSendByte(call.session, byte);
  else
    call.socket.out.push_back(static_cast<char>(byte));
  return true;
}
// The backlog has reached the point where CTS must drop.
inline bool callBacklogged(const LineCall& call) { return call.socket.pending() >= kLineOutputHigh; }
// Whether the backlog allows CTS now. It drops at kLineOutputHigh and rises
// again only at kLineOutputLow, so it does not flicker with every write.
inline bool callClearToSend(LineCall& call) {
  if (call.socket.pending() >= kLineOutputHigh) call.congested = true;
  if (call.socket.pending() <= kLineOutputLow) call.congested = false;
  return !call.congested;
}

// Writes what the socket takes, then reads what the line has room for
// (passing it through telnet on a telnet call) and writes any replies.
// False when the peer is gone.
bool callTransfer(LineCall& call);

// The poll events the call waits for: writable while connecting or while
// output waits, readable when wantInput and the line can take data.
short callPollEvents(const LineCall& call, bool wantInput);

}  // namespace platform
