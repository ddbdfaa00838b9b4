#pragma once
// The dialing directory file in the 8.5 layout, as the dialer and
// `dirconv --import` read and write it: the records whole, byte for byte,
// so that whatever the editor does not change is written back as it was.
//
// A damaged file (a size that is no multiple of 723 bytes, texts whose
// length bytes reach past their fields) is opened with a notice and loses
// nothing: a short last entry is kept, completed with zero bytes, and the
// file as it was is copied (PHONE\TELVOR.BAD, or .B01 to .B99 when that is
// taken) before the first save replaces it. A file in the old 7.5 layout is
// not opened: dirconv converts it. The file is written through a temporary
// file and a rename, readable by its owner alone: it holds passwords.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ground/dir_layouts.h"

constexpr const char* kDirectoryFile = "PHONE\\TELVOR.DIR";
// More entries than this and the file is not taken for a directory.
constexpr std::size_t kMaxDirEntries = 9999;

struct DirectoryFile {
  std::vector<DirRecord85> entries;
  // What was found wrong when the file was read, one line each, for the
  // user; empty for a sound file.
  std::vector<std::string> notices;
  // The bytes of a damaged file as they were read; emptied once a copy of
  // them is on the disk.
  std::string damagedBytes;
};

enum class DirLoad : std::uint8_t {
  loaded,      // also a damaged file, with its notices
  missing,     // no file: an empty directory
  oldLayout,   // a multiple of 691 bytes and not of 723: convert it first
  tooLarge,    // more than kMaxDirEntries entries
  unreadable,  // an error reading it (error says which)
};
DirLoad loadDirectoryFile(std::string_view dosName, DirectoryFile& dir, std::uint16_t* error = nullptr);

// Writes the entries: a damaged original's copy first (its name in
// *backupName), then the temporary file, committed, renamed over the old
// one. 0 or the DOS error of the first step that failed; on a failure the
// old file is untouched and no temporary file is left.
std::uint16_t saveDirectoryFile(std::string_view dosName, DirectoryFile& dir, std::string* backupName = nullptr);

// The temporary file and the name a damaged file's copy gets.
std::string directoryTempName(std::string_view dosName);
std::string damagedCopyName(std::string_view dosName);
// The text of a load that did not open the file, for the user.
std::string dirLoadText(DirLoad result, std::string_view dosName, std::uint16_t error);
