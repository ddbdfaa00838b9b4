/*
 * Runs a one-connection TCP server on its own thread, so that a test can play the far end of a
 * line. send, flood and received only touch strings under the mutex; the serve loop does the
 * accepting, reading and writing. client_ tells both threads how far the connection is: -1 before
 * it, a descriptor while it is up, kClosed afterwards, when no second one is accepted.
 */
#include "tests/telvor_e2e/loopback_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kClosed = -2;  // the one connection has ended
}

LoopbackHost::LoopbackHost() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener_, 1);
  // The address was bound with port 0, so the kernel chose the port. It is read back before the
  // thread starts, and port_ does not change after that.
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LoopbackHost::~LoopbackHost() {
  stop_ = true;
  thread_.join();
  // Closing waits for the join, when the serve thread can no longer use the descriptors. kClosed
  // is negative, so a connection that serve has closed is not closed again.
  if (client_ >= 0) ::close(client_);
  ::close(listener_);
}

void LoopbackHost::send(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_ += bytes;
}

void LoopbackHost::flood(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  flood_ = bytes;
}

std::string LoopbackHost::received() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

bool LoopbackHost::waitReceived(const std::string& bytes, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (received().find(bytes) != std::string::npos) return true;
    ::poll(nullptr, 0, 20);
  }
  return false;
}

bool LoopbackHost::waitConnected(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline && !connected()) ::poll(nullptr, 0, 20);
  return connected();
}

void LoopbackHost::serve() {
  while (!stop_) {
    if (client_ == kClosed) {
      ::poll(nullptr, 0, 20);
      continue;
    }
    // A copy, so that the mutex is not held during the poll and the sends.
    std::string flood;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      flood = flood_;
    }
    const bool flooding = client_ >= 0 && !flood.empty();
    // POLLOUT is asked for only while flooding: an idle socket is nearly always writable, and the
    // poll would return at once every round.
    pollfd fd{client_ >= 0 ? client_.load() : listener_, static_cast<short>(flooding ? POLLIN | POLLOUT : POLLIN), 0};
    ::poll(&fd, 1, 20);
    if (client_ < 0) {
      if (fd.revents & POLLIN) client_ = ::accept(listener_, nullptr, nullptr);
      continue;
    }
    if (fd.revents & (POLLIN | POLLHUP)) {
      char buffer[4096];
      const ssize_t n = ::recv(client_, buffer, sizeof buffer, 0);
      if (n > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(client_);
        client_ = kClosed;
        continue;
      }
    }
    std::string out;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      out.swap(pending_);
    }
    // One send may take only part of the bytes, so the rest goes out from where it stopped.
    std::size_t at = 0;
    while (at < out.size()) {
      const ssize_t n = ::send(client_, out.data() + at, out.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    // As much as the socket takes now, so that what comes in is still read.
    if (flooding && (fd.revents & POLLOUT)) {
      while (::send(client_, flood.data(), flood.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0) {
      }
    }
  }
}
