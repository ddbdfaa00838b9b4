/*
 * Plays the far end of a TCP call inside the test process and gives tests bounded socket reads and
 * writes. start() has its listener ready and its port published before its thread begins, so a
 * test may dial as soon as it returns. The thread serves one connection and closes it; the
 * destructor joins the thread before closing the listener it uses. The transfer helpers fix one
 * deadline at entry and poll with what is left of it, so a peer that trickles bytes cannot stretch
 * the wait.
 */
#include "tests/serial/loopback_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {
// Clamped at 0 because poll takes a negative timeout as "wait for ever"; at 0 it still reports a
// socket that is ready now.
int remainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}
}  // namespace

void LoopbackHost::start(std::function<void(int)> session, int acceptTimeoutMs) {
  listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, so the kernel picks a free one, and getsockname below reads back
  // which.
  bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listenFd, 4);
  socklen_t len = sizeof addr;
  getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  thread = std::thread([this, session, acceptTimeoutMs] {
    pollfd p{listenFd, POLLIN, 0};
    // Waiting in poll first lets the thread end when nobody calls, so a join cannot hang in
    // accept4.
    if (poll(&p, 1, acceptTimeoutMs) == 1) {
      const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        session(fd);
        close(fd);
      }
    }
    done = true;
  });
}

LoopbackHost::~LoopbackHost() {
  if (thread.joinable()) thread.join();
  if (listenFd >= 0) close(listenFd);
}

std::uint16_t closedLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);  // nothing listens on it now
  return ntohs(addr.sin_port);
}

bool sendAll(int fd, std::string_view data, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!data.empty()) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, remainingMs(deadline)) != 1) return false;
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the test program. MSG_DONTWAIT takes only what fits now; the rest goes round the loop
    // under the same deadline.
    const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (n > 0) data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string receiveUntil(int fd, std::string_view needle, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string got;
  // Searches all that has come so far, so a needle split across two reads is still found.
  while (got.find(needle) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, remainingMs(deadline)) != 1) break;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) break;
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

std::string receiveBytes(int fd, std::size_t count, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string got;
  while (got.size() < count) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, remainingMs(deadline)) != 1) break;
    char buffer[64 * 1024];
    // Never asks for more than is missing: for a count of 70000, a full first read of 65536 leaves
    // at most 4464 for the next.
    const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, count - got.size()), MSG_DONTWAIT);
    if (n == 0) break;
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

bool waitForClose(int fd, int timeoutMs, std::string* got) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, remainingMs(deadline)) != 1) return false;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) return true;
    // A reset connection counts as closed too.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return true;
    if (n > 0 && got) got->append(buffer, static_cast<std::size_t>(n));
  }
}

int connectLoopback(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool loopbackNamesOnly(std::string_view host) {
  if (host == "localhost") return true;
  in_addr v4{};
  in6_addr v6{};
  const std::string h(host);
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}
