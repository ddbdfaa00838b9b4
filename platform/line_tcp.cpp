#include "platform/line_tcp.h"

#include <algorithm>
#include <string>

#include "platform/line_socket.h"
#include "platform/telnet_session.h"
#include "platform/uart_8250.h"

namespace platform {

namespace {
using namespace uart_bits;

void toLine(void* line, const std::uint8_t* bytes, std::size_t count) {
  lineReceive(*static_cast<Line*>(line), bytes, count);
}

struct TcpLine {
  Line* line = nullptr;
  std::string host;
  std::uint16_t port = 0;
  bool telnet = false;
  bool dtr = false;
  bool congested = false;
  LineSocket socket;
  TelnetSession session;
};

bool connected(const TcpLine& t) { return t.socket.open() && !t.socket.connecting; }

// While the connection is being made nobody can take data yet, so CTS
// stays low and the driver keeps what is typed, as a modem holds the
// terminal until it has a carrier; it goes out once the call is up. Without
// a connection at all (DTR low, a failed or ended call) the line is a wire
// with nothing on it: CTS high, and what is sent is lost, as on a real one.
void updateInputs(TcpLine& t) {
  if (t.socket.pending() >= kLineOutputHigh) t.congested = true;
  if (t.socket.pending() <= kLineOutputLow) t.congested = false;
  std::uint8_t in = t.congested || t.socket.connecting ? 0 : msrCts;
  if (connected(t)) in |= msrDsr | msrDcd;
  lineSetModemInputs(*t.line, in);
}

void hangUp(TcpLine& t) {
  telnetEnd(t.session);
  t.socket.close();
  updateInputs(t);
}

void dial(TcpLine& t) {
  std::string error;
  if (!socketConnect(t.socket, t.host, t.port, &error)) lineNotice(*t.line, error);
  updateInputs(t);
}

bool transmit(void* c, std::uint8_t byte) {
  auto& t = *static_cast<TcpLine*>(c);
  if (t.socket.connecting) return false;  // held in THR until the call is up
  if (!connected(t)) return true;         // nobody on the line: the byte goes nowhere
  if (t.socket.pending() >= 4 * kLineOutputHigh) return false;
  if (t.telnet)
    telnetSendByte(t.session, byte);
  else
    t.socket.out.push_back(static_cast<char>(byte));
  if (t.socket.pending() >= kLineOutputHigh) updateInputs(t);
  return true;
}

void modemControl(void* c, bool dtr, bool) {
  auto& t = *static_cast<TcpLine*>(c);
  if (dtr && !t.dtr && !t.socket.open()) dial(t);
  if (!dtr && t.dtr) hangUp(t);
  t.dtr = dtr;
}

void setBreak(void* c, bool on) {
  auto& t = *static_cast<TcpLine*>(c);
  if (on && t.telnet && connected(t)) telnetSendBreak(t.session);
}

void service(void* c) {
  auto& t = *static_cast<TcpLine*>(c);
  if (!t.socket.open()) return;
  if (t.socket.connecting) {
    std::string error;
    const int state = socketCheckConnect(t.socket, &error);
    if (state == 0) return;
    if (state < 0) {
      lineNotice(*t.line, "cannot connect to " + t.host + ": " + error);
      updateInputs(t);
      return;
    }
    if (t.telnet) telnetBegin(t.session, toLine, t.line, &t.socket.out, false);
  }
  bool alive = socketFlush(t.socket);
  // Nothing is read while the line cannot take it or while our own output
  // backs up, so a peer that never reads cannot make us buffer without end.
  std::uint8_t buffer[16 * 1024];
  const std::size_t room = std::min(lineReceiveRoom(*t.line), sizeof buffer);
  if (alive && room && t.socket.pending() < kLineOutputHigh) {
    const long n = socketRead(t.socket, buffer, room);
    if (n < 0) alive = false;
    if (n > 0) {
      if (t.telnet)
        telnetReceive(t.session, buffer, static_cast<std::size_t>(n));
      else
        lineReceive(*t.line, buffer, static_cast<std::size_t>(n));
      alive = socketFlush(t.socket);
    }
  }
  if (!alive) {
    hangUp(t);
    return;
  }
  updateInputs(t);
}

int collect(void* c, pollfd* fds, int capacity, std::uint64_t*) {
  auto& t = *static_cast<TcpLine*>(c);
  if (!t.socket.open() || capacity < 1) return 0;
  short events = 0;
  if (t.socket.connecting || t.socket.pending()) events |= POLLOUT;
  if (!t.socket.connecting && lineReceiveRoom(*t.line) && t.socket.pending() < kLineOutputHigh) events |= POLLIN;
  if (!events) return 0;
  fds[0] = {t.socket.fd, events, 0};
  return 1;
}

void destroy(void* c) { delete static_cast<TcpLine*>(c); }

const LineBackendOps kTcpOps = {transmit, modemControl, setBreak, nullptr, service, collect, destroy, false};
}  // namespace

bool createTcpBackend(Line& line, std::string_view hostPort, bool telnet, LineBackend* backend) {
  std::string host;
  std::uint16_t port = 0;
  if (!parseHostPort(hostPort, 23, &host, &port)) {
    lineNotice(line, "not a host and port: " + std::string(hostPort));
    return false;
  }
  auto* t = new TcpLine;
  t->line = &line;
  t->host = host;
  t->port = port;
  t->telnet = telnet;
  updateInputs(*t);
  *backend = {&kTcpOps, t};
  return true;
}

}  // namespace platform
