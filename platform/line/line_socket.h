#pragma once
// A non-blocking TCP connection for the line backends, with an output
// buffer that is flushed as the socket takes it.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// "host[:port]", "[v6addr]:port"; the port defaults to defaultPort.
bool parseHostPort(std::string_view text, std::uint16_t defaultPort, std::string* host, std::uint16_t* port);

// "host:port" for messages, an IPv6 address in brackets.
std::string hostPortText(std::string_view host, std::uint16_t port);

// One address a host name resolved to.
struct SocketAddress {
  sockaddr_storage address{};
  socklen_t length = 0;
};

struct LineSocket {
  int fd = -1;
  bool connecting = false;  // connect() in progress
  std::string out;          // not yet written
  std::size_t outPos = 0;
  // The host's other addresses, tried in turn when a connect fails (a name
  // with an IPv6 and an IPv4 address whose service listens on one only).
  std::vector<SocketAddress> untried;
  std::string peer;  // "host:port" being called, for the reason a call failed

  LineSocket() = default;
  LineSocket(const LineSocket&) = delete;
  LineSocket& operator=(const LineSocket&) = delete;
  ~LineSocket() { close(); }
  void close();
  bool open() const { return fd >= 0; }
  std::size_t pending() const { return out.size() - outPos; }
};

// Tests keep every name lookup on this machine: a gate that refuses a name
// makes it fail as an unknown host would, without asking the resolver.
using NameLookupGate = bool (*)(std::string_view host);
void setNameLookupGate(NameLookupGate gate);
// Tests: the addresses a name resolves to, given instead of the resolver's
// (false: the name is unknown). nullptr restores the resolver.
using NameResolver = bool (*)(std::string_view host, std::uint16_t port, std::vector<SocketAddress>* addresses);
void setNameResolver(NameResolver resolver);

// Resolves the host and starts a non-blocking connect; false with a reason
// for the user that names host and port ("cannot connect to host:23:
// connection refused", "cannot find host:23: ...").
bool socketConnect(LineSocket& s, const std::string& host, std::uint16_t port, std::string* error);
// For a connect in progress: 1 connected, 0 not yet (also while the next
// address is tried after one failed), -1 failed on every address (reason
// set, as socketConnect words it).
int socketCheckConnect(LineSocket& s, std::string* error);
// Writes what the socket takes; false when the peer is gone.
bool socketFlush(LineSocket& s);
// Reads up to size bytes: the count, 0 for nothing now, -1 when the peer
// closed or the connection failed.
long socketRead(LineSocket& s, std::uint8_t* buffer, std::size_t size);
// Adopts an accepted descriptor.
void socketAdopt(LineSocket& s, int fd);

// Whether the text is a numeric IPv4 or IPv6 address ("127.0.0.1",
// "192.168.1.20", "::1"): the only form a listening address takes, so that
// no name lookup decides where calls come in.
bool isNumericAddress(std::string_view text);
// A listening socket on the port of a numeric address, 127.0.0.1 when the
// address is empty; -1 on failure (a bad address among them).
int listenOn(std::string_view address, std::uint16_t port);
inline int listenLoopback(std::uint16_t port) { return listenOn({}, port); }
// Accepts one connection, non-blocking; -1 when none waits.
int acceptConnection(int listenFd);

}  // namespace platform
