/*
 * Plays the remote caller: bytes from the socket go through a telnet decoder, which answers option
 * requests on the way and appends the plain text to data_. waitFor searches that text from
 * consumed_ and moves consumed_ past the match, so successive waits find their texts in order.
 * runPeer lends the same decoded stream to a child process and then sets where the next search
 * begins. There is no reader thread: input is taken in, and requests are answered, only while
 * waitFor, waitClosed or runPeer is running.
 */
#include "tests/telvor_e2e/telnet_caller.h"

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
#include <cerrno>
#include <chrono>

extern char** environ;

namespace {
constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr unsigned char kBinary = 0, kEcho = 1, kSga = 3;

using Clock = std::chrono::steady_clock;
// Clamped at 0, because a negative timeout would make poll wait without limit.
int msLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Writes the whole string within 30 seconds, carrying on after partial writes. When a non-blocking
// socket is full, write fails with EAGAIN and poll waits for room.
bool writeAll(int fd, const std::string& bytes) {
  std::size_t at = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (at < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n > 0) {
      at += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd p{fd, POLLOUT, 0};
    if (msLeft(deadline) == 0) return false;
    ::poll(&p, 1, msLeft(deadline));
  }
  return true;
}
}  // namespace

// Port 0 lets the kernel pick a free port. The socket is closed before the return, so that another
// one can bind the number.
std::uint16_t freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

TelnetCaller::~TelnetCaller() {
  if (fd_ >= 0) ::close(fd_);
}

bool TelnetCaller::connect(std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The socket still blocks here, so the result of connect is final. It turns non-blocking only
  // afterwards, and from then on EAGAIN means "nothing now", not a failure.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  ::fcntl(fd_, F_SETFL, O_NONBLOCK);
  return true;
}

void TelnetCaller::writeRaw(const std::string& bytes) {
  if (fd_ >= 0) writeAll(fd_, bytes);
}

// Command and option form one key in answered_: WILL ECHO is 251 * 256 + 1 = 64257 and DO ECHO is
// 64769, so each gets its own answer.
void TelnetCaller::answer(unsigned char command, unsigned char option) {
  // Each request is answered once, so that no negotiation goes round.
  if (!answered_.insert(command << 8 | option).second) return;
  unsigned char reply;
  // ECHO is one-sided: the server's WILL ECHO gets DO, but its DO ECHO gets WONT.
  if (command == kWill) reply = option == kBinary || option == kEcho || option == kSga ? kDo : kDont;
  else if (command == kDo) reply = option == kBinary || option == kSga ? kWill : kWont;
  else return;  // WONT and DONT need no answer
  writeRaw(std::string{static_cast<char>(kIac), static_cast<char>(reply), static_cast<char>(option)});
}

// The state and the pending command are members, so a telnet sequence split between two reads is
// still understood. For example 'a' 255 253 0 'b' adds "ab" to out, and the first DO BINARY is
// answered with 255 251 0.
void TelnetCaller::decode(const unsigned char* bytes, std::size_t count, std::string& out) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char b = bytes[i];
    switch (state_) {
      case State::data:
        if (b == kIac) state_ = State::iac;
        else out += static_cast<char>(b);
        break;
      case State::iac:
        if (b == kIac) {
          out += static_cast<char>(b);
          state_ = State::data;
        } else if (b >= kWill && b <= kDont) {
          command_ = b;
          state_ = State::option;
        } else if (b == kSb) {
          state_ = State::sb;
        } else {
          // Other commands are two bytes long and carry no option, so they are dropped here.
          state_ = State::data;
        }
        break;
      case State::option:
        answer(command_, b);
        state_ = State::data;
        break;
      case State::sb:
        if (b == kIac) state_ = State::sbIac;
        break;
      case State::sbIac:
        // The contents of a subnegotiation are discarded. Only 255 240 ends it; a doubled 255
        // inside it leads back to sb.
        state_ = b == kSe ? State::data : State::sb;
        break;
    }
  }
}

// Makes one poll and at most one read. True means only that the call is not known to have ended,
// even if nothing came.
bool TelnetCaller::readSome(int ms, std::string* passOn) {
  if (closed_) return false;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return true;
  unsigned char buffer[8192];
  const ssize_t n = ::read(fd_, buffer, sizeof buffer);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
    closed_ = true;
    return false;
  }
  if (n < 0) return true;
  std::string decoded;
  decode(buffer, static_cast<std::size_t>(n), decoded);
  data_ += decoded;
  if (passOn) *passOn += decoded;
  return true;
}

bool TelnetCaller::waitFor(const std::string& text, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // The search comes before any read, so text that arrived earlier is found at once. It starts
    // again from consumed_ each time, which also finds a text that came in two pieces.
    const std::size_t at = data_.find(text, consumed_);
    if (at != std::string::npos) {
      consumed_ = at + text.size();
      return true;
    }
    if (msLeft(deadline) == 0 || !readSome(std::min(msLeft(deadline), 100))) return false;
  }
}

void TelnetCaller::send(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c;
    // A data byte of 255 is doubled, or the far end would take it for the start of a command.
    if (static_cast<unsigned char>(c) == kIac) out += c;
  }
  writeRaw(out);
}

bool TelnetCaller::waitClosed(int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!closed_ && msLeft(deadline) > 0) readSome(std::min(msLeft(deadline), 100));
  return closed_;
}

// Gives the child one end of a socket pair as both input and output and carries bytes between the
// other end and the call. The result is also -1 when the child cannot be started or is ended by a
// signal.
int TelnetCaller::runPeer(const std::vector<std::string>& argv, const std::string& cwd, int ms) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pair[1]);
  // The parent's copy of the child's end is closed by now; while it stayed open, reading pair[0]
  // could never report the end of the child's output.
  if (spawned != 0) {
    ::close(pair[0]);
    return -1;
  }
  // The last read before this call may already have brought the first bytes of the transfer, so
  // they go to the child first.
  std::string toPeer = data_.substr(consumed_);
  // Where the far end's text after the transfer is looked for: the
  // program's bytes and that text may come in one read.
  const std::size_t resumeAt = data_.size();
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  bool peerOpen = true;
  while (peerOpen && msLeft(deadline) > 0) {
    if (!toPeer.empty()) {
      if (!writeAll(pair[0], toPeer)) break;
      toPeer.clear();
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {pair[0], POLLIN, 0}};
    ::poll(fds, closed_ ? 1 : 2, std::min(msLeft(deadline), 100));
    // The bytes are recorded in data_ as well as queued for the child, so received() also shows
    // the transfer.
    if (!closed_ && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) readSome(0, &toPeer);
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[8192];
      const ssize_t n = ::read(pair[0], buffer, sizeof buffer);
      if (n > 0) send(std::string(buffer, static_cast<std::size_t>(n)));
      else if (n == 0 || errno != EINTR) peerOpen = false;
    }
  }
  ::close(pair[0]);
  consumed_ = resumeAt;
  int status = 0;
  // A program that closed its output ends at once; one that does not is
  // killed, at the limit or a little after.
  const auto reapBy = peerOpen ? Clock::now() : Clock::now() + std::chrono::seconds(5);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= reapBy) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    ::poll(nullptr, 0, 20);
  }
  // An exit status counts only if the child's output was seen to end.
  return !peerOpen && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
