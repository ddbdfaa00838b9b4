#pragma once
// A host on 127.0.0.1 for telvor to connect to: it accepts one connection,
// sends what the test gives it and keeps everything it receives.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class LoopbackHost {
 public:
  LoopbackHost();  // listens on an ephemeral port
  ~LoopbackHost();
  std::uint16_t port() const { return port_; }
  bool connected() const { return client_ >= 0; }
  bool closed() const { return client_ == -2; }
  void send(const std::string& bytes);
  // From now on sends the bytes again and again, as fast as the connection
  // takes them, until it ends: a host faster than any terminal.
  void flood(const std::string& bytes);
  std::string received();
  // Waits until what was received contains the bytes; false at the deadline.
  bool waitReceived(const std::string& bytes, std::chrono::milliseconds limit = std::chrono::seconds(10));
  bool waitConnected(std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  void serve();
  int listener_ = -1;
  std::atomic<int> client_{-1};
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string received_;
  std::string pending_;
  std::string flood_;  // under the mutex
  std::thread thread_;
};
