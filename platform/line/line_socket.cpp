/*
 * Keeps one TCP connection per LineSocket without waiting on the network, apart from the name
 * lookup. socketConnect fills the list of addresses and starts on the first, and
 * socketCheckConnect must then be called until it stops returning 0, since it moves on to the next
 * address after a failure and clears the connecting flag on success. Until then socketFlush and
 * socketRead leave the socket alone, so output queued early goes out once the call is up. Incoming
 * calls take the other path, from listenOn through acceptConnection to socketAdopt, and skip the
 * connecting state.
 */
#include "platform/line/line_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

// Writes *host and *port only on success, so a caller's values survive a rejected text.
bool parseHostPort(std::string_view text, std::uint16_t defaultPort, std::string* host, std::uint16_t* port) {
  std::string_view h = text, p;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return false;
    // For "[::1]:23" the bracket closes at index 4, so h is "::1", rest is ":23" and p is "23".
    // Taking the bracketed part first keeps the address's own colons from being read as the port
    // separator.
    h = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      p = rest.substr(1);
    }
  } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
    h = text.substr(0, colon);
    p = text.substr(colon + 1);
  }
  if (h.empty()) return false;
  unsigned long value = defaultPort;
  // An empty port, as in "host:", falls back to defaultPort just as a missing one does.
  if (!p.empty()) {
    value = 0;
    for (char c : p) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<unsigned long>(c - '0');
      // Checked after each digit, so value never exceeds 655359 and a long run of digits cannot
      // wrap round to a valid port.
      if (value > 65535) return false;
    }
  }
  if (value == 0) return false;
  *host = std::string(h);
  *port = static_cast<std::uint16_t>(value);
  return true;
}

std::string hostPortText(std::string_view host, std::uint16_t port) {
  std::string text;
  // A colon can only come from an IPv6 address here: "::1" with port 23 gives "[::1]:23".
  const bool v6 = host.find(':') != std::string_view::npos;
  if (v6) text += '[';
  text += host;
  if (v6) text += ']';
  text += ':';
  text += std::to_string(port);
  return text;
}

// Returns the socket to its initial state and can be called repeatedly. Unsent output and the
// remaining addresses go too, so code that still needs peer or untried must use them first.
void LineSocket::close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
  connecting = false;
  out.clear();
  outPos = 0;
  untried.clear();
  peer.clear();
}

namespace {
NameLookupGate lookupGate = nullptr;
NameResolver resolverOverride = nullptr;

// The C library's reasons start with a capital; ours follow a colon.
std::string reasonText(const char* reason) {
  std::string text(reason);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

// Urgent data is read in its place in the stream. A telnet server sends the
// DM of its Synch (RFC 854), and some the IAC before it, as TCP urgent data;
// read out of band, that byte would vanish from the stream and the rest of
// the command would be shown as data.
void configureSocket(int fd) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // typed keys go out at once
  setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &one, sizeof one);
}

bool resolve(const std::string& host, std::uint16_t port, std::vector<SocketAddress>* addresses, std::string* error) {
  // An override that succeeds with an empty list counts as an unknown name.
  if (resolverOverride) {
    if (resolverOverride(host, port, addresses) && !addresses->empty()) return true;
    *error = "cannot find " + hostPortText(host, port) + ": no such host";
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo would list the same address once for each type, and
  // connectNext would try it again.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  // This call is synchronous, so a slow name server holds up the caller of socketConnect.
  const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    *error = "cannot find " + hostPortText(host, port) + ": " + reasonText(gai_strerror(rc));
    return false;
  }
  for (addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress address;
    std::memcpy(&address.address, a->ai_addr, a->ai_addrlen);
    address.length = a->ai_addrlen;
    addresses->push_back(address);
  }
  freeaddrinfo(found);
  return true;
}

// Starts a non-blocking connect to the next untried address; false when
// none would start (the last reason in *lastErrno).
bool connectNext(LineSocket& s, int* lastErrno) {
  while (!s.untried.empty()) {
    const SocketAddress a = s.untried.front();
    // Removed before the attempt, so each address is tried once and the loop ends.
    s.untried.erase(s.untried.begin());
    const int fd = socket(a.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      *lastErrno = errno;
      // A family this machine does not support, such as IPv6, fails here and leaves the others
      // their turn.
      continue;
    }
    configureSocket(fd);
    // A connect that finishes at once is also marked as connecting, so socketCheckConnect settles
    // both cases.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) == 0 || errno == EINPROGRESS) {
      s.fd = fd;
      s.connecting = true;
      return true;
    }
    *lastErrno = errno;
    ::close(fd);
  }
  return false;
}
}  // namespace

void setNameLookupGate(NameLookupGate gate) { lookupGate = gate; }
void setNameResolver(NameResolver resolver) { resolverOverride = resolver; }

bool socketConnect(LineSocket& s, const std::string& host, std::uint16_t port, std::string* error) {
  // Ends any earlier call first, which also discards its unsent output.
  s.close();
  if (lookupGate && !lookupGate(host)) {
    *error = "cannot find " + hostPortText(host, port) + ": no such host";
    return false;
  }
  if (!resolve(host, port, &s.untried, error)) return false;
  s.peer = hostPortText(host, port);
  // The reason reported if no attempt supplies one of its own.
  int lastErrno = ECONNREFUSED;
  if (!connectNext(s, &lastErrno)) {
    *error = "cannot connect to " + s.peer + ": " + reasonText(std::strerror(lastErrno));
    // Comes after the message is built, because close() clears peer.
    s.close();
    return false;
  }
  return true;
}

int socketCheckConnect(LineSocket& s, std::string* error) {
  // With no connect in progress this just reports whether a socket is open, and *error stays
  // untouched.
  if (!s.connecting) return s.open() ? 1 : -1;
  pollfd p{s.fd, POLLOUT, 0};
  if (poll(&p, 1, 0) <= 0) return 0;
  // A failed connect makes the socket writable too, so only SO_ERROR tells success from failure.
  int soError = 0;
  socklen_t len = sizeof soError;
  getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &soError, &len);
  if (soError != 0) {
    ::close(s.fd);  // this address refused or is unreachable: the next one, if any
    // Only the descriptor is reset, not the whole socket: close() would drop the untried
    // addresses, the peer name and output queued for the call.
    s.fd = -1;
    s.connecting = false;
    int lastErrno = soError;
    if (connectNext(s, &lastErrno)) return 0;
    *error = "cannot connect to " + s.peer + ": " + reasonText(std::strerror(lastErrno));
    s.close();
    return -1;
  }
  s.connecting = false;
  s.untried.clear();
  return 1;
}

bool socketFlush(LineSocket& s) {
  // While connecting this returns true and keeps the output queued; false is for a socket that is
  // not open.
  if (!s.open() || s.connecting) return s.open();
  while (s.pending()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // could end the process.
    const ssize_t n = send(s.fd, s.out.data() + s.outPos, s.pending(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      return false;
    }
    s.outPos += static_cast<std::size_t>(n);
  }
  if (s.outPos == s.out.size()) {
    s.out.clear();
    s.outPos = 0;
  } else if (s.outPos > 65536) {
    // Dropping the sent part only past 64 KiB avoids shifting the string after every short write.
    // With 100000 bytes queued and 70000 sent, 30000 remain and outPos restarts at 0.
    s.out.erase(0, s.outPos);
    s.outPos = 0;
  }
  return true;
}

long socketRead(LineSocket& s, std::uint8_t* buffer, std::size_t size) {
  // A zero-size recv returns 0, which would be mistaken below for the peer closing.
  if (!s.open() || s.connecting || size == 0) return 0;
  for (;;) {
    const ssize_t n = recv(s.fd, buffer, size, 0);
    if (n > 0) return static_cast<long>(n);
    if (n == 0) return -1;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

// Takes ownership of fd, which must already be non-blocking, as acceptConnection makes it: nothing
// here sets that, and socketRead would otherwise wait for data.
void socketAdopt(LineSocket& s, int fd) {
  s.close();
  s.fd = fd;
  s.connecting = false;
  configureSocket(fd);
}

bool isNumericAddress(std::string_view text) {
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return false;
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string address(text);
  in6_addr v6{};
  in_addr v4{};
  return inet_pton(AF_INET, address.c_str(), &v4) == 1 || inet_pton(AF_INET6, address.c_str(), &v6) == 1;
}

int listenOn(std::string_view address, std::uint16_t port) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  const std::string text = address.empty() ? std::string("127.0.0.1") : std::string(address);
  if (!isNumericAddress(text)) return -1;
  // Both pointers view the same storage; whichever parse succeeds sets the family that the socket
  // is then created with.
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof *v4;
  } else if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof *v6;
  } else {
    return -1;
  }
  const int fd = socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  // Lets the port be bound again while connections from an earlier run are still in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // "::" means IPv6 alone: the IPv4 side is said with "0.0.0.0".
  if (storage.ss_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  if (bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int acceptConnection(int listenFd) {
  // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is
  // requested here.
  return accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

}  // namespace platform
