/*
 * Gives each transfer test a fresh terminal with a scripted far end, calls overlay entries
 * straight through their table, and supplies what is compared afterwards: files on disk, recorded
 * notices and predictable contents.
 */
#include "tests/transfer/transfer_test_support.h"

#include <filesystem>

#include "ground/overlay_abi.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "serial/driver.h"
#include "ui/frames.h"

void TransferTest::SetUp() {
  SpineTest::SetUp();
  resetConfigValues();
  messageDelay = 0;
  sessionNotices.clear();
  std::filesystem::create_directories(home + "/DOWNLOAD");
  attachScriptedPeer(peer);
}

void TransferTest::TearDown() {
  // The port is closed while the base fixture still stands, the reverse of the order in SetUp.
  closePort();
  SpineTest::TearDown();
}

std::int16_t TransferTest::run(int entry, const std::string& text, std::int16_t value) {
  OverlayArgs args;
  args.text = text;
  args.value = value;
  // Entries count from 1 and table slots from 0, so entry 1 is slot 0.
  return telvorOverlayTable.entries[entry - 1](args);
}

std::set<std::string> TransferTest::filesUnderHome() {
  std::set<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(home))
    if (!e.is_directory()) found.insert(std::filesystem::relative(e.path(), home).string());
  return found;
}

bool TransferTest::noticed(const std::string& text) {
  for (const std::string& n : sessionNotices)
    if (n.find(text) != std::string::npos) return true;
  return false;
}

std::string TransferTest::everyByte(std::size_t n, int salt) {
  std::string bytes(n, '\0');
  // 7 is odd, so 256 successive bytes hold each value once before the pattern repeats.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(salt)) & 0xFF);
  return bytes;
}
