#include "tests/support/headless.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/session.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "platform/text_page.h"

void HeadlessTest::SetUp() {
  previousDir_ = std::filesystem::current_path().string();
  // Under TMPDIR when set: the fuzz targets put their many short-lived
  // directories on a RAM disk.
  std::string pattern = (std::filesystem::temp_directory_path() / "telvor-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  home = pattern;
  std::filesystem::current_path(home);
  platform::useVirtualClock(1994, 7, 3, 9, 7, 3);
  platform::resetTextPage();
  platform::resetConsole();
  platform::resetKeyboard();
  platform::clearDiskFreeOverride();
  resetSessionRecords();
}

void HeadlessTest::TearDown() {
  std::filesystem::current_path(previousDir_);
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}

void HeadlessTest::writeFile(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = std::filesystem::path(home) / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string HeadlessTest::readFile(const std::string& name) {
  std::ifstream in(std::filesystem::path(home) / name, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string rowText(int row) {
  std::string text;
  for (int c = 1; c <= 80; ++c) text.push_back(static_cast<char>(charAt(row, c)));
  return text;
}

std::uint8_t charAt(int row, int column) { return platform::peekPage(static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2)); }
std::uint8_t attrAt(int row, int column) { return platform::peekPage(static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2 + 1)); }
