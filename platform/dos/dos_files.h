#pragma once
// DOS file services on the host file system. DOS names such as
// "BINARY\T_00001.BIN" use backslashes and are resolved against the current
// directory (the home directory, see home.h); a name component that exists
// in another letter case is found as it is. Every operation returns a DOS
// error number (0 for success) where a caller must know of failure.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The error numbers of the run-time I/O error report.
namespace dosError {
constexpr std::uint16_t none = 0;
constexpr std::uint16_t fileNotFound = 2;
constexpr std::uint16_t pathNotFound = 3;
constexpr std::uint16_t tooManyOpenFiles = 4;
constexpr std::uint16_t accessDenied = 5;
constexpr std::uint16_t invalidHandle = 6;
constexpr std::uint16_t noMoreFiles = 18;
constexpr std::uint16_t fileExists = 80;
constexpr std::uint16_t diskReadError = 100;
constexpr std::uint16_t diskWriteError = 101;
constexpr std::uint16_t fileNotOpen = 103;
}  // namespace dosError

// The host path a DOS name stands for. Existing components are matched
// regardless of case; missing ones keep the case given. A drive prefix
// ("C:") is dropped; "/" works as a separator too.
std::string resolveDosName(std::string_view dosName);

// Turns a host errno into the DOS error number closest to it.
std::uint16_t dosErrorFromErrno(int error);

enum class DosOpenMode : std::uint8_t { read, write, readWrite };

// An open DOS file handle; closed when it goes out of scope.
class DosFile {
 public:
  DosFile() = default;
  ~DosFile();
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  std::uint16_t create(std::string_view dosName);  // new or emptied, read-write
  // The same for a file of secrets (the dialing directory's passwords):
  // readable and writable by its owner alone, also when it was there.
  std::uint16_t createOwnerOnly(std::string_view dosName);
  // DOS's "create new file" (INT 21h function 5Bh): only a name that is not
  // there yet, in any letter case, not even as a link to somewhere else;
  // fileExists otherwise.
  std::uint16_t createNew(std::string_view dosName);
  std::uint16_t open(std::string_view dosName, DosOpenMode mode);
  std::uint16_t read(void* into, std::size_t want, std::size_t* got);
  std::uint16_t write(const void* from, std::size_t count);  // all or an error
  std::uint16_t seek(std::uint32_t position);
  std::uint16_t position(std::uint32_t* at) const;
  std::uint16_t size(std::uint32_t* bytes) const;
  std::uint16_t truncateHere();
  // Puts what was written through to the disk, as DOS 3.3's commit file
  // (INT 21h function 68h) does, so that it survives a crash.
  std::uint16_t commit();
  std::uint16_t close();
  bool isOpen() const { return fd_ >= 0; }
  int hostDescriptor() const { return fd_; }

 private:
  std::uint16_t settle();
  int fd_ = -1;
};

// Reads a text file line by line as DOS text files are read: lines end in
// CR LF or LF, and Ctrl-Z ends the file.
class DosTextReader {
 public:
  explicit DosTextReader(DosFile& file) : file_(file) {}
  // The next line without its ending; false at the end of the file.
  bool readLine(std::string& line);
  std::uint16_t error() const { return error_; }

 private:
  bool fill();
  DosFile& file_;
  std::vector<char> buffer_ = std::vector<char>(4096);
  std::size_t at_ = 0, end_ = 0;
  bool eof_ = false;
  std::uint16_t error_ = dosError::none;
};

std::uint16_t dosDelete(std::string_view dosName);
std::uint16_t dosRename(std::string_view from, std::string_view to);
std::uint16_t dosMakeDir(std::string_view dosName);
std::uint16_t dosChangeDir(std::string_view dosName);
std::string dosCurrentDir();
// True when a file of that name can be opened for reading (a FIFO, a
// socket or a folder cannot).
bool dosFileExists(std::string_view dosName);

// Directory search with a DOS mask such as "SCRIPT\*.scr" or "*.*".
namespace dosAttr {
constexpr std::uint8_t readOnly = 0x01, hidden = 0x02, system = 0x04, directory = 0x10, archive = 0x20;
}
struct DosSearchEntry {
  std::string name;  // as the host spells it
  std::uint32_t size = 0;
  std::uint8_t attributes = 0;
};
// Entries matching the mask: regular files always, directories only when
// dosAttr::directory is asked for, hidden (dot) files only with hidden.
std::vector<DosSearchEntry> dosFindFiles(std::string_view mask, std::uint8_t attributes);
// DOS wildcard match of one name against one mask ("*" and "?", the name
// and the extension matched separately, letters regardless of case).
bool dosMaskMatches(std::string_view mask, std::string_view name);

// Free bytes of the current drive as DOS reports them: a 32-bit signed
// value, clamped to its largest value, -1 when the drive cannot be read.
std::int32_t diskFree();
// Tests set the byte count diskFree() then reports (clamped the same way).
void setDiskFreeOverride(std::int64_t bytes);
void clearDiskFreeOverride();

// Tests watch commits: the hook runs after each commit that succeeds, so a
// test sees what was on the disk by then, and that the rename which shows
// the file to others has not happened yet. nullptr (the start) turns it off.
void setDosCommitHook(void (*hook)(const DosFile& committed));

}  // namespace platform
