#pragma once
// HDB UUCP lock files: DIR/LCK..NAME holding the owner's PID as ten ASCII
// digits and a newline. A lock whose process no longer exists is stale and
// is removed. The lock is held for the life of the object.
#include <string>
#include <string_view>

namespace platform {

// The lock name for a device path: "/dev/ttyS0" gives "LCK..ttyS0";
// deeper paths ("/dev/pts/3") join their parts with "_".
std::string lockFileName(std::string_view devicePath);

struct DeviceLock {
  std::string path;  // empty while not held
  DeviceLock() = default;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock() { release(); }
  void release();
};

enum class LockResult { locked, heldByOther, unavailable };

// Takes the lock in dir; on heldByOther *owner is the live owner's PID.
// unavailable: the directory cannot hold a lock (missing or not writable).
LockResult lockDevice(DeviceLock& lock, std::string_view dir, std::string_view devicePath, long* owner);

}  // namespace platform
