// A 50 MB stream from a loopback socket, read directly and read through the
// tcp line, the 8250 model, the interrupt handler and the driver's ring, in
// the same run; the counters give both rates, their ratio and each as
// nanoseconds a byte (terminal_bench puts the stages after the ring beside
// these).
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/dos/clock.h"
#include "platform/dos/wait.h"
#include "platform/line/line_port.h"
#include "platform/pc/io_bus.h"
#include "serial/driver.h"
#include "serial/driver_config.h"
#include "serial/driver_state.h"
#include "tests/serial/loopback_host.h"

namespace {
constexpr std::size_t kStreamBytes = 50u << 20;

const std::string& payload() {
  static const std::string data = [] {
    std::string d(kStreamBytes, '\0');
    std::uint32_t x = 88172645u;
    for (auto& c : d) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    return d;
  }();
  return data;
}

std::uint64_t expectedSum() {
  static const std::uint64_t sum = [] {
    std::uint64_t s = 0;
    for (unsigned char c : payload()) s = s * 31 + c;
    return s;
  }();
  return sum;
}

// A loopback host that sends the payload to its first caller and hangs up.
void startSender(LoopbackHost& host) {
  host.start([](int fd) {
    sendAll(fd, payload(), 60'000);
    close(fd);
  });
}

double readDirect() {
  LoopbackHost sender;
  startSender(sender);
  const int fd = connectLoopback(sender.port);
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t sum = 0;
  std::size_t got = 0;
  unsigned char buffer[16 * 1024];
  while (got < kStreamBytes) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) sum = sum * 31 + buffer[i];  // the same per-byte work as below
    got += static_cast<std::size_t>(n);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(fd);
  if (got != kStreamBytes || sum != expectedSum()) return -1;
  return seconds;
}

double readThroughDriver() {
  LoopbackHost sender;
  startSender(sender);
  platform::resetIoBus();
  platform::resetLines();
  resetSerialDriver();
  rtsCtsEnabled = true;
  platform::setLineConnection(1, "tcp:127.0.0.1:" + std::to_string(sender.port));
  openPort(1);
  setLineParams(38400, 'N', 8, 1);
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t sum = 0;
  std::size_t got = 0;
  // As the main loop reads: one byte a pass, a wait only when nothing is there.
  while (got < kStreamBytes) {
    if (receiveEmpty()) {
      if (!carrierDetect() && platform::lineQueued(1) == 0 && got) break;
      platform::waitForEvents(100);
      continue;
    }
    sum = sum * 31 + readByte();
    ++got;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  closePort();
  platform::resetLines();
  if (got != kStreamBytes || sum != expectedSum()) return -1;
  return seconds;
}

void BM_SocketStream(benchmark::State& state) {
  platform::useRealClock();
  payload();
  expectedSum();
  double direct = 0, driver = 0;
  for (auto _ : state) {
    const double d = readDirect();
    const double s = readThroughDriver();
    if (d < 0 || s < 0) {
      state.SkipWithError("the stream did not arrive intact");
      return;
    }
    direct += d;
    driver += s;
    state.SetIterationTime(d + s);
  }
  const double mb = static_cast<double>(kStreamBytes) / (1 << 20) * static_cast<double>(state.iterations());
  state.counters["direct_MBps"] = mb / direct;
  state.counters["driver_MBps"] = mb / driver;
  state.counters["driver_to_direct"] = direct / driver;
  const double bytes = static_cast<double>(kStreamBytes) * static_cast<double>(state.iterations());
  state.counters["direct_ns_per_byte"] = direct * 1e9 / bytes;
  state.counters["driver_ns_per_byte"] = driver * 1e9 / bytes;
}
BENCHMARK(BM_SocketStream)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
