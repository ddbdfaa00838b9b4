#include "platform/line/serial_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos/clock.h"
#include "platform/line/line_port.h"
#include "platform/line/lock_file.h"
#include "platform/pc/uart_8250.h"

namespace platform {

namespace {
using namespace uart_bits;

struct Device {
  Line* line = nullptr;
  std::string path;
  int fd = -1;
  DeviceLock lock;
  bool hasModemLines = true;
  std::string out;
  std::size_t outPos = 0;
  std::uint64_t nextLinePollMs = 0;
  bool failed = false;
};

constexpr std::size_t kDeviceOutputMax = 16 * 1024;

struct SpeedEntry {
  std::uint32_t rate;
  speed_t code;
};
constexpr SpeedEntry kSpeeds[] = {{50, B50},       {75, B75},       {110, B110},     {134, B134},
                                  {150, B150},     {200, B200},     {300, B300},     {600, B600},
                                  {1200, B1200},   {1800, B1800},   {2400, B2400},   {4800, B4800},
                                  {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600},
                                  {115200, B115200}};

std::size_t pending(const Device& d) { return d.out.size() - d.outPos; }

void readModemLines(Device& d) {
  std::uint8_t in = 0;
  int bits = 0;
  if (d.hasModemLines && ioctl(d.fd, TIOCMGET, &bits) != 0) d.hasModemLines = false;
  if (!d.hasModemLines) {
    in = msrCts | msrDsr | msrDcd;
  } else {
    if (bits & TIOCM_CTS) in |= msrCts;
    if (bits & TIOCM_DSR) in |= msrDsr;
    if (bits & TIOCM_RI) in |= msrRi;
    if (bits & TIOCM_CD) in |= msrDcd;
  }
  if (lineThreeWire(*d.line)) in |= msrCts | msrDcd;
  if (pending(d) >= kDeviceOutputMax) in &= static_cast<std::uint8_t>(~msrCts);
  lineSetModemInputs(*d.line, in);
  d.nextLinePollMs = monotonicMs() + kModemLinePollMs;
}

void fail(Device& d, const std::string& why) {
  if (!d.failed) lineNotice(*d.line, d.path + ": " + why);
  d.failed = true;
  lineSetModemInputs(*d.line, msrCts);  // no carrier; what is typed goes nowhere, nothing waits for it
}

bool transmit(void* c, std::uint8_t byte) {
  auto& d = *static_cast<Device*>(c);
  if (d.failed) return true;
  if (pending(d) >= kDeviceOutputMax) return false;
  d.out.push_back(static_cast<char>(byte));
  return true;
}

void modemControl(void* c, bool dtr, bool rts) {
  auto& d = *static_cast<Device*>(c);
  if (d.failed || !d.hasModemLines) return;
  int set = 0, clear = 0;
  (dtr ? set : clear) |= TIOCM_DTR;
  (rts ? set : clear) |= TIOCM_RTS;
  if (ioctl(d.fd, TIOCMBIS, &set) != 0 || ioctl(d.fd, TIOCMBIC, &clear) != 0) d.hasModemLines = false;
}

void setBreak(void* c, bool on) {
  auto& d = *static_cast<Device*>(c);
  if (d.failed) return;
  // TIOCSBRK holds the break for as long as LCR bit 6 is set; a device that
  // cannot hold one gets the standard timed break instead.
  if (ioctl(d.fd, on ? TIOCSBRK : TIOCCBRK) != 0 && on) tcsendbreak(d.fd, 0);
}

void configure(void* c, std::uint16_t divisor, std::uint8_t lcr) {
  auto& d = *static_cast<Device*>(c);
  if (d.failed) return;
  termios t{};
  if (tcgetattr(d.fd, &t) != 0) return;
  applyLineSettings(t, divisor, lcr);
  tcsetattr(d.fd, TCSANOW, &t);
}

void writeOutput(Device& d) {
  while (pending(d)) {
    const ssize_t n = write(d.fd, d.out.data() + d.outPos, pending(d));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) fail(d, std::strerror(errno));
      break;
    }
    d.outPos += static_cast<std::size_t>(n);
  }
  if (d.outPos == d.out.size()) {
    d.out.clear();
    d.outPos = 0;
  }
}

void service(void* c) {
  auto& d = *static_cast<Device*>(c);
  if (d.failed) return;
  writeOutput(d);
  std::uint8_t buffer[16 * 1024];
  const std::size_t room = std::min(lineReceiveRoom(*d.line), sizeof buffer);
  if (!d.failed && room) {
    const ssize_t n = read(d.fd, buffer, room);
    if (n > 0) {
      lineReceive(*d.line, buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || (n < 0 && errno == EIO)) {
      // With VMIN 1 a read finds "nothing yet" as EAGAIN; 0 and EIO mean a
      // hang-up: a pty whose other side closed, an adapter unplugged.
      fail(d, "the device hung up");
      return;
    }
  }
  if (monotonicMs() >= d.nextLinePollMs || pending(d) >= kDeviceOutputMax) readModemLines(d);
}

int collect(void* c, pollfd* fds, int capacity, std::uint64_t* wakeAt) {
  auto& d = *static_cast<Device*>(c);
  if (d.failed || capacity < 1) return 0;
  short events = 0;
  if (lineReceiveRoom(*d.line)) events |= POLLIN;
  if (pending(d)) events |= POLLOUT;
  // Modem lines give no descriptor event, so they are read back on a timer
  // (TIOCMIWAIT would block); a pty has none and needs no timer.
  if (d.hasModemLines && !lineThreeWire(*d.line)) *wakeAt = std::min(*wakeAt, d.nextLinePollMs);
  if (!events) return 0;
  fds[0] = {d.fd, events, 0};
  return 1;
}

void destroy(void* c) {
  auto* d = static_cast<Device*>(c);
  if (d->fd >= 0) close(d->fd);
  delete d;  // the lock goes with it
}

// What the line still holds for the device goes out before another
// program writes to it, so that nothing arrives out of order; a device that
// takes nothing for a second is handed over as it is.
int handOverDescriptor(void* c) {
  auto& d = *static_cast<Device*>(c);
  if (d.failed) return -1;
  const std::uint64_t giveUpAt = hostMonotonicMs() + 1000;
  while (pending(d) && !d.failed && hostMonotonicMs() < giveUpAt) {
    writeOutput(d);
    if (!pending(d)) break;
    pollfd p{d.fd, POLLOUT, 0};
    poll(&p, 1, 50);
  }
  return d.failed ? -1 : d.fd;
}

const LineBackendOps kDeviceOps = {transmit, modemControl, setBreak, configure, service, collect, destroy, false,
                                   nullptr, nullptr, handOverDescriptor};
}  // namespace

void applyLineSettings(termios& t, std::uint16_t divisor, std::uint8_t lcr) {
  const std::uint32_t rate = 115200u / (divisor ? divisor : 65536u);
  cfsetispeed(&t, termiosSpeed(rate));
  cfsetospeed(&t, termiosSpeed(rate));
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
  static constexpr tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= kSizes[lcr & 3];
  if (lcr & 0x04) t.c_cflag |= CSTOPB;
  if (lcr & 0x08) {  // LCR bit 3 parity enable, bit 4 even, bit 5 stick
    t.c_cflag |= PARENB;
    if (!(lcr & 0x10)) t.c_cflag |= PARODD;  // odd; with stick: mark
    if (lcr & 0x20) t.c_cflag |= CMSPAR;     // stick parity: mark or space
  }
}

unsigned termiosSpeed(std::uint32_t bitRate) {
  const SpeedEntry* best = &kSpeeds[0];
  for (const auto& s : kSpeeds) {
    const auto diff = [&](const SpeedEntry& e) { return e.rate > bitRate ? e.rate - bitRate : bitRate - e.rate; };
    if (diff(s) < diff(*best)) best = &s;
  }
  return best->code;
}

bool createDeviceBackend(Line& line, std::string_view path, LineBackend* backend) {
  auto* d = new Device;
  d->line = &line;
  d->path = std::string(path);
  long owner = 0;
  const LockResult locked = lockDevice(d->lock, lockDirectory(), path, &owner);
  if (locked == LockResult::heldByOther) {
    lineNotice(line, d->path + " is in use by process " + std::to_string(owner));
    delete d;
    return false;
  }
  // O_NONBLOCK so that open does not wait for DCD; CLOCAL below keeps reads
  // from depending on it, since DCD is read back as a modem line.
  d->fd = open(d->path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (d->fd < 0 || !isatty(d->fd)) {
    lineNotice(line, "cannot open " + d->path + ": " + (d->fd < 0 ? std::strerror(errno) : "not a serial device"));
    if (d->fd >= 0) close(d->fd);
    delete d;
    return false;
  }
  if (locked == LockResult::unavailable) lineNotice(line, "no lock file for " + d->path + " (" + lockDirectory() + " not writable)");
  termios t{};
  tcgetattr(d->fd, &t);
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD | HUPCL;
  t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);  // the driver honours CTS itself
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 1;  // with O_NONBLOCK: EAGAIN when nothing waits, 0 only at a hang-up
  t.c_cc[VTIME] = 0;
  tcsetattr(d->fd, TCSANOW, &t);
  readModemLines(*d);
  *backend = {&kDeviceOps, d};
  return true;
}

}  // namespace platform
