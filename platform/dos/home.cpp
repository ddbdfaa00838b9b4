#include "platform/dos/home.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/dos/dos_files.h"

namespace platform {

const char* const kHomeFolders[] = {"SCRIPT", "CAPTURE", "PHONE", "BINARY", "DOWNLOAD", "UPLOAD"};
const int kHomeFolderCount = sizeof kHomeFolders / sizeof kHomeFolders[0];

namespace {

std::string envValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buffer[4096];
  if (!getcwd(buffer, sizeof buffer)) return path;
  return std::string(buffer) + "/" + path;
}

bool failWith(std::string* error, const std::string& what, const std::string& path, int errnoValue) {
  if (error) *error = "Telvor cannot " + what + " " + path + ": " + std::strerror(errnoValue);
  return false;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p; the directories made are the user's alone (the home directory
// may come to hold logs of sessions and passwords for logons).
bool makeDirectories(const std::string& path, std::string* error) {
  std::size_t at = 1;
  while (at <= path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::string part = path.substr(0, slash == std::string::npos ? path.size() : slash);
    if (!part.empty() && !isDirectory(part)) {
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
        return failWith(error, "create its home directory", part, errno);
      if (!isDirectory(part)) return failWith(error, "use its home directory", part, ENOTDIR);
    }
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return true;
}

bool writeAll(int fd, const void* bytes, std::size_t size) {
  const char* p = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Written to a temporary name beside it, then linked into place: link(2)
// refuses to replace an existing file, and a file cut short by a full disk
// never appears under the real name.
bool writeDefaultFile(const DefaultFile& file, std::string* error, bool* wrote) {
  if (dosFileExists(file.dosName)) return true;
  const std::string path = resolveDosName(file.dosName);
  const std::string temp = path + ".new-XXXXXX";
  std::string pattern = temp;
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return failWith(error, "create", absolute(path), errno);
  fchmod(fd, 0644);
  const bool written = writeAll(fd, file.bytes, file.size);
  const int writeErrno = errno;
  const bool closed = close(fd) == 0;
  if (!written || !closed) {
    unlink(pattern.c_str());
    return failWith(error, "write", absolute(path), written ? errno : writeErrno);
  }
  const int linked = link(pattern.c_str(), path.c_str());
  const int linkErrno = errno;
  unlink(pattern.c_str());
  if (linked != 0 && linkErrno != EEXIST) return failWith(error, "create", absolute(path), linkErrno);
  if (linked == 0) *wrote = true;
  return true;
}

// Whether the file's folder (its name up to the first backslash) is one of
// those; the home folders' names are in upper case.
bool inFolderMadeNow(std::string_view dosName, const std::vector<std::string_view>& madeNow) {
  const std::size_t slash = dosName.find('\\');
  if (slash == std::string_view::npos) return false;
  std::string folder(dosName.substr(0, slash));
  for (char& c : folder)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const std::string_view made : madeNow)
    if (made == folder) return true;
  return false;
}

}  // namespace

std::string homeDirectory(std::string* error) {
  if (std::string home = envValue("TELVOR_HOME"); !home.empty()) return absolute(home);
  // XDG: a relative XDG_DATA_HOME is invalid and to be ignored.
  if (std::string data = envValue("XDG_DATA_HOME"); !data.empty() && data[0] == '/') return data + "/telvor";
  std::string user = envValue("HOME");
  if (user.empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) user = pw->pw_dir;
  }
  if (user.empty()) {
    if (error) *error = "Telvor cannot find a home directory: set TELVOR_HOME or HOME";
    return {};
  }
  return user + "/.local/share/telvor";
}

bool prepareHome(const DefaultFile* files, int count, std::string* error, bool* firstStart) {
  const std::string home = homeDirectory(error);
  if (home.empty()) return false;
  if (!makeDirectories(home, error)) return false;
  if (chdir(home.c_str()) != 0) return failWith(error, "enter its home directory", home, errno);
  std::vector<std::string_view> madeNow;
  for (int i = 0; i < kHomeFolderCount; ++i) {
    // A folder that exists in another letter case is that folder.
    const std::string path = resolveDosName(kHomeFolders[i]);
    if (isDirectory(path)) continue;
    if (mkdir(path.c_str(), 0700) != 0 && !(errno == EEXIST && isDirectory(path)))
      return failWith(error, "create the folder", home + "/" + kHomeFolders[i], errno == EEXIST ? ENOTDIR : errno);
    madeNow.emplace_back(kHomeFolders[i]);
  }
  bool written = false;
  for (int i = 0; i < count; ++i) {
    if (files[i].sample) {
      if (!inFolderMadeNow(files[i].dosName, madeNow)) continue;
      bool sampleWritten = false;
      if (!writeDefaultFile(files[i], error, &sampleWritten)) return false;
    } else if (!writeDefaultFile(files[i], error, &written)) {
      return false;
    }
  }
  if (firstStart) *firstStart = written;
  return true;
}

}  // namespace platform
