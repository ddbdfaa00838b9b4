/*
 * Gives each test a directory of its own and puts the process-wide platform state back to a known
 * start. SetUp remembers the old current directory and fills in home, on which writeFile and
 * readFile build their paths, so a derived fixture has to call it first. TearDown goes back and
 * deletes the directory. The screen helpers read cells straight from the emulated text page.
 */
#include "tests/support/headless.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ground/session.h"
#include "platform/dos/clock.h"
#include "platform/dos/console.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"

void HeadlessTest::SetUp() {
  previousDir_ = std::filesystem::current_path().string();
  // Under TMPDIR when set: the fuzz targets put their many short-lived
  // directories on a RAM disk.
  std::string pattern = (std::filesystem::temp_directory_path() / "telvor-test-XXXXXX").string();
  // mkdtemp writes the final name into pattern itself; on failure the assertion leaves SetUp
  // before the current directory changes.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  home = pattern;
  std::filesystem::current_path(home);
  platform::useVirtualClock(1994, 7, 3, 9, 7, 3);
  platform::resetTextPage();
  platform::resetConsole();
  platform::resetKeyboard();
  platform::clearDiskFreeOverride();
  platform::setDosCommitHook(nullptr);
  resetSessionRecords();
  // The emulation's colours, which the toolkit tests set by hand; the
  // emulation's own reset is not linked here.
  termForeground = 7;
  termBackground = 0;
}

void HeadlessTest::TearDown() {
  platform::setDosCommitHook(nullptr);
  // Leaves the directory before it is removed; an error in the removal is ignored and does not
  // fail the test.
  std::filesystem::current_path(previousDir_);
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}

// Creates missing parent directories and replaces an existing file. The stream is a temporary, so
// the bytes are flushed and the file closed by the time this returns.
void HeadlessTest::writeFile(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = std::filesystem::path(home) / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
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

// A row takes 160 bytes, character then attribute for each cell: row 2, column 3 is at 160 + 4 =
// 164, its attribute at 165. The position is not range-checked here.
std::uint8_t charAt(int row, int column) { return platform::peekPage(static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2)); }
std::uint8_t attrAt(int row, int column) { return platform::peekPage(static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2 + 1)); }
