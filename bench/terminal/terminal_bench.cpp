// A 20 MB text stream from a loopback host: once read straight from the
// socket, once through the whole terminal (the line, the UART and the
// serial driver, the receive branch of the main loop and the ANSI
// emulation into the page), in the same run. The counters give both rates
// and their ratio.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "core/main_loop.h"
#include "emul/emulation.h"
#include "emul/state.h"
#include "ground/scroll_lines.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/dos/wait.h"
#include "platform/line/line_port.h"
#include "serial/driver.h"
#include "serial/driver_config.h"
#include "serial/driver_state.h"

namespace {

constexpr std::size_t kStreamBytes = 20u << 20;

// Lines of text with CR LF, as a host's message listing would be.
std::string makeStream() {
  std::string line = "The quick brown fox jumps over the lazy dog. 0123456789 ";
  std::string text;
  text.reserve(kStreamBytes);
  for (int n = 0; text.size() < kStreamBytes; ++n) {
    text += line.substr(static_cast<std::size_t>(n % 20));
    text += "\r\n";
  }
  text.resize(kStreamBytes);
  return text;
}

// Listens on 127.0.0.1; once a client connects, sends the whole stream and
// closes.
struct Server {
  int listener = -1;
  std::uint16_t port = 0;
  std::thread thread;

  explicit Server(const std::string& stream) {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    thread = std::thread([this, &stream] {
      const int client = ::accept(listener, nullptr, nullptr);
      std::size_t at = 0;
      while (at < stream.size()) {
        const ssize_t n = ::send(client, stream.data() + at, stream.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::close(client);
    });
  }
  ~Server() {
    thread.join();
    ::close(listener);
  }
};

double readDirect(const std::string& stream) {
  Server server(stream);
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(server.port);
  const auto start = std::chrono::steady_clock::now();
  ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  std::size_t total = 0;
  std::uint64_t sum = 0;  // touch every byte, as the terminal does
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) sum += static_cast<std::uint8_t>(buffer[i]);
    total += static_cast<std::size_t>(n);
  }
  benchmark::DoNotOptimize(sum);
  ::close(s);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(total) / seconds;
}

double readThroughTerminal(const std::string& stream) {
  Server server(stream);
  resetSessionRecords();
  resetEmulationState();
  resetSerialDriver();
  platform::resetLines();
  terminalOptions.terminalKind = terminalAnsi;
  platform::consoleSetWindow(1, 1, 80, 24);
  allocateScrollLineBuffer();
  platform::setLineConnection(1, "tcp:127.0.0.1:" + std::to_string(server.port));
  const auto start = std::chrono::steady_clock::now();
  openPort(1);
  setLineParams(57600, 'N', 8, 1);
  std::size_t handled = 0;
  while (handled < stream.size()) {
    if (!receiveEmpty()) {
      handleReceivedByte(readByte());
      ++handled;
    } else {
      platform::waitForEvents(10);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  closePort();
  platform::resetLines();
  releaseScrollLineBuffer();
  return static_cast<double>(handled) / seconds;
}

void BM_TextStreamToThePage(benchmark::State& state) {
  const std::string stream = makeStream();
  double direct = 0, terminal = 0;
  for (auto _ : state) {
    direct = readDirect(stream);
    terminal = readThroughTerminal(stream);
  }
  state.counters["direct_MB_per_s"] = direct / 1e6;
  state.counters["terminal_MB_per_s"] = terminal / 1e6;
  state.counters["terminal_vs_direct"] = terminal / direct;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kStreamBytes));
}
BENCHMARK(BM_TextStreamToThePage)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
