#include "platform/terminal/host_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define TELVOR_SANITIZER_DEATH_CALLBACK 1
#endif

#include "platform/dos/clock.h"
#include "platform/dos/exit_chain.h"
#include "platform/dos/wait.h"
#include "platform/pc/text_page.h"
#include "platform/terminal/host_bell.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/signals.h"

namespace platform {

namespace {

// About 60 frames a second: a fast stream from the line is shown as it
// stands at each frame instead of flooding the host terminal.
constexpr std::uint64_t kFrameMs = 16;

// Alternate screen (saving the cursor), no autowrap, cursor hidden until
// the first frame places it.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?7l\x1b[?25l";
// Default colours, the user's cursor shape, cursor shown, autowrap back,
// the normal screen with its cursor where it was. The Linux console takes no
// cursor shapes and gets the form without.
constexpr char kLeave[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";
constexpr char kLeaveNoShapes[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

constexpr int kInFd = STDIN_FILENO;
constexpr int kOutFd = STDOUT_FILENO;

struct HostState {
  bool open = false;
  int handedOver = 0;
  termios raw{};
  Renderer renderer;
  KeyDecoder decoder;
  int sourceId = -1;
  int columns = kPageColumns, rows = kPageRows;
  std::uint64_t nextFrameAt = 0;
  bool framePending = false;
  int bellsOwed = 0;
  std::uint16_t shownShape = 0;
  std::string out;
};
HostState host;

// Read by signal handlers: the mode to restore and whether to restore it.
termios savedMode{};
volatile std::sig_atomic_t restoreArmed = 0;
const char* leave = kLeave;
std::size_t leaveLength = sizeof kLeave - 1;

// While the picture is up, what goes to stderr (a run-time error report, a
// diagnostic) would land on the alternate screen, garble the picture and
// vanish with it. It is kept in memory instead and written out once the
// terminal is back to normal.
int realStderr = -1;
int stderrKeep = -1;
volatile std::sig_atomic_t stderrKept = 0;

void keepStderr() {
  if (stderrKeep < 0) {
    if (!isatty(STDERR_FILENO)) return;
    stderrKeep = memfd_create("telvor-stderr", MFD_CLOEXEC);
    realStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (stderrKeep < 0 || realStderr < 0) {
      if (stderrKeep >= 0) close(stderrKeep);
      if (realStderr >= 0) close(realStderr);
      stderrKeep = realStderr = -1;
      return;
    }
  }
  if (dup2(stderrKeep, STDERR_FILENO) >= 0) stderrKept = 1;
}

// Async-signal-safe: dup2, lseek, read, write, ftruncate.
void releaseStderr() {
  if (!stderrKept) return;
  stderrKept = 0;
  dup2(realStderr, STDERR_FILENO);
  lseek(stderrKeep, 0, SEEK_SET);
  char buffer[1024];
  ssize_t n;
  while ((n = read(stderrKeep, buffer, sizeof buffer)) > 0) {
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(STDERR_FILENO, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += w;
    }
  }
  // Emptied for the next time the picture is up; should that fail, the old
  // text is written again then, which loses nothing.
  if (ftruncate(stderrKeep, 0) != 0) return;
  lseek(stderrKeep, 0, SEEK_SET);
}

// The terminal's file description is shared with every program started in
// it, and one of them may have left it non-blocking: a full output buffer
// then means waiting for the terminal to take more, not cutting a frame off
// in the middle of a sequence. Only a terminal that takes nothing for a
// while counts as gone. False when not everything was written.
// Async-signal-safe: write(2) and poll(2).
bool writeAll(const char* data, std::size_t length) {
  constexpr int kStuckMs = 2000;
  while (length > 0) {
    const ssize_t n = write(kOutFd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd writable{kOutFd, POLLOUT, 0};
        if (poll(&writable, 1, kStuckMs) > 0 && !(writable.revents & (POLLERR | POLLHUP | POLLNVAL))) continue;
      }
      return false;  // the terminal is gone; nothing more can be shown
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// Async-signal-safe: what writeAll uses, tcsetattr(3) and what
// releaseStderr uses.
void emergencyRestore() {
  if (!restoreArmed) return;
  restoreArmed = 0;
  writeAll(leave, leaveLength);
  tcsetattr(kInFd, TCSANOW, &savedMode);
  releaseStderr();
}

void querySize() {
  winsize size{};
  if (ioctl(kOutFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    host.columns = size.ws_col;
    host.rows = size.ws_row;
  } else {
    host.columns = kPageColumns;
    host.rows = kPageRows;
  }
}

void enterRawMode() {
  tcsetattr(kInFd, TCSADRAIN, &host.raw);
  keepStderr();
  restoreArmed = 1;
  writeAll(kEnter, sizeof kEnter - 1);
  querySize();
  rendererInvalidate(host.renderer);
  host.nextFrameAt = 0;
}

void leaveRawMode() {
  restoreArmed = 0;
  writeAll(leave, leaveLength);
  tcsetattr(kInFd, TCSADRAIN, &savedMode);
  releaseStderr();
}

// The picture stays up: the user's mode, colours and cursor, and autowrap,
// as a program writing lines expects. Still on the alternate screen, so the
// emergency restore stays armed to leave it.
constexpr char kLeaveInPlace[] = "\x1b[0m\x1b[?25h\x1b[?7h";
void leaveRawModeInPlace() {
  writeAll(kLeaveInPlace, sizeof kLeaveInPlace - 1);
  tcsetattr(kInFd, TCSADRAIN, &savedMode);
  releaseStderr();
}

// Bells rung since the last frame sound as one: a stream full of BEL bytes
// (a binary file shown as text) would otherwise queue up beeps in the host
// terminal long after the stream has ended.
void collectBells() {
  if (takePendingBells() > 0) host.bellsOwed = 1;
}

bool frameWanted() {
  const Renderer& r = host.renderer;
  if (host.bellsOwed > 0) return true;
  if (host.columns < kPageColumns || host.rows < kPageRows)
    return !r.tooSmall || r.noticeColumns != host.columns || r.noticeRows != host.rows;
  return !r.shownValid || r.tooSmall || std::memcmp(r.shown, textPage, kPageBytes) != 0 ||
         r.shownCursorRow != cursorRow() || r.shownCursorColumn != cursorColumn() || host.shownShape != cursorShape();
}

void drawFrame() {
  host.out.clear();
  const FrameInput frame{textPage, cursorRow(), cursorColumn(), cursorShape(), host.bellsOwed};
  renderFrame(host.renderer, frame, host.columns, host.rows, host.out);
  host.bellsOwed = 0;
  host.shownShape = frame.cursorShape;
  host.framePending = false;
  // Cut off, the host shows something unknown: the next frame draws all.
  if (!writeAll(host.out.data(), host.out.size())) rendererInvalidate(host.renderer);
}

void onResize() {
  if (!host.open) return;
  querySize();
  rendererInvalidate(host.renderer);
  host.nextFrameAt = 0;
}

void onContinue() {
  // Stopped and continued (Ctrl-Z from outside, SIGSTOP): the terminal was
  // given back on the way out, so take it again.
  if (host.open && host.handedOver == 0) enterRawMode();
}

int collect(void*, pollfd* fds, int capacity, std::uint64_t* wakeAt) {
  if (!host.open || host.handedOver > 0 || capacity < 1) return 0;
  fds[0] = {kInFd, POLLIN, 0};
  const std::uint64_t keyDeadline = keyDecoderDeadline(host.decoder);
  if (keyDeadline < *wakeAt) *wakeAt = keyDeadline;
  if (host.framePending && host.nextFrameAt < *wakeAt) *wakeAt = host.nextFrameAt;
  return 1;
}

void dispatch(void*, const pollfd* fds, int count) {
  if (!host.open || host.handedOver > 0) return;
  // POLLNVAL too: input that is no longer open would otherwise be reported
  // at every wait and spin the program without ever ending it.
  if (count > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
    char buffer[4096];
    const ssize_t n = read(kInFd, buffer, sizeof buffer);
    if (n > 0) {
      const std::uint64_t now = monotonicMs();
      for (ssize_t i = 0; i < n; ++i) keyDecoderFeed(host.decoder, static_cast<std::uint8_t>(buffer[i]), now);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal went away (hang-up): end as SIGHUP would. It is let go
      // first, so an exit handler that waits does not come back here.
      closeHostTerminal();
      programExit(128 + SIGHUP);
    }
  }
  keyDecoderExpire(host.decoder, monotonicMs());
}

void closeFromExitChain() { closeHostTerminal(); }

}  // namespace

bool openHostTerminal(std::string* error) {
  if (host.open) return true;
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!isatty(kInFd) || !isatty(kOutFd)) return fail("Telvor needs a terminal: its input and output are not one");
  if (tcgetattr(kInFd, &savedMode) != 0)
    return fail(std::string("Telvor cannot read the terminal's mode: ") + std::strerror(errno));

  // Raw mode: every byte as typed, Ctrl-C, Ctrl-S and Ctrl-Q included (they
  // are keys the host on the line may want), no output processing.
  host.raw = savedMode;
  host.raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  host.raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  host.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  host.raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  host.raw.c_cflag |= CS8;
  host.raw.c_cc[VMIN] = 1;
  host.raw.c_cc[VTIME] = 0;

  setEmergencyRestore(emergencyRestore);
  setResizeAction(onResize);
  setContinueAction(onContinue);
  installTerminationHandlers();
  installCrashHandlers();

  const bool cursorShapes = cursorShapesFromEnvironment();
  rendererReset(host.renderer, colourDepthFromEnvironment(), cursorShapes);
  leave = cursorShapes ? kLeave : kLeaveNoShapes;
  leaveLength = cursorShapes ? sizeof kLeave - 1 : sizeof kLeaveNoShapes - 1;
  keyDecoderInit(host.decoder, pushToBiosKeyboard, nullptr);
  host.handedOver = 0;
  host.bellsOwed = 0;
  if (tcsetattr(kInFd, TCSADRAIN, &host.raw) != 0)
    return fail(std::string("Telvor cannot set the terminal's mode: ") + std::strerror(errno));
  host.open = true;
  enterRawMode();

  static bool chained = false;
  if (!chained) {
    registerExitHandler(closeFromExitChain);
    // Also when main returns or exit() is called without the exit chain.
    std::atexit(closeFromExitChain);
#ifdef TELVOR_SANITIZER_DEATH_CALLBACK
    // A sanitizer's report ends the program with _exit: give the terminal
    // back and show the report kept from stderr.
    __sanitizer_set_death_callback(emergencyRestore);
#endif
    chained = true;
  }
  host.sourceId = addWaitSource({nullptr, collect, dispatch});
  setBeforeWaitHook(renderIfDue);
  drawFrame();
  return true;
}

void closeHostTerminal() {
  if (!host.open) return;
  if (host.handedOver == 0) leaveRawMode();
  host.open = false;
  host.handedOver = 0;
  restoreArmed = 0;
  setBeforeWaitHook(nullptr);
  removeWaitSource(host.sourceId);
  host.sourceId = -1;
}

bool hostTerminalOpen() { return host.open; }

void handOverHostTerminal(bool keepPicture) {
  if (!host.open || host.handedOver > 0) {
    if (host.open) ++host.handedOver;
    return;
  }
  if (keepPicture) {
    collectBells();
    drawFrame();
    ++host.handedOver;
    leaveRawModeInPlace();
    return;
  }
  ++host.handedOver;
  leaveRawMode();
}

void takeBackHostTerminal() {
  if (!host.open || host.handedOver == 0 || --host.handedOver > 0) return;
  keyDecoderInit(host.decoder, pushToBiosKeyboard, nullptr);
  enterRawMode();
  drawFrame();
  host.nextFrameAt = monotonicMs() + kFrameMs;
}

void renderIfDue() {
  if (!host.open || host.handedOver > 0) return;
  collectBells();
  const std::uint64_t now = monotonicMs();
  if (now < host.nextFrameAt) {
    host.framePending = frameWanted();
    return;
  }
  if (!frameWanted()) {
    host.framePending = false;
    return;
  }
  drawFrame();
  host.nextFrameAt = now + kFrameMs;
}

void renderNow() {
  if (!host.open || host.handedOver > 0) return;
  collectBells();
  drawFrame();
  host.nextFrameAt = monotonicMs() + kFrameMs;
}

int hostTerminalOutput() { return host.open ? kOutFd : -1; }

int hostColumns() { return host.open ? host.columns : kPageColumns; }
int hostRows() { return host.open ? host.rows : kPageRows; }

}  // namespace platform
