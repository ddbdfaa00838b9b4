/*
 * Puts the program's shared state into a known condition before each dialer test and gives tests
 * ways to drive and observe it. Keys are queued at future times on the virtual clock, and a wait
 * source copies the screen into a shared set of rows whenever it is dispatched. Tests then search
 * those rows or the session notices. Watching has to start before the action whose output is
 * wanted.
 */
#include "tests/overlay/dialer_support.h"

#include <algorithm>
#include <filesystem>

#include "core/line_notices.h"
#include "ground/dir_entry.h"
#include "ground/dir_file.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "overlay/config/config.h"
#include "overlay/directory/directory_state.h"
#include "overlay/entries.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/line/line_port.h"
#include "platform/line/line_socket.h"
#include "serial/driver.h"
#include "tests/serial/loopback_host.h"

namespace {
// Being a set, it keeps each distinct row once, in sorted order, so it can't tell when or how
// often a row appeared.
std::set<std::string> seen;

void noteScreen(void*, const pollfd*, int) {
  for (int row = 1; row <= 25; ++row) seen.insert(rowText(row));
}
// Returning 0 adds no descriptors to the wait; the source exists only for its dispatch callback.
int collectNothing(void*, pollfd*, int, std::uint64_t*) { return 0; }
}  // namespace

void DialerTest::SetUp() {
  SpineTest::SetUp();
  useOverlayTable(&telvorOverlayTable);
  resetConfiguration();
  resetDialDirectory();
  resetLineNotices();
  watchLineNotices();
  sessionNotices.clear();
  seen.clear();
  platform::setNameLookupGate(loopbackNamesOnly);
  std::filesystem::create_directories(home + "/PHONE");
}

void DialerTest::TearDown() {
  // The index stays -1 unless a test called watchScreen, so there may be nothing to remove.
  if (watcher_ >= 0) platform::removeWaitSource(watcher_);
  platform::setLineNoticeHandler(nullptr);
  platform::setNameLookupGate(nullptr);
  resetDialDirectory();
  SpineTest::TearDown();
}

void DialerTest::openModem() {
  platform::setLineConnection(1, "modem");
  openPort(1);
  setLineParams(38400, 'N', 8, 1);
}

void DialerTest::writeDirectory(const std::vector<DirRecord85>& entries) {
  DirectoryFile dir;
  dir.entries = entries;
  ASSERT_EQ(saveDirectoryFile(kDirectoryFile, dir), 0);
}

std::vector<DirRecord85> DialerTest::readDirectory() {
  DirectoryFile dir;
  loadDirectoryFile(kDirectoryFile, dir);
  return dir.entries;
}

void DialerTest::keyAt(std::uint16_t key) {
  // Taking the later of the last key's time and the clock keeps keys in order and in the future:
  // at 1000 with nothing queued, two keys land at 1010 and 1020.
  nextKeyAt_ = std::max(nextKeyAt_, platform::monotonicMs()) + 10;
  platform::keyboardPushAt(nextKeyAt_, key);
}

void DialerTest::type(std::string_view text) {
  // The cast keeps characters above 127 from being sign-extended into a different 16-bit key.
  for (char c : text) keyAt(static_cast<std::uint8_t>(c));
}

void DialerTest::press(std::uint8_t scanCode) { keyAt(platform::biosKey(scanCode, 0)); }

void DialerTest::watchScreen() {
  platform::WaitSource source;
  source.collect = collectNothing;
  source.dispatch = noteScreen;
  watcher_ = platform::addWaitSource(source);
}

bool DialerTest::screenShowed(const std::string& text) const {
  // The text has to lie within a single row; one that wraps across two is not found.
  for (const std::string& row : seen)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

std::string DialerTest::rowsSeen() const {
  std::string all;
  for (const std::string& row : seen) all.append(row).push_back('\n');
  return all;
}

std::string DialerTest::history() const {
  std::string all;
  for (const std::string& notice : sessionNotices) all.append(notice).push_back('\n');
  return all;
}

DirRecord85 entryFor(const std::string& name, const std::string& address) {
  DirRecord85 entry = newDirEntry();
  setFieldText(entry, *dirTextFieldAt(0), name);
  setEntryAddress(entry, address);
  return entry;
}
