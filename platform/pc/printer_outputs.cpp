#include "platform/pc/printer_outputs.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/dos/clock.h"
#include "platform/dos/wait.h"

extern char** environ;

namespace platform {

namespace {

using namespace printer_bits;

constexpr std::uint8_t kReady = selected | notBusy;

void closeDescriptor(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// --- Waiting for a busy printer ------------------------------------------------
// The wait goes through the program's one wait, so the line and the
// keyboard are serviced meanwhile, as interrupts would be under the BIOS.

struct WritableWatch {
  int fd;
  bool ready;
};

int collectWritable(void* context, pollfd* fds, int capacity, std::uint64_t*) {
  if (capacity < 1) return 0;
  fds[0] = {static_cast<WritableWatch*>(context)->fd, POLLOUT, 0};
  return 1;
}

void dispatchWritable(void* context, const pollfd* fds, int count) {
  if (count > 0 && fds[0].revents != 0) static_cast<WritableWatch*>(context)->ready = true;
}

enum class Written { done, timedOut, failed };

// One byte to a non-blocking descriptor; a socket is written without
// SIGPIPE, so a reader that has gone is an error here, not the end of the
// program.
Written writeByte(int fd, std::uint8_t byte, bool socket) {
  const std::uint64_t deadline = monotonicMs() + kPrinterBusyTimeOutMs;
  for (;;) {
    const ssize_t n = socket ? ::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) : ::write(fd, &byte, 1);
    if (n == 1) return Written::done;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Written::failed;
    const std::uint64_t now = monotonicMs();
    if (now >= deadline) return Written::timedOut;
    WritableWatch watch{fd, false};
    const int id = addWaitSource({&watch, collectWritable, dispatchWritable});
    waitForEvents(static_cast<int>(deadline - now));
    removeWaitSource(id);
  }
}

// --- file: ----------------------------------------------------------------------

struct FilePrinter {
  std::string path;
  int fd = -1;
};

// The file the job writes is still the one its name gives, and may be
// written: one deleted, replaced or made read-only meanwhile has gone away
// as a printer does that is switched off.
bool stillThere(const FilePrinter& f) {
  struct stat held{}, named{};
  return fstat(f.fd, &held) == 0 && ::stat(f.path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino && access(f.path.c_str(), W_OK) == 0;
}

std::uint8_t fileStatus(void* context) {
  auto& f = *static_cast<FilePrinter*>(context);
  if (f.fd >= 0) {
    if (stillThere(f)) return kReady;
    closeDescriptor(f.fd);
    return ioError;
  }
  // Non-blocking, so that a FIFO of that name cannot hold the open; only a
  // regular file is kept.
  f.fd = ::open(f.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (f.fd < 0) return ioError;
  struct stat st{};
  if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    closeDescriptor(f.fd);
    return ioError;
  }
  return kReady;
}

std::uint8_t filePrint(void* context, std::uint8_t byte) {
  auto& f = *static_cast<FilePrinter*>(context);
  if (f.fd < 0 && !(fileStatus(context) & selected)) return ioError;
  if (writeByte(f.fd, byte, false) == Written::done) return kReady;
  closeDescriptor(f.fd);
  return ioError;
}

bool fileEndJob(void* context) {
  closeDescriptor(static_cast<FilePrinter*>(context)->fd);
  return true;
}

void fileDestroy(void* context) {
  fileEndJob(context);
  delete static_cast<FilePrinter*>(context);
}

const PrinterOps fileOps = {fileStatus, filePrint, fileEndJob, fileDestroy};

// --- device: --------------------------------------------------------------------

struct DevicePrinter {
  std::string path;
  int fd = -1;
};

std::uint8_t deviceStatus(void* context) {
  auto& d = *static_cast<DevicePrinter*>(context);
  if (d.fd < 0) {
    d.fd = ::open(d.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (d.fd < 0) return ioError;
    struct stat st{};
    if (fstat(d.fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
      closeDescriptor(d.fd);
      return ioError;
    }
  }
  int lines = 0;
  if (ioctl(d.fd, LPGETSTATUS, &lines) == 0) return printerStatusFromPort(static_cast<std::uint8_t>(lines));
  // A device with no status to give is ready while it takes bytes; one
  // that was unplugged answers ENODEV or EIO.
  if (errno == ENOTTY || errno == EINVAL) return kReady;
  closeDescriptor(d.fd);
  return ioError;
}

std::uint8_t devicePrint(void* context, std::uint8_t byte) {
  auto& d = *static_cast<DevicePrinter*>(context);
  if (d.fd < 0 && !(deviceStatus(context) & selected)) return ioError;
  switch (writeByte(d.fd, byte, false)) {
    case Written::done:
      return deviceStatus(context);
    case Written::timedOut:
      return timeOut;
    case Written::failed:
      break;
  }
  closeDescriptor(d.fd);
  return ioError;
}

bool deviceEndJob(void* context) {
  closeDescriptor(static_cast<DevicePrinter*>(context)->fd);
  return true;
}

void deviceDestroy(void* context) {
  deviceEndJob(context);
  delete static_cast<DevicePrinter*>(context);
}

const PrinterOps deviceOps = {deviceStatus, devicePrint, deviceEndJob, deviceDestroy};

// --- lp: ------------------------------------------------------------------------
// lp reads the job from its standard input, a socket here (written without
// SIGPIPE), and hands it to the queue when the input ends. Its output would
// land on the terminal's screen: it goes to /dev/null. It runs in a process
// group of its own, so that keys meant for the terminal never signal it.

// How long the end of a job waits for lp's answer. It is measured on the
// host's clock: lp runs in real time, and the virtual clock of the tests
// would move past any wait at once.
constexpr int kQueueAnswerMs = 5000;
constexpr int kLookIntervalMs = 10;

struct QueuePrinter {
  std::string queue;
  pid_t pid = -1;
  int input = -1;
};

// lp processes whose answer came too late for their job's end: reaped when
// they are done, so that none stays a zombie.
std::vector<pid_t> lateQueueJobs;

void reapLateJobs() {
  std::erase_if(lateQueueJobs, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

bool startQueueJob(QueuePrinter& q) {
  reapLateJobs();
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, pair[1], 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files, 1, 2);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGTSTP}) sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  // The queue's name is one argument, never parsed by a shell.
  std::string program = "lp", option = "-d";
  char* argv[] = {program.data(), option.data(), q.queue.data(), nullptr};
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, "lp", &files, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  ::close(pair[1]);
  if (error != 0) {
    ::close(pair[0]);
    return false;
  }
  q.pid = pid;
  q.input = pair[0];
  return true;
}

// Whether lp is still there to take bytes; one that has ended is reaped.
bool queueRunning(QueuePrinter& q) {
  if (q.pid < 0) return false;
  const pid_t done = waitpid(q.pid, nullptr, WNOHANG);
  if (done == 0) return true;
  q.pid = -1;
  closeDescriptor(q.input);
  return false;
}

// Ends lp's input and waits a while for it to hand the job in: true when
// it did, or is still at it when the wait ends.
bool finishQueueJob(QueuePrinter& q) {
  closeDescriptor(q.input);
  if (q.pid < 0) return true;
  const std::uint64_t deadline = hostMonotonicMs() + kQueueAnswerMs;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(q.pid, &status, WNOHANG);
    if (done == q.pid || (done < 0 && errno != EINTR)) break;
    if (hostMonotonicMs() >= deadline) {
      lateQueueJobs.push_back(q.pid);
      q.pid = -1;
      return true;
    }
    sleepHostMs(kLookIntervalMs);
  }
  q.pid = -1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::uint8_t queueStatus(void* context) {
  auto& q = *static_cast<QueuePrinter*>(context);
  if (q.pid < 0) return startQueueJob(q) ? kReady : ioError;
  return queueRunning(q) ? kReady : ioError;
}

std::uint8_t queuePrint(void* context, std::uint8_t byte) {
  auto& q = *static_cast<QueuePrinter*>(context);
  if (q.pid < 0 && !(queueStatus(context) & selected)) return ioError;
  switch (writeByte(q.input, byte, true)) {
    case Written::done:
      return kReady;
    case Written::timedOut:
      return timeOut;
    case Written::failed:
      break;
  }
  // lp has gone: its input is closed, and it is reaped once it is done.
  finishQueueJob(q);
  return ioError;
}

bool queueEndJob(void* context) { return finishQueueJob(*static_cast<QueuePrinter*>(context)); }

// The job is handed in without waiting for lp's answer.
void queueDestroy(void* context) {
  auto* q = static_cast<QueuePrinter*>(context);
  closeDescriptor(q->input);
  if (q->pid > 0 && waitpid(q->pid, nullptr, WNOHANG) == 0) lateQueueJobs.push_back(q->pid);
  delete q;
}

const PrinterOps queueOps = {queueStatus, queuePrint, queueEndJob, queueDestroy};

}  // namespace

PrinterOutput makeFilePrinter(std::string path) { return {&fileOps, new FilePrinter{std::move(path)}}; }
PrinterOutput makeDevicePrinter(std::string path) { return {&deviceOps, new DevicePrinter{std::move(path)}}; }
PrinterOutput makeQueuePrinter(std::string queue) { return {&queueOps, new QueuePrinter{std::move(queue)}}; }

}  // namespace platform
