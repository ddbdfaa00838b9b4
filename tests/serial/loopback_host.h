#pragma once
// Remote ends for the line tests: a TCP host on 127.0.0.1 that runs a
// script of the test's on its own thread, and helpers to talk on a socket.
// Every wait is bounded.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

struct LoopbackHost {
  int listenFd = -1;
  std::uint16_t port = 0;
  std::thread thread;
  std::atomic<bool> done{false};

  // Listens on an ephemeral loopback port; the session runs with the first
  // accepted connection (which it need not close).
  void start(std::function<void(int fd)> session, int acceptTimeoutMs = 10'000);
  ~LoopbackHost();
};

// A port on 127.0.0.1 on which nothing listens.
std::uint16_t closedLoopbackPort();

// Writes everything (false on error or after timeoutMs).
bool sendAll(int fd, std::string_view data, int timeoutMs = 10'000);
// Reads until the text has been seen (or the peer closed, or timeout);
// returns everything read.
std::string receiveUntil(int fd, std::string_view needle, int timeoutMs = 10'000);
// Reads until count bytes have come (or the peer closed, or timeout);
// returns everything read.
std::string receiveBytes(int fd, std::size_t count, int timeoutMs = 10'000);
// Reads until the peer closes (or timeout): true when it did close.
bool waitForClose(int fd, int timeoutMs = 10'000, std::string* got = nullptr);
// A client connection to 127.0.0.1:port, blocking; -1 on failure.
int connectLoopback(std::uint16_t port);

// Only loopback names and numeric addresses may be looked up in tests.
bool loopbackNamesOnly(std::string_view host);
