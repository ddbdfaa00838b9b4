#include "platform/line/line_tcp.h"

#include <string>

#include "platform/line/line_call.h"
#include "platform/pc/uart_8250.h"

namespace platform {

namespace {
using namespace uart_bits;

struct TcpLine {
  std::string host;
  std::uint16_t port = 0;
  bool dtr = false;
  bool dialled = false;  // DTR made the call once; after that only reconnectLine does
  LineCall call;
};

bool connected(const TcpLine& t) { return t.call.socket.open() && !t.call.socket.connecting; }

// While the connection is being made nobody can take data yet, so CTS
// stays low and the driver keeps what is typed, as a modem holds the
// terminal until it has a carrier; it goes out once the call is up. Without
// a connection at all (DTR low, a failed or ended call) the line is a wire
// with nothing on it: CTS high, and what is sent is lost, as on a real one.
void updateInputs(TcpLine& t) {
  std::uint8_t in = callClearToSend(t.call) && !t.call.socket.connecting ? msrCts : 0;
  if (connected(t)) in |= msrDsr | msrDcd;
  lineSetModemInputs(*t.call.line, in);
}

void hangUp(TcpLine& t) {
  callEnd(t.call);
  updateInputs(t);
}

void dial(TcpLine& t) {
  std::string error;
  if (!socketConnect(t.call.socket, t.host, t.port, &error)) lineNotice(*t.call.line, error);
  updateInputs(t);
}

bool transmit(void* c, std::uint8_t byte) {
  auto& t = *static_cast<TcpLine*>(c);
  if (t.call.socket.connecting) return false;  // held in THR until the call is up
  if (!connected(t)) return true;              // nobody on the line: the byte goes nowhere
  if (!callSend(t.call, byte)) return false;
  if (callBacklogged(t.call)) updateInputs(t);
  return true;
}

// A hang-up leaves the line down: DTR rising again (the hang-up raises it
// for the next call) does not call the host again.
void modemControl(void* c, bool dtr, bool) {
  auto& t = *static_cast<TcpLine*>(c);
  if (dtr && !t.dtr && !t.dialled) {
    t.dialled = true;
    dial(t);
  }
  if (!dtr && t.dtr) hangUp(t);
  t.dtr = dtr;
}

void setBreak(void* c, bool on) {
  auto& t = *static_cast<TcpLine*>(c);
  if (on && t.call.telnet && connected(t)) telnetSendBreak(t.call.session);
}

void service(void* c) {
  auto& t = *static_cast<TcpLine*>(c);
  if (!t.call.socket.open()) return;
  if (t.call.socket.connecting) {
    std::string error;
    const int state = socketCheckConnect(t.call.socket, &error);
    if (state == 0) return;
    if (state < 0) {
      lineNotice(*t.call.line, error);
      updateInputs(t);
      return;
    }
    callBegin(t.call, false);
  }
  if (!callTransfer(t.call)) {
    hangUp(t);
    return;
  }
  updateInputs(t);
}

int collect(void* c, pollfd* fds, int capacity, std::uint64_t*) {
  auto& t = *static_cast<TcpLine*>(c);
  if (!t.call.socket.open() || capacity < 1) return 0;
  const short events = callPollEvents(t.call, true);
  if (!events) return 0;
  fds[0] = {t.call.socket.fd, events, 0};
  return 1;
}

void destroy(void* c) { delete static_cast<TcpLine*>(c); }

void windowSizeChanged(void* c) {
  auto& t = *static_cast<TcpLine*>(c);
  if (connected(t)) callWindowSizeChanged(t.call);
}

const LineBackendOps kTcpOps = {transmit, modemControl, setBreak, nullptr, service, collect, destroy, false,
                                windowSizeChanged};
}  // namespace

bool createTcpBackend(Line& line, std::string_view hostPort, bool telnet, LineBackend* backend) {
  std::string host;
  std::uint16_t port = 0;
  if (!parseHostPort(hostPort, 23, &host, &port)) {
    lineNotice(line, "not a host and port: " + std::string(hostPort));
    return false;
  }
  auto* t = new TcpLine;
  t->call.line = &line;
  t->call.telnet = telnet;
  t->host = host;
  t->port = port;
  updateInputs(*t);
  *backend = {&kTcpOps, t};
  return true;
}

}  // namespace platform
