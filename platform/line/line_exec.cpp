#include "platform/line/line_exec.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/line/process_session.h"
#include "platform/pc/uart_8250.h"

extern char** environ;

namespace platform {

namespace {
using namespace uart_bits;

constexpr std::size_t kExecOutputMax = 16 * 1024;

struct ExecLine {
  Line* line = nullptr;
  std::string command;
  int master = -1;
  pid_t child = -1;  // the session's leader, until its session is ended
  bool dtr = false;
  bool started = false;  // DTR started the program once; after that only reconnectLine does
  std::string out;
  std::size_t outPos = 0;
};

std::size_t pending(const ExecLine& e) { return e.out.size() - e.outPos; }

void updateInputs(ExecLine& e) {
  std::uint8_t in = pending(e) >= kExecOutputMax ? 0 : msrCts;
  if (e.master >= 0) in |= msrDsr | msrDcd;
  lineSetModemInputs(*e.line, in);
}

void endSession(ExecLine& e) {
  if (e.child > 0) endProcessSession(e.child);
  e.child = -1;
}

void hangUp(ExecLine& e) {
  if (e.master >= 0) close(e.master);
  e.master = -1;
  endSession(e);
  e.out.clear();
  e.outPos = 0;
  updateInputs(e);
}

// What every terminal gives the program it starts: lines edited by the pty
// (Backspace, which sends BS here, erases), echo, Enter's CR read as NL, NL
// written as CR NL, ^C, ^Z and ^S/^Q. A program that wants a bare line sets
// raw mode itself, as an editor or a file transfer does.
termios saneTermios() {
  termios t{};
  t.c_iflag = ICRNL | IXON | BRKINT;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = CS8 | CREAD | CLOCAL;
  t.c_lflag = ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE;
  t.c_cc[VINTR] = 0x03;
  t.c_cc[VQUIT] = 0x1C;
  t.c_cc[VERASE] = 0x08;
  t.c_cc[VKILL] = 0x15;
  t.c_cc[VEOF] = 0x04;
  t.c_cc[VSTART] = 0x11;
  t.c_cc[VSTOP] = 0x13;
  t.c_cc[VSUSP] = 0x1A;
  t.c_cc[VREPRINT] = 0x12;
  t.c_cc[VWERASE] = 0x17;
  t.c_cc[VLNEXT] = 0x16;
  t.c_cc[VDISCARD] = 0x0F;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

void start(ExecLine& e) {
  termios t{};
  if (lineExecRawTty(*e.line)) {
    cfmakeraw(&t);
    t.c_cflag |= CREAD | CLOCAL;
  } else {
    t = saneTermios();
  }
  cfsetispeed(&t, B115200);
  cfsetospeed(&t, B115200);
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = static_cast<unsigned short>(lineTerminalRows());
  // The child's environment and arguments are made before fork: the
  // program may run other threads (the speaker's), and between fork and
  // exec only async-signal-safe calls are allowed (POSIX), which setenv and
  // anything else that allocates are not.
  std::vector<std::string> env;
  for (char** v = environ; v && *v; ++v)
    if (std::strncmp(*v, "TERM=", 5) != 0) env.emplace_back(*v);
  env.emplace_back("TERM=");
  env.back().append(lineTerminalType());
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string sh = "sh", dashC = "-c";
  char* argv[] = {sh.data(), dashC.data(), e.command.data(), nullptr};
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, &t, &ws);
  if (pid < 0) {
    lineNotice(*e.line, std::string("cannot start a pty: ") + std::strerror(errno));
    return;
  }
  if (pid == 0) {
    execve("/bin/sh", argv, envp.data());
    _exit(127);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  e.master = master;
  e.child = pid;
  updateInputs(e);
}

bool transmit(void* c, std::uint8_t byte) {
  auto& e = *static_cast<ExecLine*>(c);
  if (e.master < 0) return true;
  if (pending(e) >= kExecOutputMax) return false;
  e.out.push_back(static_cast<char>(byte));
  return true;
}

// A hang-up leaves the line down: DTR rising again (the hang-up raises it
// for the next call) does not start the program again.
void modemControl(void* c, bool dtr, bool) {
  auto& e = *static_cast<ExecLine*>(c);
  if (dtr && !e.dtr && !e.started) {
    e.started = true;
    start(e);
  }
  if (!dtr && e.dtr) hangUp(e);
  e.dtr = dtr;
}

void service(void* c) {
  auto& e = *static_cast<ExecLine*>(c);
  if (e.master < 0) return;
  while (pending(e)) {
    const ssize_t n = write(e.master, e.out.data() + e.outPos, pending(e));
    if (n <= 0) break;
    e.outPos += static_cast<std::size_t>(n);
  }
  if (e.outPos == e.out.size()) {
    e.out.clear();
    e.outPos = 0;
  }
  std::uint8_t buffer[16 * 1024];
  const std::size_t room = std::min(lineReceiveRoom(*e.line), sizeof buffer);
  if (room) {
    const ssize_t n = read(e.master, buffer, room);
    if (n > 0) {
      lineReceive(*e.line, buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      // EIO: every holder of the pty's other side has closed it, and what
      // they wrote has been read.
      close(e.master);
      e.master = -1;
      endSession(e);
    }
  }
  // The program ended: the call is over, and so is what it left running.
  // The pty stays open until that is gone too, so that nothing they wrote
  // is lost; then it reads as ended (EIO).
  if (e.child > 0 && sessionLeaderEnded(e.child)) endSession(e);
  updateInputs(e);
}

int collect(void* c, pollfd* fds, int capacity, std::uint64_t*) {
  auto& e = *static_cast<ExecLine*>(c);
  if (e.master < 0 || capacity < 1) return 0;
  short events = 0;
  if (lineReceiveRoom(*e.line)) events |= POLLIN;
  if (pending(e)) events |= POLLOUT;
  if (!events) return 0;
  fds[0] = {e.master, events, 0};
  return 1;
}

void destroy(void* c) {
  auto* e = static_cast<ExecLine*>(c);
  hangUp(*e);
  delete e;
}

// The kernel tells the program's foreground process group (SIGWINCH).
void windowSizeChanged(void* c) {
  auto& e = *static_cast<ExecLine*>(c);
  if (e.master < 0) return;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = static_cast<unsigned short>(lineTerminalRows());
  ioctl(e.master, TIOCSWINSZ, &ws);
}

const LineBackendOps kExecOps = {transmit, modemControl, nullptr, nullptr, service, collect, destroy, false,
                                 windowSizeChanged};
}  // namespace

bool createExecBackend(Line& line, std::string_view command, LineBackend* backend) {
  if (command.empty()) {
    lineNotice(line, "exec: names no command");
    return false;
  }
  auto* e = new ExecLine;
  e->line = &line;
  e->command = std::string(command);
  updateInputs(*e);
  *backend = {&kExecOps, e};
  return true;
}

}  // namespace platform
