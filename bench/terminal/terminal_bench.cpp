// A 20 MB stream from a loopback host, text (CR LF lines) and ANSI art
// (bench/common/bench_streams.h), taken stage by stage in the same run so
// that the counters show where the time goes:
//   direct          read straight from the socket, every byte touched;
//   serial          the tcp line, the UART, the interrupt handler and the
//                   serial driver's ring, read out with readByte;
//   emulation       emulateByte (ANSI) fed from memory, no line;
//   receive_branch  the main loop's receive branch, handleReceivedByte
//                   (receive table, capture, triggers, line match,
//                   scroll-back hand-off, the emulation) fed from memory;
//   chain           all of it: the line to the page.
// BM_*Kept runs the chain twice more, interleaved: as above, and with the
// session kept (a capture file open, the scroll-back store writing
// TELVOR.SCL in a scratch directory); kept_cost is the extra time of the
// second over the first.
// Each as nanoseconds a byte; terminal_MB_per_s (and the Time column) is
// the chain's, terminal_vs_direct the chain against the direct read. The page is not
// drawn: renderer_bench measures that, end_to_end_bench everything.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/common/bench_streams.h"
#include "capture/capture.h"
#include "capture/scrollback.h"
#include "core/main_loop.h"
#include "emul/emulation.h"
#include "emul/state.h"
#include "ground/scroll_lines.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/dos/wait.h"
#include "platform/line/line_port.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/speaker.h"
#include "platform/pc/text_page.h"
#include "serial/driver.h"
#include "serial/driver_config.h"
#include "serial/driver_state.h"
#include "ui/frames.h"
#include "ui/screen.h"

namespace {

constexpr std::size_t kStreamBytes = 20u << 20;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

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

// Seconds for the whole stream; -1 when it did not arrive whole.
double readDirect(const std::string& stream) {
  Server server(stream);
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(server.port);
  const auto start = Clock::now();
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
  const double seconds = secondsSince(start);
  return total == stream.size() ? seconds : -1;
}

// The terminal as the program sets it up for a call: the ANSI emulation in
// a 24-row window above the status line, the scroll-back buffer allocated.
void freshTerminal() {
  platform::resetIoBus();
  platform::resetTextPage();
  platform::resetConsole();
  resetSessionRecords();
  resetDisplaySettings();
  resetEmulationState();
  resetSerialDriver();
  platform::resetLines();
  terminalOptions.terminalKind = terminalAnsi;
  terminalRows = 24;
  platform::consoleSetWindow(1, 1, 80, 24);
  platform::openSpeakerNone();
  initEmulation();
  buildTabStops();
  restoreTerminalColours();
  allocateScrollLineBuffer();
}

// The port opened on a tcp line to a server sending the stream.
void openLineTo(const Server& server) {
  std::string connection = "tcp:127.0.0.1:";
  connection += std::to_string(server.port);
  platform::setLineConnection(1, connection);
  openPort(1);
  setLineParams(57600, 'N', 8, 1);
}

void closeLine() {
  closePort();
  platform::resetLines();
  releaseScrollLineBuffer();
}

// The stream through the line into the driver's ring, read out as the main
// loop reads it, one byte a pass; the bytes are summed, not handled.
double readThroughSerial(const std::string& stream) {
  Server server(stream);
  freshTerminal();
  const auto start = Clock::now();
  openLineTo(server);
  std::size_t got = 0;
  std::uint64_t sum = 0;
  while (got < stream.size()) {
    if (!receiveEmpty()) {
      sum += readByte();
      ++got;
    } else {
      if (!carrierDetect() && platform::lineQueued(1) == 0 && got) break;
      platform::waitForEvents(10);
    }
  }
  benchmark::DoNotOptimize(sum);
  const double seconds = secondsSince(start);
  closeLine();
  return got == stream.size() ? seconds : -1;
}

double emulateFromMemory(const std::string& stream) {
  freshTerminal();
  const auto start = Clock::now();
  for (const char c : stream) emulateByte(terminalAnsi, static_cast<std::uint8_t>(c));
  benchmark::DoNotOptimize(platform::textPage);
  const double seconds = secondsSince(start);
  releaseScrollLineBuffer();
  return seconds;
}

double receiveBranchFromMemory(const std::string& stream) {
  freshTerminal();
  const auto start = Clock::now();
  for (const char c : stream) handleReceivedByte(static_cast<std::uint8_t>(c));
  benchmark::DoNotOptimize(platform::textPage);
  const double seconds = secondsSince(start);
  releaseScrollLineBuffer();
  return seconds;
}

// The main loop's receive branch on the line until the whole stream was
// handled or the line went quiet; the bytes handled.
std::size_t handleFromTheLine(const std::string& stream) {
  std::size_t handled = 0;
  while (handled < stream.size()) {
    if (!receiveEmpty()) {
      handleReceivedByte(readByte());
      ++handled;
    } else {
      if (!carrierDetect() && platform::lineQueued(1) == 0 && handled) break;
      platform::waitForEvents(10);
    }
  }
  return handled;
}

double readThroughTerminal(const std::string& stream) {
  Server server(stream);
  freshTerminal();
  const auto start = Clock::now();
  openLineTo(server);
  const std::size_t handled = handleFromTheLine(stream);
  const double seconds = secondsSince(start);
  closeLine();
  return handled == stream.size() ? seconds : -1;
}

// A scratch directory as the current one, where the DOS names land.
struct ScratchDirectory {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("terminal_bench." + std::to_string(::getpid()));
  ScratchDirectory() {
    std::filesystem::create_directories(path / "CAPTURE");
    std::filesystem::current_path(path);
  }
  ~ScratchDirectory() {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(path);
  }
};

// The chain with a capture open and the scroll-back store writing: a store
// of 2000 lines made beforehand, so that opening it shows no progress box.
double readThroughTerminalKept(const std::string& stream) {
  constexpr std::uint16_t kLines = 2000;
  ScratchDirectory scratch;
  std::ofstream(kScrollbackFile, std::ios::binary) << std::string(kLines * kScrollRecordBytes, '\0');
  Server server(stream);
  freshTerminal();
  messageDelay = 0;
  resetScrollbackState();
  scrollbackLines = scrollCapacity = kLines;
  scrollWritePos = 1;
  openScrollbackFile();
  prepareScrollbackFile();
  openCapture("CAPTURE\\BENCH.CAP");
  if (!scrollEnabled || !captureOpen) return -1;
  const auto start = Clock::now();
  openLineTo(server);
  const std::size_t handled = handleFromTheLine(stream);
  const double seconds = secondsSince(start);
  const bool wrapped = scrollWrapped;
  closeCaptureAfterError();  // writes what the buffer holds, then closes
  closeScrollbackFile();
  resetScrollbackState();  // the plain chain keeps nothing
  closeLine();
  const auto captured = std::filesystem::file_size("CAPTURE/BENCH.CAP");
  if (handled != stream.size() || !wrapped || captured < stream.size() / 8) return -1;
  return seconds;
}

void runKept(benchmark::State& state, const std::string& stream) {
  double plain = 0, kept = 0;
  for (auto _ : state) {
    const double p = readThroughTerminal(stream), k = readThroughTerminalKept(stream);
    if (p < 0 || k < 0) {
      state.SkipWithError("the stream did not arrive whole, or the capture or the store did not keep it");
      return;
    }
    state.SetIterationTime(k);
    plain += p;
    kept += k;
  }
  const double bytes = static_cast<double>(stream.size()) * static_cast<double>(state.iterations());
  state.counters["plain_ns_per_byte"] = plain * 1e9 / bytes;
  state.counters["kept_ns_per_byte"] = kept * 1e9 / bytes;
  state.counters["kept_cost"] = kept / plain - 1;
}

void runStages(benchmark::State& state, const std::string& stream) {
  double direct = 0, serial = 0, emulation = 0, branch = 0, chain = 0;
  std::array<std::uint8_t, platform::kPageBytes> fromMemory{};
  for (auto _ : state) {
    const double d = readDirect(stream), s = readThroughSerial(stream);
    const double e = emulateFromMemory(stream), b = receiveBranchFromMemory(stream);
    std::copy(platform::textPage, platform::textPage + platform::kPageBytes, fromMemory.begin());
    const double c = readThroughTerminal(stream);
    if (d < 0 || s < 0 || c < 0) {
      state.SkipWithError("the stream did not arrive whole");
      return;
    }
    // The line must bring the page the bytes from memory drew.
    if (!std::equal(fromMemory.begin(), fromMemory.end(), platform::textPage)) {
      state.SkipWithError("the page through the line differs from the page fed from memory");
      return;
    }
    state.SetIterationTime(c);  // Time and bytes_per_second: the whole chain
    direct += d;
    serial += s;
    emulation += e;
    branch += b;
    chain += c;
  }
  const double bytes = static_cast<double>(stream.size()) * static_cast<double>(state.iterations());
  state.counters["direct_MB_per_s"] = bytes / direct / 1e6;
  state.counters["terminal_MB_per_s"] = bytes / chain / 1e6;
  state.counters["terminal_vs_direct"] = direct / chain;
  state.counters["direct_ns_per_byte"] = direct * 1e9 / bytes;
  state.counters["serial_ns_per_byte"] = serial * 1e9 / bytes;
  state.counters["emulation_ns_per_byte"] = emulation * 1e9 / bytes;
  state.counters["receive_branch_ns_per_byte"] = branch * 1e9 / bytes;
  state.counters["chain_ns_per_byte"] = chain * 1e9 / bytes;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

void BM_TextStreamToThePage(benchmark::State& state) {
  static const std::string stream = bench::textStream(kStreamBytes);
  runStages(state, stream);
}
void BM_ArtStreamToThePage(benchmark::State& state) {
  static const std::string stream = bench::artStream(kStreamBytes);
  runStages(state, stream);
}
void BM_TextStreamKept(benchmark::State& state) {
  static const std::string stream = bench::textStream(kStreamBytes);
  runKept(state, stream);
}
void BM_ArtStreamKept(benchmark::State& state) {
  static const std::string stream = bench::artStream(kStreamBytes);
  runKept(state, stream);
}
BENCHMARK(BM_TextStreamToThePage)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArtStreamToThePage)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextStreamKept)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArtStreamKept)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
