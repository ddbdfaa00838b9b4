/*
 * Works out the DOS path a received file gets and what happens when that path is taken.
 * receiveFolder settles the folder, plainReceivedName reduces the sent name, and inFolder joins
 * the two into the path that nameTaken looks up. When the old file is to be kept, freeNumberedName
 * tries numbered names through inFolder and nameTaken. Nothing here creates a file or folder, so
 * an answer holds only until the disk changes.
 */
#include "overlay/transfer/received_names.h"

#include <vector>

#include "overlay/config/config_values.h"
#include "platform/dos/dos_files.h"
#include "xfer/builtin_protocols.h"

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The parts are views into path, which must outlive them. Runs of separators leave no empty parts:
// "\A\\B\" gives A and B.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A colon in second place is enough, so "C:FILES" counts too, though DOS takes it from that
// drive's current directory.
bool isAbsolute(std::string_view dosName) {
  if (!dosName.empty() && isSeparator(dosName[0])) return true;
  return dosName.size() >= 2 && dosName[1] == ':';
}

// Whether the current directory is the folder a relative DOS name names
// from the directory above: "DOWNLOAD" while in .../DOWNLOAD.
bool currentDirectoryIs(std::string_view relative) {
  const std::vector<std::string_view> wanted = components(relative);
  // Held in a named string because the parts in have point into it.
  const std::string cwd = platform::dosCurrentDir();
  const std::vector<std::string_view> have = components(cwd);
  if (wanted.empty() || wanted.size() > have.size()) return false;
  for (const std::string_view part : wanted)
    if (part == "." || part == "..") return false;
  // Compares the last parts only: for "DOWNLOAD" in C:\BBS\DOWNLOAD, wanted[0] meets have[3 - 1 +
  // 0], the third part.
  for (std::size_t i = 0; i < wanted.size(); ++i)
    if (!sameIgnoringCase(wanted[i], have[have.size() - wanted.size() + i])) return false;
  return true;
}

// Characters no file name here may hold: the separators and DOS's
// wildcards and redirections, which a later command line would act on.
bool unsafeInName(unsigned char c) {
  // The parameter is unsigned so that bytes from 0x80 up pass; as negative chars they would fall
  // below 0x20 and be replaced.
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|': return true;
    default: return false;
  }
}

}  // namespace

std::string plainReceivedName(std::string_view sent) {
  // Only what follows the last separator, or a drive's colon.
  std::size_t start = 0;
  for (std::size_t i = 0; i < sent.size(); ++i)
    if (isSeparator(sent[i]) || sent[i] == ':') start = i + 1;
  std::string name;
  // Each bad character becomes one underscore, so "C:\UP\A*B.ZIP" ends as "A_B.ZIP".
  for (const char c : sent.substr(start)) name.push_back(unsafeInName(static_cast<unsigned char>(c)) ? '_' : c);
  // No leading dots (hidden files, "..") or spaces, no trailing dots or
  // spaces (which DOS drops, so two names would be one).
  std::size_t first = 0;
  while (first < name.size() && (name[first] == '.' || name[first] == ' ')) ++first;
  name.erase(0, first);
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.size() > kMaxReceivedName) {
    // Cut the base, keep a short extension: "very...long.zip" stays a zip.
    const std::size_t dot = name.rfind('.');
    // The extension counts its dot, so at most seven characters may follow it. A 70-character name
    // ending in ".zip" keeps its first 60 characters and those 4, 64 in all.
    const std::size_t extension = dot != std::string::npos && name.size() - dot <= 8 ? name.size() - dot : 0;
    name = name.substr(0, kMaxReceivedName - extension) + name.substr(name.size() - extension);
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  }
  // A name of dots and spaces alone, or one that ended in a separator, has nothing left by now.
  return name.empty() ? std::string(kUnnamedFile) : name;
}

std::string inFolder(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path(folder);
  // A root such as "C:\" already ends in a separator and gets no second one.
  if (!isSeparator(path.back())) path.push_back('\\');
  path.append(name);
  return path;
}

bool folderExists(std::string_view dosName) {
  if (dosName.empty()) return true;
  std::string name(dosName);
  while (name.size() > 1 && isSeparator(name.back())) name.pop_back();
  if (name == "." || (name.size() == 1 && isSeparator(name[0]))) return true;
  // A DOS search for directories returns plain files too, hence the attribute test. Comparing the
  // whole name keeps a wildcard from passing as a folder.
  for (const platform::DosSearchEntry& e : platform::dosFindFiles(name, platform::dosAttr::directory | platform::dosAttr::hidden))
    if ((e.attributes & platform::dosAttr::directory) && sameIgnoringCase(e.name, components(name).back())) return true;
  return false;
}

std::string receiveFolder(std::string_view given) {
  std::string folder(given.empty() ? downloadDirectory.view() : given);
  while (folder.size() > 1 && isSeparator(folder.back()) && !(folder.size() == 3 && folder[1] == ':')) folder.pop_back();
  if (folder.empty() || folder == ".") return {};
  // A subfolder that exists is preferred, even when the current directory has the same name.
  if (isAbsolute(folder) || folderExists(folder)) return folder;
  // Without this test a receive into DOWNLOAD, started from inside it, would aim at
  // DOWNLOAD\DOWNLOAD.
  if (currentDirectoryIs(folder)) return {};
  return folder;  // missing: the first file that cannot be made there says so
}

bool nameTaken(std::string_view dosName) {
  if (platform::dosFileExists(dosName)) return true;
  // With no separator find_last_of gives npos, and npos + 1 wraps to 0: the whole name is the
  // base.
  const std::string_view base = dosName.substr(dosName.find_last_of("\\/") + 1);
  for (const platform::DosSearchEntry& e : platform::dosFindFiles(dosName, platform::dosAttr::directory | platform::dosAttr::hidden))
    if (sameIgnoringCase(e.name, base)) return true;
  return false;
}

std::string freeNumberedName(std::string_view folder, std::string_view name) {
  for (int n = 1; n <= 999; ++n) {
    std::string candidate(name);
    // The number follows the full name, extension included: "A.ZIP" becomes "A.ZIP.1", then
    // "A.ZIP.2".
    candidate += '.' + std::to_string(n);
    if (!nameTaken(inFolder(folder, candidate))) return candidate;
  }
  return {};
}

Existing existingRule(char option) {
  switch (option) {
    case builtinProtocol::kReceiveResume: case 'r': return Existing::resume;
    case builtinProtocol::kReceiveSkip: case 's': return Existing::skip;
    case builtinProtocol::kReceiveOverwrite: case 'o': return Existing::overwrite;
    // An option letter without a case of its own leaves the choice to the setting, which picks
    // between overwrite and keep only.
    default: return builtinReceiveOverwrite ? Existing::overwrite : Existing::keep;
  }
}

std::string shownName(std::string_view name, std::size_t most) {
  if (name.size() <= most) return std::string(name);
  // The dots count towards the limit: with most at 40, a longer name shows 37 characters and
  // "...". A caller must pass at least 3, since the subtraction is unsigned.
  std::string cut(name.substr(0, most - 3));
  cut += "...";
  return cut;
}
