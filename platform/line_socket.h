#pragma once
// A non-blocking TCP connection for the line backends, with an output
// buffer that is flushed as the socket takes it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// "host[:port]", "[v6addr]:port"; the port defaults to defaultPort.
bool parseHostPort(std::string_view text, std::uint16_t defaultPort, std::string* host, std::uint16_t* port);

struct LineSocket {
  int fd = -1;
  bool connecting = false;  // connect() in progress
  std::string out;          // not yet written
  std::size_t outPos = 0;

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

// Resolves the host and starts a non-blocking connect; false with a reason.
bool socketConnect(LineSocket& s, const std::string& host, std::uint16_t port, std::string* error);
// For a connect in progress: 1 connected, 0 not yet, -1 failed (reason set).
int socketCheckConnect(LineSocket& s, std::string* error);
// Writes what the socket takes; false when the peer is gone.
bool socketFlush(LineSocket& s);
// Reads up to size bytes: the count, 0 for nothing now, -1 when the peer
// closed or the connection failed.
long socketRead(LineSocket& s, std::uint8_t* buffer, std::size_t size);
// Adopts an accepted descriptor.
void socketAdopt(LineSocket& s, int fd);

// A loopback listening socket (127.0.0.1) on the port; -1 on failure.
int listenLoopback(std::uint16_t port);
// Accepts one connection, non-blocking; -1 when none waits.
int acceptConnection(int listenFd);

}  // namespace platform
