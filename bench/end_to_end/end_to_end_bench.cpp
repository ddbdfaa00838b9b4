// telvor end to end against tmux's own speed. A loopback host on 127.0.0.1
// sends, as fast as the socket takes it, 20 MiB of CR LF text and then 20
// MiB of ANSI art (bench/common/bench_streams.h), each followed by a marker
// line; a run lasts from the first byte sent until the marker shows in
// `tmux capture-pane -p` of an 80 x 25 pane. Two peers in the same run,
// interleaved telvor, socat, telvor, socat ..., each in a tmux server of
// its own (`tmux -L`, no configuration file, no client attached):
//   telvor   the binary of this build tree, a fresh TELVOR_HOME with a
//            TELVOR.CFG written beforehand, TELVOR_COM1=tcp:127.0.0.1:PORT;
//            timing starts once its status line says the call is up;
//   socat    `socat -u TCP:... STDOUT` on a raw pty (stty raw -echo), so
//            tmux gets the very bytes the host sends: tmux's own speed.
// With no client attached tmux parses what the pane writes into its grid
// (which capture-pane reads) and draws it nowhere, for either peer. socat
// hands tmux every byte of the stream; telvor hands it its frames (at most
// one every 16 ms), so the time compares telvor's whole path with tmux's
// parsing of the raw stream, and the CPU columns show who did the work.
//
// CPU seconds are user + system time from /proc/PID/stat (utime, stime:
// every thread of the process) taken when the first byte goes out and
// when the marker is seen, for the pane's process (telvor or socat) and
// the tmux server. Neither is a child of this program (tmux daemonizes),
// so getrusage cannot see them. The tick is 1/sysconf(_SC_CLK_TCK) s.
//
// Each screen look runs `tmux capture-pane`, which costs the tmux server
// about a quarter of a millisecond: the looks start only once the host has
// handed the last byte to its socket (the marker cannot show before), and
// then come every kPollMs, so a run's time is known to that.
//
// Usage: end_to_end_bench [--runs N] [--mib N] [--timeout SECONDS]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/common/bench_streams.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPollMs = 5;
constexpr auto kStartLimit = std::chrono::seconds(20);

struct Options {
  int runs = 5;
  std::size_t mib = 20;
  int timeoutSeconds = 300;
  std::string telvor = TELVOR_EXE;
};

// --- Processes -------------------------------------------------------------

// Runs the program (no shell) and gives what it wrote on standard output;
// its standard error goes to /dev/null. False when it could not be started
// or did not exit with 0.
bool runProgram(const std::vector<std::string>& args, std::string* out = nullptr) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  std::string text;
  if (spawned == 0) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(pipeFds[0]);
  if (spawned != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (out) *out = std::move(text);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Pieces of text one after another (appended, not added: GCC 12 warns
// falsely about "text" + std::string at -O3).
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (const std::string_view p : pieces) out.append(p);
  return out;
}

std::string shellQuote(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += '\'';
  return out;
}

// The process's fields after its name in /proc/PID/stat; empty once it is
// gone or a zombie.
std::vector<std::string> statFields(pid_t pid) {
  std::ifstream in(joined({"/proc/", std::to_string(pid), "/stat"}));
  std::string line;
  if (!std::getline(in, line)) return {};
  const std::size_t close = line.rfind(')');  // the name may hold blanks and parentheses
  if (close == std::string::npos) return {};
  std::istringstream rest(line.substr(close + 1));
  std::vector<std::string> fields;
  for (std::string f; rest >> f;) fields.push_back(f);
  if (fields.size() < 13 || fields[0] == "Z") return {};
  return fields;
}

// User + system seconds so far (fields 14 and 15 of the file: 11 and 12
// after the state); -1 when the process is gone.
double cpuSeconds(pid_t pid) {
  const std::vector<std::string> f = statFields(pid);
  if (f.empty()) return -1;
  const double ticks = std::strtod(f[11].c_str(), nullptr) + std::strtod(f[12].c_str(), nullptr);
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

bool processGone(pid_t pid) { return statFields(pid).empty(); }

void pause(int ms) { ::poll(nullptr, 0, ms); }

// --- A tmux server with one pane ---------------------------------------------

// Not tests/telvor_e2e's TmuxSession: the benchmark needs the server's and
// the pane's process ids, and looks at the screen more often than a shell
// per look would allow.
class TmuxPane {
 public:
  explicit TmuxPane(std::string name) : name_(std::move(name)) {}
  ~TmuxPane() { stop(); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // The shell command in a new 80 x 25 session of a server of its own.
  bool start(const std::string& command, std::string* error) {
    started_ = true;
    if (!tmux({"-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", command})) {
      *error = "tmux could not start a session";
      return false;
    }
    std::string ids;
    if (!tmux({"display-message", "-p", "#{pid} #{pane_pid}"}, &ids) ||
        std::sscanf(ids.c_str(), "%d %d", &serverPid_, &panePid_) != 2) {
      *error = "tmux did not name its processes (the command may have ended at once)";
      return false;
    }
    if (tmux({"display-message", "-p", "#{socket_path}"}, &socketPath_))
      socketPath_.erase(socketPath_.find_last_not_of('\n') + 1);
    return true;
  }

  std::string screen() const {
    std::string out;
    tmux({"capture-pane", "-p"}, &out);
    return out;
  }

  // Waits until the screen holds the text; false at the deadline.
  bool waitFor(const std::string& text, Clock::time_point deadline) const {
    for (;;) {
      if (screen().find(text) != std::string::npos) return true;
      if (Clock::now() >= deadline) return false;
      pause(kPollMs);
    }
  }

  // Ends the server and waits (bounded) until the pane's process has gone,
  // so that nothing writes into a home directory about to be removed. The
  // server leaves its socket behind: it goes too.
  void stop() {
    if (!started_) return;
    started_ = false;
    tmux({"kill-server"});
    if (!socketPath_.empty()) ::unlink(socketPath_.c_str());
    if (panePid_ <= 0) return;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!processGone(panePid_) && Clock::now() < deadline) pause(10);
    if (!processGone(panePid_)) ::kill(panePid_, SIGKILL);
  }

  pid_t serverPid() const { return serverPid_; }
  pid_t panePid() const { return panePid_; }

 private:
  bool tmux(std::vector<std::string> args, std::string* out = nullptr) const {
    args.insert(args.begin(), {"tmux", "-L", name_});
    return runProgram(args, out);
  }

  std::string name_;
  std::string socketPath_;
  bool started_ = false;
  pid_t serverPid_ = -1, panePid_ = -1;
};

// --- The host -----------------------------------------------------------------

// Listens on an ephemeral port of 127.0.0.1, takes one caller and sends it
// the stream from a thread of its own; the connection stays open until the
// host is destroyed, so neither peer sees the far end hang up.
class StreamHost {
 public:
  StreamHost() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~StreamHost() {
    if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);  // a sender stuck in send() returns
    if (sender_.joinable()) sender_.join();
    if (client_ >= 0) ::close(client_);
    if (listener_ >= 0) ::close(listener_);
  }
  StreamHost(const StreamHost&) = delete;
  StreamHost& operator=(const StreamHost&) = delete;

  std::uint16_t port() const { return port_; }

  bool accept(Clock::time_point deadline) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{listener_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(std::min<long long>(left, 100))) > 0) {
        client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return client_ >= 0;
      }
    }
  }

  void send(const std::string& bytes) {
    sender_ = std::thread([this, &bytes] {
      // In pieces: a blocking send of everything would return only at the
      // end, and a stalled run could not tell how far it got.
      constexpr std::size_t kPiece = 256 * 1024;
      std::size_t at = 0;
      while (at < bytes.size()) {
        const ssize_t n = ::send(client_, bytes.data() + at, std::min(kPiece, bytes.size() - at), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
        sent_ = at;
      }
      done_ = true;
    });
  }

  std::size_t sent() const { return sent_; }
  // The sender has ended: everything sent, or the connection failed.
  bool done() const { return done_; }

 private:
  int listener_ = -1;
  int client_ = -1;
  std::uint16_t port_ = 0;
  std::thread sender_;
  std::atomic<std::size_t> sent_{0};
  std::atomic<bool> done_{false};
};

// --- One run --------------------------------------------------------------------

enum class Peer { telvor, socat };
const char* peerName(Peer p) { return p == Peer::telvor ? "telvor" : "socat"; }

struct RunResult {
  bool ok = false;
  std::string error;
  double seconds = 0;
  double processCpu = 0;  // telvor or socat
  double tmuxCpu = 0;     // its tmux server
};

// A temporary directory, removed with everything in it.
struct TempDir {
  std::string path;
  TempDir() {
    char pattern[] = "/tmp/telvor-bench-XXXXXX";
    if (::mkdtemp(pattern)) path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

// The settings the measurement depends on, written so that a changed
// default does not change the benchmark: the ANSI emulation, no pacing to
// the baud rate, the status line as a user has it.
constexpr const char* kTelvorConfig =
    "port = 1\n"
    "com1_pacing = off\n"
    "terminal = ansi\n"
    "add_linefeed = off\n"
    "statusline = on\n";

RunResult runOnce(Peer peer, const std::string& stream, const std::string& marker, const Options& options,
                  int serial) {
  RunResult result;
  TempDir dir;
  if (dir.path.empty()) {
    result.error = "cannot make a temporary directory in /tmp";
    return result;
  }
  StreamHost host;
  if (host.port() == 0) {
    result.error = "cannot listen on 127.0.0.1";
    return result;
  }
  const std::string port = std::to_string(host.port());
  std::string command;
  if (peer == Peer::telvor) {
    const std::string home = dir.path + "/home";
    std::error_code error;
    fs::create_directories(home, error);
    std::ofstream(home + "/TELVOR.CFG") << kTelvorConfig;
    command = joined({"exec env TERM=xterm-256color TELVOR_HOME=", shellQuote(home), " TELVOR_COM1=tcp:127.0.0.1:", port,
                      " ", shellQuote(options.telvor)});
  } else {
    command = joined({"stty raw -echo && exec env TERM=xterm-256color socat -u TCP:127.0.0.1:", port, " STDOUT"});
  }

  TmuxPane pane(joined({"telvor-bench-", std::to_string(::getpid()), "-", std::to_string(serial)}));
  if (!pane.start(command, &result.error)) return result;
  const auto startDeadline = Clock::now() + kStartLimit;
  if (!host.accept(startDeadline)) {
    result.error = joined({peerName(peer), " did not connect to the host within 20 s; the screen:\n", pane.screen()});
    return result;
  }
  // telvor reads the line from its main loop: the call is up once the
  // status line says so.
  if (peer == Peer::telvor && !pane.waitFor("Manual Connection", startDeadline)) {
    result.error = joined({"telvor did not show the call as up within 20 s; the screen:\n", pane.screen()});
    return result;
  }

  const double processCpu0 = cpuSeconds(pane.panePid()), tmuxCpu0 = cpuSeconds(pane.serverPid());
  const auto start = Clock::now();
  host.send(stream);
  const auto deadline = start + std::chrono::seconds(options.timeoutSeconds);
  while (!host.done() && Clock::now() < deadline) pause(1);
  const bool shown = pane.waitFor(marker, deadline);
  const auto end = Clock::now();
  const double processCpu1 = cpuSeconds(pane.panePid()), tmuxCpu1 = cpuSeconds(pane.serverPid());
  if (!shown) {
    result.error = joined({"the marker line did not show within ", std::to_string(options.timeoutSeconds), " s (",
                           std::to_string(host.sent()), " of ", std::to_string(stream.size()),
                           " bytes sent so far); the screen:\n", pane.screen()});
    return result;
  }
  if (processCpu0 < 0 || processCpu1 < 0 || tmuxCpu0 < 0 || tmuxCpu1 < 0) {
    result.error = "a process ended during the run";
    return result;
  }
  result.ok = true;
  result.seconds = std::chrono::duration<double>(end - start).count();
  result.processCpu = processCpu1 - processCpu0;
  result.tmuxCpu = tmuxCpu1 - tmuxCpu0;
  return result;
}

// --- Report -------------------------------------------------------------------------

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Series {
  std::vector<double> seconds, processCpu, tmuxCpu;
  void add(const RunResult& r) {
    seconds.push_back(r.seconds);
    processCpu.push_back(r.processCpu);
    tmuxCpu.push_back(r.tmuxCpu);
  }
};

// One stream: the runs, interleaved; false at the first failed run.
bool measureStream(const char* name, const std::string& body, const Options& options, int* serial) {
  const std::string marker = joined({"TELVOR-BENCH-END-", name, "-", std::to_string(::getpid())});
  // SGR 0 first, so the marker shows whatever the stream left set.
  const std::string stream = joined({body, "\x1b[0m\r\n", marker, "\r\n"});
  const double mib = static_cast<double>(body.size()) / (1 << 20);
  std::printf("\nstream %s: %.1f MiB and the marker line\n", name, mib);
  std::printf("  %-4s %-7s %9s %12s %12s\n", "run", "peer", "seconds", "cpu_process", "cpu_tmux");
  Series series[2];
  for (int run = 1; run <= options.runs; ++run) {
    for (const Peer peer : {Peer::telvor, Peer::socat}) {
      const RunResult r = runOnce(peer, stream, marker, options, ++*serial);
      if (!r.ok) {
        std::fflush(stdout);
        std::fprintf(stderr, "end_to_end_bench: stream %s, run %d, %s: %s\n", name, run, peerName(peer), r.error.c_str());
        return false;
      }
      std::printf("  %-4d %-7s %9.3f %12.2f %12.2f\n", run, peerName(peer), r.seconds, r.processCpu, r.tmuxCpu);
      std::fflush(stdout);
      series[peer == Peer::telvor ? 0 : 1].add(r);
    }
  }
  const double t = median(series[0].seconds), s = median(series[1].seconds);
  std::printf("  medians of %d runs:\n", options.runs);
  for (int i = 0; i < 2; ++i) {
    const double sec = median(series[i].seconds);
    std::printf("    %-7s %8.3f s  %8.2f MiB/s  cpu: %s %.2f s, its tmux server %.2f s\n", i ? "socat" : "telvor", sec,
                mib / sec, i ? "socat" : "telvor", median(series[i].processCpu), median(series[i].tmuxCpu));
  }
  std::printf("    telvor / socat (time): %.2f\n", t / s);
  std::printf(
      "  counters %s: telvor_s=%.3f socat_s=%.3f telvor_MiBps=%.2f socat_MiBps=%.2f telvor_vs_socat=%.2f "
      "telvor_cpu_s=%.2f telvor_tmux_cpu_s=%.2f socat_cpu_s=%.2f socat_tmux_cpu_s=%.2f\n",
      name, t, s, mib / t, mib / s, t / s, median(series[0].processCpu), median(series[0].tmuxCpu),
      median(series[1].processCpu), median(series[1].tmuxCpu));
  return true;
}

bool parseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    if (arg == "--telvor") {  // another build, e.g. an older one to compare with
      options->telvor = argv[++i];
      continue;
    }
    const long value = std::strtol(argv[++i], nullptr, 10);
    if (value <= 0) return false;
    if (arg == "--runs") options->runs = static_cast<int>(value);
    else if (arg == "--mib") options->mib = static_cast<std::size_t>(value);
    else if (arg == "--timeout") options->timeoutSeconds = static_cast<int>(value);
    else return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: end_to_end_bench [--runs N] [--mib N] [--timeout SECONDS] [--telvor PATH]\n");
    return 2;
  }
  std::string version;
  for (const char* program : {"tmux", "socat"}) {
    if (!runProgram({program, "-V"}, program[0] == 't' ? &version : nullptr)) {
      std::fprintf(stderr, "end_to_end_bench: %s is not installed (tools/install-deps test installs it)\n", program);
      return 1;
    }
  }
  const fs::path exe(options.telvor);
  if (::access(exe.c_str(), X_OK) != 0 || !fs::exists(exe.parent_path() / "Telvor.OVR")) {
    std::fprintf(stderr, "end_to_end_bench: %s or Telvor.OVR beside it is missing: build telvor and its overlay first\n",
                 exe.c_str());
    return 1;
  }
  version.erase(version.find_last_not_of('\n') + 1);
  std::printf("end_to_end_bench: %d runs a peer, telvor and socat interleaved; %s, an 80x25 pane, no client;\n",
              options.runs, version.c_str());
  std::printf("the screen looked at every %d ms; telvor: %s\n", kPollMs, options.telvor.c_str());
  const std::size_t bytes = options.mib << 20;
  int serial = 0;
  if (!measureStream("text", bench::textStream(bytes), options, &serial)) return 1;
  if (!measureStream("art", bench::artStream(bytes), options, &serial)) return 1;
  return 0;
}
