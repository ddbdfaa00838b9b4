// The one folder of host mode's files (host_files). A caller never gives a
// path: a name is taken only when it is one of the folder's own files,
// listed by the directory search, so nothing outside the folder can be
// named, whatever the caller types.
#include <algorithm>
#include <string>
#include <vector>

#include "overlay/config/config_values.h"
#include "overlay/host/host_mode.h"
#include "platform/dos/dos_files.h"

namespace {
// Checks host file and folder names by an allowed character set and turns a caller's name into one
// of the folder's real entries. The names come from a fresh directory search filtered by the same
// check a typed name gets, and the lookup then compares without regard to ASCII case. Callers take
// the list first, look up in it, and build the path from the name found.
bool plainCharacter(char c) {
  const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return alnum || std::string_view("._-!#$%&'()@^{}~+").find(c) != std::string_view::npos;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string folder() {
  std::string text(hostFilesFolder.view());
  while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
  return text;
}
}  // namespace

bool hostFileNameValid(std::string_view name) {
  // Refusing a leading dot also shuts out "." and "..", which the character set alone would let
  // through.
  if (name.empty() || name.size() > 40 || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), plainCharacter);
}

bool hostFolderValid(std::string_view text) {
  while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.remove_suffix(1);
  // Trailing separators are gone by now, so "FILES\" passes as "FILES", while "\" alone ends up
  // empty and fails.
  if (text.empty()) return false;
  for (;;) {
    const std::size_t end = text.find_first_of("\\/");
    const std::string_view part = text.substr(0, end);
    // An empty part means a leading or doubled separator: "\FILES" splits into "" and "FILES" and
    // fails at once. A drive such as "C:" fails on its colon.
    if (part.empty() || part == "." || part == ".." || !std::all_of(part.begin(), part.end(), plainCharacter))
      return false;
    if (end == std::string_view::npos) return true;
    text.remove_prefix(end + 1);
  }
}

std::vector<HostFile> hostFileList() {
  std::vector<HostFile> files;
  for (const platform::DosSearchEntry& entry : platform::dosFindFiles(folder() + "\\*.*", 0)) {
    if (!(entry.attributes & platform::dosAttr::archive) || !hostFileNameValid(entry.name)) continue;
    files.push_back({entry.name, entry.size});
  }
  std::sort(files.begin(), files.end(), [](const HostFile& a, const HostFile& b) {
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [](char x, char y) { return lower(x) < lower(y); });
  });
  return files;
}

// The result points into `files`, so it holds only while that vector lives unchanged.
const HostFile* findHostFile(const std::vector<HostFile>& files, std::string_view name) {
  for (const HostFile& file : files)
    if (sameName(file.name, name)) return &file;
  return nullptr;
}

// Joins without checking: the name must have passed the checks above.
std::string hostFilePath(std::string_view name) {
  std::string path = folder();
  path.append("\\").append(name);
  return path;
}
