/*
 * Runs a real program as the far end of COM1 and bounds the waits on it by the steady clock. On a
 * tcp: line the bytes pass from the port to an accepted socket, through the relay's thread and
 * over a socket pair to the child's standard input and output; on telnet: and device: lines socat
 * stands between instead. The test's own thread has to keep calling platform::waitForEvents while
 * it waits, since the port is served from there, while the relay copies on its own. The relay's
 * settings must be in place before its thread starts, and peerStatus collects the exit status at
 * the end.
 */
#include "tests/transfer/peer_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ground/overlay_abi.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "platform/dos/clock.h"
#include "platform/dos/wait.h"
#include "platform/line/line_port.h"
#include "serial/driver.h"
#include "ui/frames.h"

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait for ever": a deadline 250 ms past
// gives 0, not -250. Fractions are cut off, so 0.4 ms left also counts as over.
int msLeft(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Takes the first path that is executable. Empty when neither is, which startOnTelnet turns into
// false.
std::string telnetdPath() {
  for (const char* p : {"/usr/sbin/telnetd", "/usr/sbin/in.telnetd"})
    if (access(p, X_OK) == 0) return p;
  return {};
}
}  // namespace

bool PeerProgram::start(const std::vector<std::string>& argv, int stdio, const std::string& cwd,
                        const std::string& logFile) {
  // The pointers lead into argv's own strings, so argv must stay unchanged until the spawn
  // returns. It must hold at least the program's name, and the closing null ends the list for
  // exec.
  std::vector<const char*> args;
  for (const auto& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the order added. dup2 leaves close-on-exec off on the copies, so
  // descriptors 0 and 1 survive the exec even though startOnTcp makes its pair with SOCK_CLOEXEC.
  posix_spawn_file_actions_adddup2(&actions, stdio, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, stdio, STDOUT_FILENO);
  // Opened before the change of directory, so a relative log path counts from the test's directory
  // and not from cwd. O_APPEND keeps the messages of an earlier program when a test starts a
  // second one.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // The result is an error number, not -1 with errno. After a failure pid may hold anything, so it
  // goes back to -1 and the destructor has nothing to kill.
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, const_cast<char**>(args.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) pid = -1;
  return error == 0;
}

// Polls with WNOHANG so the line is served between looks. An end by signal comes back as 128 plus
// its number, so SIGTERM (15) gives 143. Once the child is collected pid is -1: a second call
// returns -1 at once, and no later kill can hit a process that reuses the number.
int PeerProgram::wait(int ms) {
  if (pid <= 0) return -1;
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Clock::now() >= until) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = -1;
      return -1;
    }
    platform::waitForEvents(10);  // what is still queued for the line goes out meanwhile
  }
}

PeerProgram::~PeerProgram() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

void Relay::start() { thread_ = std::thread([this] { run(); }); }

// The thread must be joined before the descriptors are closed, or it could poll or write to
// numbers already given to something else. Its 20 ms poll timeout lets it notice stop_ soon.
Relay::~Relay() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (lineFd >= 0) close(lineFd);
  if (peerFd >= 0) close(peerFd);
}

void Relay::run() {
  std::string toLineBuf, toPeerBuf;
  bool peerOpen = true, lineOpen = true;
  // Offsets count from 0 at the start of the direction, and `from` is the count before this chunk.
  // With from 1000 and n 500, offset 1200 flips the low bit of bytes[200]; offsets outside 1000 to
  // 1499 are left for other chunks.
  const auto damage = [](std::vector<std::uint64_t>& at, std::uint64_t from, char* bytes, std::size_t n) {
    for (std::uint64_t offset : at)
      if (offset >= from && offset < from + n) bytes[offset - from] ^= 0x01;
  };
  char buffer[64 * 1024];
  while (!stop_) {
    pollfd fds[2] = {{lineFd, 0, 0}, {peerFd, 0, 0}};
    // With 1 MiB waiting for one side, the other is no longer asked for input, so a slow reader
    // holds its sender back. POLLOUT is asked only while something is queued, since a writable
    // socket would otherwise end each poll at once.
    if (lineOpen && toPeerBuf.size() < (1u << 20)) fds[0].events |= POLLIN;
    if (!toLineBuf.empty()) fds[0].events |= POLLOUT;
    if (peerOpen && toLineBuf.size() < (1u << 20)) fds[1].events |= POLLIN;
    if (!toPeerBuf.empty()) fds[1].events |= POLLOUT;
    poll(fds, 2, 20);
    // A hang-up or error is read as well: bytes still in the socket come out first, and only a
    // read of 0 or a lasting error marks the side as ended.
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      std::size_t room = sizeof buffer;
      // Shortens the read so the count lands exactly on the cut, which the equality test further
      // down relies on. With a cut at 5000 and 4096 passed, room is 904.
      if (cutToLineAfter != UINT64_MAX) room = static_cast<std::size_t>(std::min<std::uint64_t>(room, cutToLineAfter - toLine));
      const ssize_t n = room ? read(peerFd, buffer, room) : 0;
      if (n > 0) {
        damage(damageToLine, toLine, buffer, static_cast<std::size_t>(n));
        toLineBuf.append(buffer, static_cast<std::size_t>(n));
        toLine += static_cast<std::uint64_t>(n);
      } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        peerOpen = false;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      std::size_t room = sizeof buffer;
      if (cutToPeerAfter != UINT64_MAX) room = static_cast<std::size_t>(std::min<std::uint64_t>(room, cutToPeerAfter - toPeer));
      const ssize_t n = room ? read(lineFd, buffer, room) : 0;
      if (n > 0) {
        damage(damageToPeer, toPeer, buffer, static_cast<std::size_t>(n));
        toPeerBuf.append(buffer, static_cast<std::size_t>(n));
        toPeer += static_cast<std::uint64_t>(n);
      } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        lineOpen = false;
      }
    }
    if (!toLineBuf.empty()) {
      // MSG_NOSIGNAL turns a write to a closed socket into an error instead of a SIGPIPE that
      // would end the test. A partial send leaves the rest queued; a lasting error empties the
      // queue, so the end condition can still be met.
      const ssize_t n = send(lineFd, toLineBuf.data(), toLineBuf.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) toLineBuf.erase(0, static_cast<std::size_t>(n));
      else if (n < 0 && errno != EAGAIN && errno != EINTR) toLineBuf.clear();
    }
    if (!toPeerBuf.empty()) {
      const ssize_t n = send(peerFd, toPeerBuf.data(), toPeerBuf.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) toPeerBuf.erase(0, static_cast<std::size_t>(n));
      else if (n < 0 && errno != EAGAIN && errno != EINTR) toPeerBuf.clear();
    }
    // The counts are of bytes read, not delivered, so a cut can come with bytes still queued.
    // Those for the line get one more send; those for the program are dropped.
    const bool cut = toLine == cutToLineAfter || toPeer == cutToPeerAfter;
    // A cut drops the call at once, whatever is still on its way; the end
    // of the program ends the call once its last bytes are through.
    if (cut || (!peerOpen && toLineBuf.empty()) || (!lineOpen && toPeerBuf.empty())) {
      if (cut && !toLineBuf.empty()) send(lineFd, toLineBuf.data(), toLineBuf.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      // Only shut down here, so both ends see the connection end while the descriptors stay valid
      // until the destructor closes them.
      shutdown(lineFd, SHUT_RDWR);
      shutdown(peerFd, SHUT_RDWR);
      break;
    }
  }
  finished = true;
}

std::string SocatProcess::waitFor(const std::string& what, int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  std::string text;
  for (;;) {
    const std::size_t at = text.find(what);
    const std::size_t end = at == std::string::npos ? at : text.find('\n', at);
    if (end != std::string::npos) return text.substr(at + what.size(), end - at - what.size());
    pollfd p{messages, POLLIN, 0};
    if (msLeft(until) == 0 || poll(&p, 1, msLeft(until)) != 1) return {};
    char buffer[512];
    const ssize_t n = read(messages, buffer, sizeof buffer);
    if (n <= 0) return {};
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

void PeerTest::SetUp() {
  SpineTest::SetUp();
  platform::useRealClock();
  resetConfigValues();
  messageDelay = 0;
  sessionNotices.clear();
  std::filesystem::create_directories(home + "/DOWNLOAD");
  std::filesystem::create_directories(home + "/PEER");
  logFile = home + "/peer.log";
}

void PeerTest::TearDown() {
  // The program goes first, then the relay that serves it, and the port closes after both.
  peer.reset();
  relay.reset();
  socat.reset();
  closePort();
  if (listenFd >= 0) close(listenFd);
  listenFd = -1;
  SpineTest::TearDown();
}

// An xorshift generator whose top byte is used, so the same n and salt give the same bytes on each
// run. The length is part of the seed, so files of different sizes do not simply repeat each
// other's start.
std::string PeerTest::makeFile(const std::string& name, std::size_t n, std::uint32_t salt) {
  std::string bytes(n, '\0');
  std::uint32_t x = 2463534242u ^ static_cast<std::uint32_t>(n) ^ (salt * 2654435761u);
  for (auto& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  writeFile(name, bytes);
  return bytes;
}

// The listener is made once, on a port the system picks (sin_port is 0), and kept for later
// connections. Returns -1 on failure; otherwise the caller owns the socket.
int PeerTest::connectTcp() {
  if (listenFd < 0) {
    listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listenFd, 4) != 0) return -1;
  }
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
  closePort();
  platform::setLineConnection(1, "tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
  platform::reconnectLine(1);
  openPort(1);
  setLineParams(38400, 'N', 8, 1);
  const auto until = Clock::now() + std::chrono::seconds(10);
  int fd = -1;
  // Both ends of the connection are worked from this one thread, so it alternates between serving
  // the line and looking for the caller. A blocking accept would stop the line's side.
  while (fd < 0 && msLeft(until) > 0) {
    platform::waitForEvents(5);
    pollfd p{listenFd, POLLIN, 0};
    if (poll(&p, 1, 5) == 1) fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  }
  while (fd >= 0 && !carrierDetect() && msLeft(until) > 0) platform::waitForEvents(5);
  return fd;
}

bool PeerTest::startOnTcp(const std::vector<std::string>& argv, const std::string& cwd, void (*setUp)(Relay&)) {
  peer.reset();
  relay.reset();
  const int line = connectTcp();
  if (line < 0) return false;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  relay = std::make_unique<Relay>();
  relay->lineFd = line;
  relay->peerFd = pair[0];
  // Must come before relay->start(), because the thread reads these fields without a lock.
  if (setUp) setUp(*relay);
  peer = std::make_unique<PeerProgram>();
  const bool started = peer->start(argv, pair[1], cwd, logFile);
  // The child has its own copies. If this one stayed open, the relay would never read an end of
  // file when the program exits, and the call would not end.
  close(pair[1]);
  relay->start();
  return started;
}

bool PeerTest::startOnTelnet(const std::string& command, const std::string& cwd) {
  const std::string telnetd = telnetdPath();
  if (telnetd.empty()) return false;
  // Messages go to the log because anything on the program's output would mix with the transfer's
  // bytes.
  writeFile("peer.sh", "#!/bin/sh\ncd '" + cwd + "' || exit 1\nexec " + command + " 2>>'" + logFile + "'\n");
  std::filesystem::permissions(home + "/peer.sh", std::filesystem::perms::owner_all);
  socat = std::make_unique<SocatProcess>();
  if (!socat->start({"TCP-LISTEN:0,bind=127.0.0.1,reuseaddr", "EXEC:" + telnetd + " -h -E " + home + "/peer.sh,nofork"}))
    return false;
  const std::string where = socat->waitFor("listening on ", 10'000);
  // Only the port after the last colon is wanted. A timeout in waitFor gives an empty string,
  // which has no colon and fails here too.
  const std::size_t colon = where.rfind(':');
  if (colon == std::string::npos) return false;
  closePort();
  platform::setLineConnection(1, "telnet:127.0.0.1:" + where.substr(colon + 1));
  platform::reconnectLine(1);
  openPort(1);
  setLineParams(38400, 'N', 8, 1);
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (!carrierDetect() && msLeft(until) > 0) platform::waitForEvents(5);
  return carrierDetect();
}

bool PeerTest::startOnPty(const std::string& command, const std::string& cwd) {
  const std::string link = home + "/ttyPEER";
  socat = std::make_unique<SocatProcess>();
  if (!socat->start({"PTY,link=" + link + ",raw,echo=0",
                     "SYSTEM:cd '" + cwd + "' && exec " + command + " 2>>'" + logFile + "'"}))
    return false;
  if (socat->waitFor("PTY is ", 10'000).empty()) return false;
  // socat names the pty before its link is there.
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(link) && msLeft(until) > 0) poll(nullptr, 0, 2);
  closePort();
  platform::setLineConnection(1, "device:" + link);
  // No carrier is waited for on this line; the result is whether the port opened.
  platform::setLineThreeWire(1, true);
  openPort(1);
  setLineParams(38400, 'N', 8, 1);
  return portOpen;
}

int PeerTest::peerStatus(int ms) {
  int status = -1;
  if (peer) {
    status = peer->wait(ms);
  } else if (socat && socat->pid > 0) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      int s = 0;
      if (waitpid(socat->pid, &s, WNOHANG) == socat->pid) {
        socat->pid = -1;
        status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        break;
      }
      if (msLeft(until) == 0) break;
      platform::waitForEvents(10);
    }
  }
  // A timeout leaves -1, so it fails the test just as a bad exit status does. So does a call with
  // no program started.
  if (status != 0) ADD_FAILURE() << "the peer ended with " << status << ":\n" << peerLog();
  return status;
}

std::string PeerTest::peerLog() {
  std::ifstream in(logFile);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::int16_t PeerTest::run(int entry, const std::string& text, std::int16_t value) {
  OverlayArgs args;
  args.text = text;
  args.value = value;
  // Entries count from 1, so entry 1 is entries[0]. There is no range check.
  return telvorOverlayTable.entries[entry - 1](args);
}
