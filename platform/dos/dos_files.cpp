/*
 * Maps DOS file calls onto POSIX ones. A name first passes through resolveDosName(), which fixes
 * separators, drive prefix and letter case; the host call follows, and its errno comes back as a
 * DOS error number through dosErrorFromErrno() or openError(). DosFile owns one descriptor, with
 * -1 for closed, and its opening methods close the old file first and end in settle(), which
 * checks what was opened. DosTextReader buffers lines on top of a DosFile it only refers to, so
 * that file must outlive it. The disk space override and the commit hook are global.
 */
#include "platform/dos/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>

namespace platform {

namespace {
std::optional<std::int64_t> diskFreeOverride;
void (*commitHook)(const DosFile&) = nullptr;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool isFifoOrSocket(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

bool isDirectory(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of dir spelled like component, exactly or else in another case.
std::string findComponent(const std::string& dir, std::string_view component) {
  const std::string exact = (dir == "/" ? dir : dir + "/") + std::string(component);
  // The exact spelling wins, so when names differing only in case stand side by side, the one
  // asked for is taken and the directory need not be scanned.
  if (access(exact.c_str(), F_OK) == 0) return std::string(component);
  DIR* d = opendir(dir.c_str());
  if (!d) return std::string(component);
  std::string found(component);
  while (dirent* e = readdir(d)) {
    // If several entries differ from the component only in case, the first that readdir() returns
    // is used.
    if (equalsIgnoringCase(e->d_name, component)) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

// Matches one part (name or extension) against its mask part.
bool partMatches(std::string_view mask, std::string_view part) {
  // Counts the characters of part matched so far. The mask "AB?" accepts "ab" and "abc" but not
  // "abcd", where one character is left over at the end.
  std::size_t i = 0;
  for (char m : mask) {
    // "*" takes the rest of the part, so mask characters after it are not looked at.
    if (m == '*') return true;
    if (m == '?') {
      if (i < part.size()) ++i;  // "?" also matches the end of a part
      continue;
    }
    if (i >= part.size() || lower(m) != lower(part[i])) return false;
    ++i;
  }
  return i == part.size();
}

std::pair<std::string_view, std::string_view> splitExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // The last dot divides: "a.tar.gz" becomes "a.tar" and "gz". A leading dot does not count, so
  // ".profile" is all name and has no extension.
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}
}  // namespace

std::string resolveDosName(std::string_view dosName) {
  std::string name(dosName);
  std::replace(name.begin(), name.end(), '\\', '/');
  // Setting bit 0x20 turns an upper-case ASCII letter into lower case, so one range test covers
  // both.
  const bool hasDrive = name.size() >= 2 && name[1] == ':' && ((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z');
  if (hasDrive) name.erase(0, 2);

  std::string path = (!name.empty() && name[0] == '/') ? "/" : "";
  std::size_t start = 0;
  // Builds the path from left to right, because each component is looked up in the directory as
  // already spelled on the host. With a folder "Data" holding "Log.txt", "DATA\LOG.TXT" first
  // becomes "Data", then "Data/Log.txt".
  while (start <= name.size()) {
    std::size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    const std::string_view component(name.data() + start, slash - start);
    start = slash + 1;
    // Doubled and trailing separators give empty components, which are dropped: "A\\B\" resolves
    // like "A\B".
    if (component.empty()) continue;
    const bool dots = component == "." || component == "..";
    const std::string spelled = dots ? std::string(component) : findComponent(path.empty() ? "." : path, component);
    if (!path.empty() && path.back() != '/') path += '/';
    path += spelled;
  }
  // An empty name, or a drive prefix alone such as "C:", stands for the current directory.
  return path.empty() ? std::string(".") : path;
}

// An error without a case of its own is reported as a disk read error. EEXIST becomes accessDenied
// here, so createNew() tests for it before calling this.
std::uint16_t dosErrorFromErrno(int error) {
  switch (error) {
    case 0: return dosError::none;
    case ENOENT: return dosError::fileNotFound;
    case ENOTDIR: return dosError::pathNotFound;
    case EMFILE: case ENFILE: return dosError::tooManyOpenFiles;
    case EACCES: case EPERM: case EISDIR: case EEXIST: case EROFS: case ETXTBSY: return dosError::accessDenied;
    case EBADF: return dosError::invalidHandle;
    case ENOSPC: case EFBIG: case EDQUOT: return dosError::diskWriteError;
    default: return dosError::diskReadError;
  }
}

namespace {
// A missing file whose directory is missing too is "path not found".
std::uint16_t openError(const std::string& path, int error) {
  if (error == ENOENT) {
    const std::size_t slash = path.rfind('/');
    // Without a slash, or with the only one in front, the parent is the current directory or the
    // root, and the error stays "file not found". For "NONE/A.TXT" with no folder NONE, the result
    // is 3 instead of 2.
    if (slash != std::string::npos && slash > 0 && !isDirectory(path.substr(0, slash))) return dosError::pathNotFound;
  }
  return dosErrorFromErrno(error);
}
}  // namespace

DosFile::~DosFile() { close(); }

// The source is left at -1, so its destructor does not close the descriptor that now belongs here.
DosFile::DosFile(DosFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  // Assigning a file to itself must not reach close(), which would lose the open descriptor.
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

// The file held before is closed even if the new one then fails to open, which leaves the object
// closed. The result of that close is dropped, so a caller who needs it calls close() first.
std::uint16_t DosFile::create(std::string_view dosName) {
  close();
  const std::string path = resolveDosName(dosName);
  // A FIFO is refused before O_TRUNC can touch anything or the open block.
  if (isFifoOrSocket(path)) return dosError::accessDenied;
  // O_CLOEXEC keeps the descriptor from programs started by exec. O_NONBLOCK serves only the open
  // itself; settle() takes it off again.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
  return fd_ < 0 ? openError(path, errno) : settle();
}

std::uint16_t DosFile::createOwnerOnly(std::string_view dosName) {
  close();
  const std::string path = resolveDosName(dosName);
  if (isFifoOrSocket(path)) return dosError::accessDenied;
  // The mode given here applies only to a file that is being created, and the umask can only take
  // bits away from it.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd_ < 0) return openError(path, errno);
  // An existing file keeps its mode through O_CREAT: it is narrowed here,
  // before a byte is written into it.
  if (fchmod(fd_, 0600) != 0) {
    // errno is saved because the ::close() below may overwrite it.
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    return dosErrorFromErrno(error);
  }
  return settle();
}

std::uint16_t DosFile::createNew(std::string_view dosName) {
  close();
  const std::string path = resolveDosName(dosName);
  // O_EXCL makes the test and the creation one step. As resolveDosName() has already swapped in
  // the spelling on disk, asking for "readme" beside an existing "README" tries to create "README"
  // and fails with fileExists.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd_ < 0) return errno == EEXIST ? dosError::fileExists : openError(path, errno);
  return settle();
}

std::uint16_t DosFile::open(std::string_view dosName, DosOpenMode mode) {
  close();
  const std::string path = resolveDosName(dosName);
  // The host would open a directory for reading without an error, so it is refused here by name.
  if (isDirectory(path) || isFifoOrSocket(path)) return dosError::accessDenied;
  const int flags = mode == DosOpenMode::read ? O_RDONLY : mode == DosOpenMode::write ? O_WRONLY : O_RDWR;
  fd_ = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  return fd_ < 0 ? openError(path, errno) : settle();
}

// Files and devices (as DOS opened NUL or PRN) are kept; a FIFO or socket,
// which the non-blocking open let through without hanging, is refused, and
// what is kept goes back to blocking reads and writes.
std::uint16_t DosFile::settle() {
  // Looks at the open descriptor and not at the name, so the answer holds for the very object that
  // was opened.
  struct stat st{};
  if (fstat(fd_, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return dosError::accessDenied;
  }
  const int flags = fcntl(fd_, F_GETFL);
  // O_NONBLOCK has to go, or a read from a device with no data ready would fail with EAGAIN
  // instead of waiting.
  if (flags >= 0) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  return dosError::none;
}

std::uint16_t DosFile::read(void* into, std::size_t want, std::size_t* got) {
  *got = 0;
  if (fd_ < 0) return dosError::fileNotOpen;
  auto* bytes = static_cast<char*>(into);
  // The host may return fewer bytes than asked, so reading goes on until want is reached or the
  // file ends. Success with *got below want therefore means end of file; after an error *got still
  // counts the bytes that arrived before it.
  while (*got < want) {
    const ssize_t n = ::read(fd_, bytes + *got, want - *got);
    if (n < 0) {
      // A signal came before any data was transferred; the same read is tried again.
      if (errno == EINTR) continue;
      return dosError::diskReadError;
    }
    if (n == 0) break;
    *got += static_cast<std::size_t>(n);
  }
  return dosError::none;
}

std::uint16_t DosFile::write(const void* from, std::size_t count) {
  if (fd_ < 0) return dosError::fileNotOpen;
  const auto* bytes = static_cast<const char*>(from);
  std::size_t done = 0;
  // Continues after a partial write: if 300 of 1,000 bytes went out, the next round sends 700 from
  // offset 300. On an error the part already written stays in the file.
  while (done < count) {
    const ssize_t n = ::write(fd_, bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EBADF ? dosError::invalidHandle : dosError::diskWriteError;
    }
    // A write that takes nothing counts as a failure, otherwise the loop could go round forever.
    if (n == 0) return dosError::diskWriteError;
    done += static_cast<std::size_t>(n);
  }
  return dosError::none;
}

std::uint16_t DosFile::seek(std::uint32_t to) {
  if (fd_ < 0) return dosError::fileNotOpen;
  return lseek(fd_, static_cast<off_t>(to), SEEK_SET) < 0 ? dosErrorFromErrno(errno) : dosError::none;
}

// The value is set to 0 first, so it is defined after a failure too. Positions beyond 32 bits are
// reported as 4,294,967,295 instead of wrapping round to a small number.
std::uint16_t DosFile::position(std::uint32_t* at) const {
  *at = 0;
  if (fd_ < 0) return dosError::fileNotOpen;
  const off_t p = lseek(fd_, 0, SEEK_CUR);
  if (p < 0) return dosErrorFromErrno(errno);
  *at = static_cast<std::uint32_t>(std::min<off_t>(p, UINT32_MAX));
  return dosError::none;
}

std::uint16_t DosFile::size(std::uint32_t* bytes) const {
  *bytes = 0;
  if (fd_ < 0) return dosError::fileNotOpen;
  struct stat st{};
  // fstat() leaves the file position alone, so asking for the size between reads is harmless to
  // them.
  if (fstat(fd_, &st) != 0) return dosErrorFromErrno(errno);
  *bytes = static_cast<std::uint32_t>(std::min<off_t>(st.st_size, UINT32_MAX));
  return dosError::none;
}

// Makes the current position the end of the file: at position 100 a file of 250 bytes keeps its
// first 100. If a seek went past the end, the file grows to that point with zero bytes.
std::uint16_t DosFile::truncateHere() {
  if (fd_ < 0) return dosError::fileNotOpen;
  const off_t p = lseek(fd_, 0, SEEK_CUR);
  if (p < 0 || ftruncate(fd_, p) != 0) return dosErrorFromErrno(errno);
  return dosError::none;
}

std::uint16_t DosFile::commit() {
  if (fd_ < 0) return dosError::fileNotOpen;
  // EINVAL: a device or pipe, which holds nothing to put on a disk.
  if (fsync(fd_) != 0 && errno != EINVAL) return dosErrorFromErrno(errno);
  // Runs while the file is still open, so the hook can use its descriptor.
  if (commitHook) commitHook(*this);
  return dosError::none;
}

// Closing a file that is not open succeeds, which lets the destructor and the opening methods call
// this freely.
std::uint16_t DosFile::close() {
  if (fd_ < 0) return dosError::none;
  const int result = ::close(fd_);
  // Cleared whatever ::close() returned: the number may already be reused for another file, so
  // closing it a second time could hit that one.
  fd_ = -1;
  return result != 0 && errno != EINTR ? dosError::diskWriteError : dosError::none;
}

// Refills the buffer once readLine() has used it up. A read error before any byte arrives ends the
// text just as the end of the file does; error() tells the two apart.
bool DosTextReader::fill() {
  if (eof_) return false;
  std::size_t got = 0;
  error_ = file_.read(buffer_.data(), buffer_.size(), &got);
  at_ = 0;
  end_ = got;
  if (got == 0) eof_ = true;
  return got > 0;
}

bool DosTextReader::readLine(std::string& line) {
  line.clear();
  // Tells a last line without an ending from the end of the file: "a", LF, "b" gives "a", then
  // "b", then false. An empty line also counts as a line, since its LF sets this.
  bool any = false;
  for (;;) {
    if (at_ == end_ && !fill()) return any;
    const char c = buffer_[at_++];
    if (c == 0x1A) {  // Ctrl-Z: the end of a DOS text file
      // Both settings are needed: at_ = end_ discards the rest of the buffer, and eof_ keeps
      // fill() from reading what follows in the file.
      eof_ = true;
      at_ = end_;
      return any;
    }
    any = true;
    if (c == '\n') {
      // Only a CR right before the LF belongs to the ending; one elsewhere stays in the line.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    line.push_back(c);
  }
}

std::uint16_t dosDelete(std::string_view dosName) {
  const std::string path = resolveDosName(dosName);
  if (isDirectory(path)) return dosError::accessDenied;
  // DOS refuses to delete a read-only file; a file its owner may not write
  // is what directory searches report as read-only.
  struct stat st{};
  // Checked by hand because unlink() asks for write permission on the directory, not on the file.
  // If stat() fails, the unlink() below reports the error.
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) return dosError::accessDenied;
  return unlink(path.c_str()) == 0 ? dosError::none : openError(path, errno);
}

std::uint16_t dosRename(std::string_view from, std::string_view to) {
  const std::string source = resolveDosName(from);
  const std::string target = resolveDosName(to);
  // DOS refuses to rename onto an existing file; so do we.
  if (access(target.c_str(), F_OK) == 0 && source != target) return dosError::accessDenied;
  // The error is worked out from the source path, so a source in a missing folder gives
  // pathNotFound.
  return ::rename(source.c_str(), target.c_str()) == 0 ? dosError::none : openError(source, errno);
}

std::uint16_t dosMakeDir(std::string_view dosName) {
  const std::string path = resolveDosName(dosName);
  return mkdir(path.c_str(), 0755) == 0 ? dosError::none : openError(path, errno);
}

std::uint16_t dosChangeDir(std::string_view dosName) {
  const std::string path = resolveDosName(dosName);
  // Whatever the reason, a failed change is reported as pathNotFound. After a success, relative
  // names resolve against the new directory.
  return chdir(path.c_str()) == 0 ? dosError::none : dosError::pathNotFound;
}

std::string dosCurrentDir() {
  char buffer[PATH_MAX];
  // An empty string means the directory could not be determined.
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

bool dosFileExists(std::string_view dosName) {
  if (dosName.empty()) return false;
  DosFile file;
  // The trial open is undone at once by the destructor of file.
  return file.open(dosName, DosOpenMode::read) == dosError::none;
}

bool dosMaskMatches(std::string_view mask, std::string_view name) {
  // Since the parts are compared separately, "*.*" also matches "README", whose missing extension
  // is accepted by the second "*". The mask "*" alone has an empty extension and matches only
  // names without one.
  const auto [maskName, maskExt] = splitExtension(mask);
  const auto [baseName, baseExt] = splitExtension(name);
  return partMatches(maskName, baseName) && partMatches(maskExt, baseExt);
}

std::vector<DosSearchEntry> dosFindFiles(std::string_view mask, std::uint8_t attributes) {
  std::string text(mask);
  std::replace(text.begin(), text.end(), '\\', '/');
  const std::size_t slash = text.rfind('/');
  // "SCRIPT\*.scr" is split into "SCRIPT" and "*.scr"; "\*.*" searches the root, and a mask
  // without a separator the current directory. Only the directory part is resolved, as the pattern
  // is matched against each entry.
  const std::string dirName = slash == std::string::npos ? "." : (slash == 0 ? "/" : text.substr(0, slash));
  const std::string pattern = slash == std::string::npos ? text : text.substr(slash + 1);
  const std::string dir = dirName == "." ? "." : resolveDosName(dirName);

  std::vector<DosSearchEntry> entries;
  DIR* d = opendir(dir.c_str());
  // A directory that cannot be opened gives an empty list, the same as one without a match.
  if (!d) return entries;
  while (dirent* e = readdir(d)) {
    const std::string_view entryName = e->d_name;
    if (entryName == "." || entryName == "..") continue;
    if (!dosMaskMatches(pattern, entryName)) continue;
    struct stat st{};
    // stat() follows links, so a link is listed with the size and kind of its target, and one
    // whose target is gone is left out.
    if (stat((dir + "/" + std::string(entryName)).c_str(), &st) != 0) continue;
    DosSearchEntry entry{std::string(entryName), static_cast<std::uint32_t>(std::min<off_t>(st.st_size, UINT32_MAX)), 0};
    if (S_ISDIR(st.st_mode)) {
      if (!(attributes & dosAttr::directory)) continue;
      entry.attributes |= dosAttr::directory;
    } else if (S_ISREG(st.st_mode)) {
      // Regular files carry the archive bit whether or not the caller asked for it, and readOnly
      // when the owner has no write permission. Neither bit filters anything.
      entry.attributes |= dosAttr::archive;
      if (!(st.st_mode & S_IWUSR)) entry.attributes |= dosAttr::readOnly;
    } else {
      // Devices, FIFOs and sockets are not listed.
      continue;
    }
    // Applies to directories as well: a folder such as ".cache" needs both the directory and the
    // hidden bit in attributes.
    if (entryName[0] == '.') {
      if (!(attributes & dosAttr::hidden)) continue;
      entry.attributes |= dosAttr::hidden;
    }
    entries.push_back(std::move(entry));
  }
  closedir(d);
  // Entries are in the order readdir() gave them, which is not sorted.
  return entries;
}

std::int32_t diskFree() {
  std::int64_t bytes;
  if (diskFreeOverride) {
    bytes = *diskFreeOverride;
  } else {
    struct statvfs fs{};
    if (statvfs(".", &fs) != 0) return -1;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. Both are widened
    // first so that the product is computed in 64 bits.
    bytes = static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
  }
  if (bytes < 0) return -1;
  // With 8 GB free the result is 2,147,483,647; a plain cast would keep only the low 32 bits. The
  // override takes the same path, and a negative one gives -1.
  return static_cast<std::int32_t>(std::min<std::int64_t>(bytes, INT32_MAX));
}

void setDiskFreeOverride(std::int64_t bytes) { diskFreeOverride = bytes; }
void clearDiskFreeOverride() { diskFreeOverride.reset(); }
void setDosCommitHook(void (*hook)(const DosFile&)) { commitHook = hook; }

}  // namespace platform
