#pragma once
// The entries of a folder as the file tools list them: name, size, date
// and time of the last change, folders marked; sorted with the folders
// first, then by name in any letter case. Names starting with "." are
// hidden files, as DOS never showed them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct FileListEntry {
  std::string name;
  bool folder = false;
  std::uintmax_t size = 0;
  std::string when;  // "1994-07-03 09:07", local time
};

// False when the folder cannot be read.
bool listFolder(const std::filesystem::path& folder, std::vector<FileListEntry>& entries);
// "1,234,567"
std::string groupedNumber(std::uintmax_t n);
// The date and time of the last change of path, "" when it cannot be read.
std::string changeTimeText(const std::filesystem::path& path);
