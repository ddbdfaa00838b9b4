#pragma once
// The program's home directory, its C:\TELVOR: TELVOR_HOME when set, else
// $XDG_DATA_HOME/telvor, else ~/.local/share/telvor. The program works in it
// as its current directory, so every DOS name (TELVOR.HLP, PHONE\TELVOR.DIR,
// BINARY\T_00001.BIN) is found relative to it.
#include <cstddef>
#include <string>

namespace platform {

// A file the program brings along, written on first start when missing.
// A sample, a file for the user to copy and change (a script of SCRIPT\),
// goes only into a folder that this start creates: once the user has it,
// deleting or renaming it is the user's choice, and it does not come back.
struct DefaultFile {
  const char* dosName;  // relative to the home directory, e.g. "TELVOR.HLP"
  const void* bytes;
  std::size_t size;
  bool sample = false;
};

// The folders every home directory has.
extern const char* const kHomeFolders[];
extern const int kHomeFolderCount;

// The home directory's absolute path, or empty with the reason in *error
// (no TELVOR_HOME, no usable XDG_DATA_HOME and no home directory known).
std::string homeDirectory(std::string* error = nullptr);

// Creates the home directory and its folders where they are missing, writes
// the default files that do not exist yet (an existing file, in any letter
// case, is never overwritten; a new one appears whole or not at all), and
// makes the home directory the current directory. False, with a message
// naming the path and the reason in *error, when any step fails. *firstStart
// tells whether a default file other than a sample had to be written: a new
// home (or one whose files were deleted).
bool prepareHome(const DefaultFile* files, int count, std::string* error = nullptr, bool* firstStart = nullptr);

}  // namespace platform
