// The built-in ZMODEM against lrzsz, in the same run, over the same kind of
// connection (loopback TCP, the peer program's standard input and output
// on the socket): a file of --mib MiB (100 by default) received by
// telvor's entry 1 from sz against rz receiving it from sz, and sent by
// telvor's entry 2 to rz against sz sending it to rz. The runs interleave
// (--runs, 3 by default); the medians are reported with the wall time and
// the CPU seconds of each side, every file checked byte for byte. Then the
// stages of our side alone, in nanoseconds a byte: the serial path in and
// out (tcp line, UART, interrupt handler, driver ring), the frame reader,
// the encoder, and the file writes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ground/overlay_abi.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "overlay/transfer/transfer_file.h"
#include "overlay/transfer/transfer_line.h"
#include "overlay/transfer/zmodem_frames.h"
#include "platform/dos/clock.h"
#include "platform/dos/wait.h"
#include "platform/line/line_port.h"
#include "platform/pc/io_bus.h"
#include "serial/driver.h"
#include "serial/driver_config.h"
#include "serial/driver_state.h"
#include "ui/frames.h"
#include "xfer/builtin_protocols.h"

// Times whole-file ZMODEM transfers over loopback sockets, then the stages of our side one by one.
// The entry point writes one payload file and, in each round, runs our receive, the sz-to-rz pair
// and our send; each fills a Run, and the medians are taken over the rounds. Our side and all
// serial stages share the one COM1 line and its driver state, so each use closes the port, points
// the line at a fresh listener and opens it again. The line moves only while this process services
// it, which is why waiting for a child or a connection goes through waitForEvents.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// User and system time together. The microseconds are added before the division, so they need no
// carry: 1 s + 0 s and 700000 + 400000 us give 1 + 1.1 = 2.1 s.
double cpuSeconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Counts all threads of this process but not its children, so the difference of two calls leaves
// out what sz and rz used.
double selfCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return cpuSeconds(u);
}

// A pid above zero means started and not yet collected. It is -1 after a failed start and again
// once reaped, so no pid is waited for or killed twice.
struct Child {
  pid_t pid = -1;
  double cpu = 0;
  int status = -1;
};

// The child gets the socket as both standard input and output. The sockets passed in are
// close-on-exec, but the dup2 copies are not, so the child keeps just descriptors 0 and 1 of the
// connection. The caller still owns stdio and closes its own copy afterwards.
Child spawn(const std::vector<std::string>& argv, int stdio, const std::string& cwd) {
  std::vector<const char*> args;
  for (const auto& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdio, 0);
  posix_spawn_file_actions_adddup2(&actions, stdio, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  Child c;
  // posix_spawnp returns an error number and may leave the pid unspecified on failure, hence the
  // explicit -1, which makes reap fail at once.
  if (posix_spawnp(&c.pid, args[0], &actions, nullptr, const_cast<char**>(args.data()), environ) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return c;
}

// Waits for the child, the line serviced meanwhile so that our last bytes
// leave; its status and CPU seconds.
bool reap(Child& c, int limitMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(limitMs);
  while (c.pid > 0) {
    int status = 0;
    rusage u{};
    // WNOHANG returns 0 while the child runs, so the loop goes on servicing the line. wait4 gives
    // the usage of this child alone; a child ended by a signal gets status -1.
    if (wait4(c.pid, &status, WNOHANG, &u) == c.pid) {
      c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      c.cpu = cpuSeconds(u);
      c.pid = -1;
      return c.status == 0;
    }
    // Past the limit the child is killed and then collected, so that no zombie stays behind; its
    // CPU time remains 0.
    if (Clock::now() > until) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, nullptr, 0);
      c.pid = -1;
      return false;
    }
    platform::waitForEvents(5);
  }
  return false;
}

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
// result is -1 when bind or listen fails.
int listenLoopback(std::uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) return -1;
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// A loopback connection's two ends.
bool socketPair(int* a, int* b) {
  // One thread can do both ends because the kernel completes the connection from the listen queue,
  // before accept4 is called. Closing the listener afterwards does not touch the accepted socket.
  std::uint16_t port = 0;
  const int l = listenLoopback(&port);
  *a = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (connect(*a, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
  *b = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
  close(l);
  return *b >= 0;
}

// COM1 on a tcp: line to a listener of ours; the accepted socket.
int connectLine() {
  // The old port is closed before the line is given its new address, and the port is opened only
  // after that. Both waits below share one deadline of 10 seconds; -1 means that nobody connected.
  std::uint16_t port = 0;
  const int l = listenLoopback(&port);
  closePort();
  platform::setLineConnection(1, "tcp:127.0.0.1:" + std::to_string(port));
  platform::reconnectLine(1);
  openPort(1);
  setLineParams(38400, 'N', 8, 1);
  int fd = -1;
  const auto until = Clock::now() + std::chrono::seconds(10);
  // Our line is the client and this function the server, on the same thread, so servicing the line
  // alternates with a 2 ms look at the listener.
  while (fd < 0 && Clock::now() < until) {
    platform::waitForEvents(2);
    pollfd p{l, POLLIN, 0};
    if (poll(&p, 1, 2) == 1) fd = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
  }
  close(l);
  while (fd >= 0 && !carrierDetect() && Clock::now() < until) platform::waitForEvents(2);
  return fd;
}

// Compares 1 MiB at a time. Unequal read counts reveal unequal lengths: with files of 1 MiB and 1
// MiB + 1 byte the first round matches and the second reads 0 against 1.
bool sameFile(const std::string& a, const std::string& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> p(1 << 20), q(1 << 20);
  while (x && y) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount() || std::memcmp(p.data(), q.data(), static_cast<std::size_t>(x.gcount())) != 0)
      return false;
  }
  // A file that could not be opened has its fail bit set but not eof, so a missing file ends here
  // as false.
  return x.eof() && y.eof();
}

// A run starts as not ok, so an early return counts as a failed transfer.
struct Run {
  double wall = 0, ourCpu = 0, peerCpu = 0, otherCpu = 0;  // otherCpu: the second program of a peer pair
  bool ok = false;
};

// Entries are numbered from 1 and the table from 0: entry 1 is element 0.
std::int16_t callEntry(int n, const std::string& text, std::int16_t value) {
  OverlayArgs args;
  args.text = text;
  args.value = value;
  return telvorOverlayTable.entries[n - 1](args);
}

Run ourReceive(const std::string& source, const std::string& into) {
  Run r;
  // Emptying the directory keeps a file from the previous round from passing the comparison.
  fs::remove_all(into);
  fs::create_directories(into);
  downloadDirectory = into;
  // The connection is made before the clock starts, so setting it up is not part of the time.
  const int fd = connectLine();
  const auto t0 = Clock::now();
  const double c0 = selfCpu();
  Child sz = spawn({"sz", "-q", fs::path(source).filename().string()}, fd, fs::path(source).parent_path().string());
  // With our copy closed, the peer's exit really closes the connection; otherwise it would stay
  // open for as long as we held it.
  close(fd);
  const bool done = callEntry(ovl::zmodemReceive, "", builtinProtocol::kReceiveNew) == builtinProtocol::completed;
  // The wall time ends when our entry returns; the wait for sz to exit is left out. Sending
  // differs: there the clock stops after rz is reaped.
  r.wall = seconds(t0);
  r.ourCpu = selfCpu() - c0;
  const bool peerOk = reap(sz, 30'000);
  r.peerCpu = sz.cpu;
  r.ok = done && peerOk && sameFile(source, into + "/" + fs::path(source).filename().string());
  closePort();
  return r;
}

Run ourSend(const std::string& source, const std::string& into) {
  Run r;
  fs::remove_all(into);
  fs::create_directories(into);
  const int fd = connectLine();
  const auto t0 = Clock::now();
  const double c0 = selfCpu();
  Child rz = spawn({"rz", "-q", "-y"}, fd, into);
  close(fd);
  const bool done = callEntry(ovl::zmodemSend, source, 0) == builtinProtocol::completed;
  const bool peerOk = reap(rz, 60'000);  // rz is done when its file is
  r.wall = seconds(t0);
  r.ourCpu = selfCpu() - c0;
  r.peerCpu = rz.cpu;
  r.ok = done && peerOk && sameFile(source, into + "/" + fs::path(source).filename().string());
  closePort();
  return r;
}

Run peerPair(const std::string& source, const std::string& into) {
  Run r;
  fs::remove_all(into);
  fs::create_directories(into);
  int a = -1, b = -1;
  if (!socketPair(&a, &b)) return r;
  const auto t0 = Clock::now();
  Child sz = spawn({"sz", "-q", fs::path(source).filename().string()}, a, fs::path(source).parent_path().string());
  Child rz = spawn({"rz", "-q", "-y"}, b, into);
  // Both ends must be closed here, or neither program would see end of file when the other one
  // quits.
  close(a);
  close(b);
  const bool ok1 = reap(rz, 120'000), ok2 = reap(sz, 30'000);
  r.wall = seconds(t0);
  r.peerCpu = sz.cpu;
  r.otherCpu = rz.cpu;
  r.ok = ok1 && ok2 && sameFile(source, into + "/" + fs::path(source).filename().string());
  return r;
}

// Sorts its own copy. An even count gives the upper of the two middle values: four runs give the
// third smallest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// --- Stages ----------------------------------------------------------------------------

std::string randomBytes(std::size_t n) {
  std::string d(n, '\0');
  // A fixed seed makes every call give the same bytes, a shorter string being the start of a
  // longer one. The seed must not be zero, since this shift-and-xor step would then yield only
  // zeros.
  std::uint32_t x = 88172645u;
  for (auto& c : d) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return d;
}

double stageSerialIn(std::size_t n) {
  const std::string data = randomBytes(n);
  std::uint16_t port = 0;
  const int l = listenLoopback(&port);
  // The thread uses data and the listener by reference, so it is joined before either goes away.
  std::thread host([&] {
    const int fd = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
    for (std::size_t at = 0; at < data.size();) {
      const ssize_t w = send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
      if (w <= 0) break;
      at += static_cast<std::size_t>(w);
    }
    close(fd);
  });
  closePort();
  platform::setLineConnection(1, "tcp:127.0.0.1:" + std::to_string(port));
  platform::reconnectLine(1);
  openPort(1);
  setLineParams(38400, 'N', 8, 1);
  beginTransferLine();
  std::size_t got = 0;
  const auto t0 = Clock::now();
  // As a transfer takes bytes: in blocks, a wait only when none are there.
  while (got < n) {
    // Any stop other than none, such as no input in time, ends the loop; the short count then
    // turns the result into -1.
    if (awaitInput(2'000) != LineStop::none) break;
    got += heldBytes();
    takeBytes(heldBytes());
  }
  const double s = seconds(t0);
  host.join();
  close(l);
  closePort();
  // Seconds to nanoseconds a byte: 0.5 s for 32 MiB is 5e8 / 33554432, about 14.9.
  return got == n ? s * 1e9 / static_cast<double>(n) : -1;
}

double stageSerialOut(std::size_t n) {
  const std::string data = randomBytes(n);
  std::uint16_t port = 0;
  const int l = listenLoopback(&port);
  // Written by the host thread and read by this one, hence atomic.
  std::atomic<std::size_t> drained{0};
  std::thread host([&] {
    const int fd = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
    std::vector<char> buffer(1 << 16);
    while (drained < n) {
      const ssize_t r = recv(fd, buffer.data(), buffer.size(), 0);
      if (r <= 0) break;
      drained += static_cast<std::size_t>(r);
    }
    close(fd);
  });
  closePort();
  platform::setLineConnection(1, "tcp:127.0.0.1:" + std::to_string(port));
  platform::reconnectLine(1);
  openPort(1);
  setLineParams(38400, 'N', 8, 1);
  while (!carrierDetect()) platform::waitForEvents(2);
  const auto t0 = Clock::now();
  for (std::size_t at = 0; at < n; at += 16384)
    sendBlock(reinterpret_cast<const std::uint8_t*>(data.data()) + at, std::min<std::size_t>(16384, n - at));
  while (drained < n) platform::waitForEvents(1);
  // The clock runs until the host has received all n bytes, not just until the last sendBlock
  // returned, because bytes may still be on their way then.
  const double s = seconds(t0);
  host.join();
  close(l);
  closePort();
  return s * 1e9 / static_cast<double>(n);
}

std::string encodedStream(const std::string& data, bool crc32) {
  using namespace zmodem;
  // The division rounds down, so one of the two extra rooms takes a partial last subpacket and the
  // other leaves space for the header. With 1024-byte subpackets, 2500 bytes give 2 + 2 = 4 rooms
  // for 3 subpackets.
  std::string out(encodedSubpacketRoom(kSendSubpacket) * (data.size() / kSendSubpacket + 2), '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(out.data());
  // One Escaper serves the header and all subpackets, so its state carries over from call to call
  // as in one continuous stream.
  Escaper e;
  std::size_t n = encodeBinaryHeader(e, p, headerAt(ZDATA, 0), crc32);
  for (std::size_t at = 0; at < data.size(); at += kSendSubpacket)
    n += encodeSubpacket(e, p + n, reinterpret_cast<const std::uint8_t*>(data.data()) + at,
                         std::min(kSendSubpacket, data.size() - at), ZCRCG, crc32);
  out.resize(n);
  return out;
}

double stageEncoder(const std::string& data) {
  const auto t0 = Clock::now();
  const std::string out = encodedStream(data, true);
  const double s = seconds(t0);
  return out.empty() ? -1 : s * 1e9 / static_cast<double>(data.size());
}

double stageReader(const std::string& data) {
  using namespace zmodem;
  const std::string stream = encodedStream(data, true);
  // Being static, the reader keeps its state between calls and must be reset first.
  static Reader r;
  resetReader(r);
  std::size_t bytes = 0;
  const auto t0 = Clock::now();
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t n = std::min<std::size_t>(8192, stream.size() - at);
    // The reader may stop at an event before the end of the piece; used says how far it came, and
    // the next pass offers the rest again.
    std::size_t used = 0;
    if (feedReader(r, reinterpret_cast<const std::uint8_t*>(stream.data()) + at, n, &used) == Event::data) bytes += r.dataLength;
    at += used;
  }
  const double s = seconds(t0);
  return bytes == data.size() ? s * 1e9 / static_cast<double>(data.size()) : -1;
}

double stageFileWrites(const std::string& data, const std::string& path) {
  ReceivedFile f;
  std::uint64_t unused = 0;
  fs::remove(path);
  // A true result means that the file could not be opened. The old file is removed first because
  // this opens a new one.
  if (openReceived(f, path, OpenFor::newFile, &unused)) return -1;
  const auto t0 = Clock::now();
  for (std::size_t at = 0; at < data.size(); at += 1024)
    writeReceived(f, reinterpret_cast<const std::uint8_t*>(data.data()) + at, std::min<std::size_t>(1024, data.size() - at));
  // Closing is inside the timed part, so that writing left until the close is counted too.
  closeReceived(f);
  const double s = seconds(t0);
  fs::remove(path);
  return s * 1e9 / static_cast<double>(data.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mib = 100;
  int runs = 3;
  // Options come in pairs, and the test on i + 1 ensures that a value follows; a lone last
  // argument is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mib")) mib = std::strtoul(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
  }
  // A write to a socket whose peer has gone then returns an error instead of ending the program.
  signal(SIGPIPE, SIG_IGN);
  const fs::path dir = fs::temp_directory_path() / ("telvor-transfer-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "source");
  fs::current_path(dir);
  const std::string source = (dir / "source" / "payload.bin").string();
  {
    std::ofstream out(source, std::ios::binary);
    const std::string block = randomBytes(1 << 20);
    for (std::size_t i = 0; i < mib; ++i) {
      std::string b = block;
      // Numbers each MiB in its first byte, so a lost or swapped block shows up in the comparison.
      // The number wraps at 256: block 256 equals block 0.
      b[0] = static_cast<char>(i);
      out << b;
    }
  }
  platform::resetIoBus();
  platform::resetLines();
  resetSerialDriver();
  resetConfigValues();
  messageDelay = 0;

  std::vector<double> ourRx, peerRx, ourTx, ourRxCpu, ourTxCpu, szCpuRx, rzCpuTx, szCpuPair, rzCpuPair;
  bool allOk = true;
  // Taking the three kinds in turn spreads a slow change in machine load over all of them.
  for (int run = 0; run < runs; ++run) {
    const Run a = ourReceive(source, (dir / "ours_in").string());
    const Run b = peerPair(source, (dir / "rz_in").string());
    const Run c = ourSend(source, (dir / "rz_from_us").string());
    std::printf("run %d: telvor<-sz %.3f s  rz<-sz %.3f s  telvor->rz %.3f s%s\n", run + 1, a.wall, b.wall, c.wall,
                a.ok && b.ok && c.ok ? "" : "  (A FILE DID NOT ARRIVE WHOLE)");
    allOk = allOk && a.ok && b.ok && c.ok;
    ourRx.push_back(a.wall);
    ourRxCpu.push_back(a.ourCpu);
    szCpuRx.push_back(a.peerCpu);
    peerRx.push_back(b.wall);
    szCpuPair.push_back(b.peerCpu);
    rzCpuPair.push_back(b.otherCpu);
    ourTx.push_back(c.wall);
    ourTxCpu.push_back(c.ourCpu);
    rzCpuTx.push_back(c.peerCpu);
  }
  const double m = static_cast<double>(mib);
  std::printf("\n%zu MiB, median of %d runs (MiB/s; wall s; CPU s of each side)\n", mib, runs);
  std::printf("receive  telvor <- sz : %7.1f MiB/s  %6.3f s  telvor %.3f  sz %.3f\n", m / median(ourRx), median(ourRx),
              median(ourRxCpu), median(szCpuRx));
  std::printf("         rz     <- sz : %7.1f MiB/s  %6.3f s  rz     %.3f  sz %.3f\n", m / median(peerRx),
              median(peerRx), median(rzCpuPair), median(szCpuPair));
  std::printf("send     telvor -> rz : %7.1f MiB/s  %6.3f s  telvor %.3f  rz %.3f\n", m / median(ourTx), median(ourTx),
              median(ourTxCpu), median(rzCpuTx));
  std::printf("         sz     -> rz : %7.1f MiB/s  %6.3f s  sz     %.3f  rz %.3f\n", m / median(peerRx),
              median(peerRx), median(szCpuPair), median(rzCpuPair));
  // For equal file sizes the ratio of rates is the inverse ratio of times: 2.0 s for the pair and
  // 2.5 s for ours give 0.80. The same pair runs serve both directions.
  std::printf("ratios   receive %.2f, send %.2f (telvor's rate over lrzsz's)\n", median(peerRx) / median(ourRx),
              median(peerRx) / median(ourTx));

  const std::size_t stageBytes = 32u << 20;
  const std::string data = randomBytes(stageBytes);
  std::printf("\nour stages, ns a byte of file data (32 MiB each):\n");
  std::printf("  serial path in  (tcp line, UART, handler, ring, taken in blocks): %6.2f\n", stageSerialIn(stageBytes));
  std::printf("  frame reader    (ZDLE escapes, CRC-32, 1 KiB subpackets):        %6.2f\n", stageReader(data));
  std::printf("  file writes     (256 KiB blocks):                                %6.2f\n",
              stageFileWrites(data, (dir / "stage.bin").string()));
  std::printf("  encoder         (escapes, CRC-32, 1 KiB subpackets):             %6.2f\n", stageEncoder(data));
  std::printf("  serial path out (sendBlock, ring, handler, UART, tcp line):      %6.2f\n", stageSerialOut(stageBytes));

  // Leaves the scratch directory before deleting it.
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  if (!allOk) std::fprintf(stderr, "transfer_bench: a file did not arrive whole\n");
  // The exit code reflects the whole-file runs alone; a failed stage just prints -1.
  return allOk ? 0 : 1;
}
