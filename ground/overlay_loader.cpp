/*
 * Loads the overlay library, checks its table and sends numbered calls through it. The table
 * pointer lies inside the library, so it is set only after every check has passed and dropped
 * before the library is closed. Each load or replacement first unloads what was there, and the
 * convenience callers all end in the one callOverlay that takes args.
 */
#include "ground/overlay_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace {
void* handle = nullptr;
const OverlayTable* table = nullptr;
}  // namespace

namespace {
int lastStatus = overlayStatus::ok;
int checkAndKeep(const std::string& path);
}  // namespace

int overlayLoadStatus() { return lastStatus; }

int loadOverlay(const std::string& path) {
  // Kept apart from the table: unloading or swapping the table later leaves this status as it was.
  lastStatus = checkAndKeep(path);
  return lastStatus;
}

namespace {
int checkAndKeep(const std::string& path) {
  // Comes before the checks, so a failed load leaves no overlay in use, not the earlier one.
  unloadOverlay();
  struct stat info {};
  // A directory or device at the path also counts as fileMissing.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return overlayStatus::fileMissing;
  void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return overlayStatus::notAnOverlay;
  const auto* found = static_cast<const OverlayTable*>(::dlsym(lib, TELVOR_OVERLAY_TABLE_SYMBOL));
  if (!found) {
    ::dlclose(lib);
    return overlayStatus::notAnOverlay;
  }
  if (found->version != kOverlayAbiVersion || found->entryCount != kOverlayEntryCount) {
    ::dlclose(lib);
    return overlayStatus::wrongVersion;
  }
  handle = lib;
  table = found;
  return overlayStatus::ok;
}
}  // namespace

std::string overlayPathBesideProgram() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "Telvor.OVR";
  // readlink writes no terminating zero, so the text is built from the returned length.
  std::string exe(buffer, static_cast<std::size_t>(n));
  const auto slash = exe.rfind('/');
  return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/Telvor.OVR";
}

void useOverlayTable(const OverlayTable* replacement) {
  unloadOverlay();
  // handle stays null here, so a later unload never closes a library for this table; the caller
  // keeps ownership.
  table = replacement;
}

void unloadOverlay() {
  table = nullptr;
  if (handle) ::dlclose(handle);
  handle = nullptr;
}

bool overlayLoaded() { return table != nullptr; }

OverlayEntry overlayEntryInUse(int n) {
  if (!table || n < 1 || n > kOverlayEntryCount) return nullptr;
  return table->entries[n - 1];
}

std::int16_t callOverlay(int n, OverlayArgs& args) {
  if (!table || n < 1 || n > kOverlayEntryCount) return 0;
  const OverlayEntry entry = table->entries[n - 1];
  // A null slot in the table gives 0, which a caller cannot tell from an entry that returned 0.
  return entry ? entry(args) : 0;
}

std::int16_t callOverlay(int n) {
  OverlayArgs args;
  return callOverlay(n, args);
}

std::int16_t callOverlay(int n, std::int16_t value) {
  OverlayArgs args;
  args.value = value;
  return callOverlay(n, args);
}

std::int16_t callOverlayText(int n, std::string_view text, std::int16_t value) {
  OverlayArgs args;
  args.value = value;
  args.text = text;
  return callOverlay(n, args);
}
