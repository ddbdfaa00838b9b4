/*
 * Reads one folder into a sorted list and turns sizes and change times into text for the screen.
 * listFolder() builds each entry from the disk, calling changeTimeText() for its date, and sorts
 * once at the end. Trouble with a single entry does not stop the listing: its size becomes 0 or
 * its date stays empty.
 */
#include "overlay/tools/file_listing.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace fs = std::filesystem;

namespace {
// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 can be in a plain char.
std::string folded(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

std::string changeTimeText(const fs::path& path) {
  std::error_code error;
  const fs::file_time_type when = fs::last_write_time(path, error);
  if (error) return {};
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(when));
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min);
  return text;
}

bool listFolder(const fs::path& folder, std::vector<FileListEntry>& entries) {
  entries.clear();
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return false;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) return false;
    FileListEntry e;
    e.name = it->path().filename().string();
    if (e.name.empty() || e.name.front() == '.') continue;
    std::error_code kind;
    // is_directory follows symbolic links, so a link to a folder is listed as a folder.
    e.folder = it->is_directory(kind);
    if (!e.folder) {
      const std::uintmax_t size = it->file_size(kind);
      // On failure file_size returns the largest uintmax_t, which would spoil any total, so 0 is
      // stored instead.
      e.size = kind ? 0 : size;
    }
    e.when = changeTimeText(it->path());
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(), [](const FileListEntry& a, const FileListEntry& b) {
    if (a.folder != b.folder) return a.folder;
    const std::string fa = folded(a.name), fb = folded(b.name);
    // Names equal but for case are ordered by their bytes, "README" before "Readme", so the order
    // does not depend on how the disk returns them.
    return fa != fb ? fa < fb : a.name < b.name;
  });
  return true;
}

std::string groupedNumber(std::uintmax_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits is left: 1234567 gets one at i = 1 (6
    // left) and at i = 4 (3 left). The test of i keeps 123 from becoming ",123".
    if (i && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}
