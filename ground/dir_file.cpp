/*
 * Reads a dialing directory into whole records and writes it back, keeping a copy of a damaged
 * original. Loading cuts the file into 723-byte records, asks recordProblems about each, and keeps
 * the raw bytes in damagedBytes when there is any notice. Saving looks at those bytes first: they
 * go to a free backup name, then the records go through a temporary file renamed over the target.
 * The DirectoryFile that was loaded must therefore be the one saved, or the damaged original gets
 * no copy.
 */
#include "ground/dir_file.h"

#include <cstdio>
#include <cstring>

#include "ground/dir_entry.h"
#include "platform/dos/dos_files.h"

namespace {
// The name without its extension ("PHONE\TELVOR" of "PHONE\TELVOR.DIR").
std::string stem(std::string_view dosName) {
  // Only a dot after the last separator starts an extension: in "A.B\LIST" the dot at 1 comes
  // before the slash at 3, so the name stays whole.
  const std::size_t slash = dosName.find_last_of("\\/");
  const std::size_t dot = dosName.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::string(dosName);
  return std::string(dosName.substr(0, dot));
}

std::string twoDigits(int n) {
  std::string text(1, static_cast<char>('0' + n / 10));
  text.push_back(static_cast<char>('0' + n % 10));
  return text;
}

// Keeps the first error: each step runs only while there is none, but close runs regardless and
// its result counts only when nothing failed before. After a failure the file is deleted, so that
// a partial one is not taken for a whole one. A count of 0 skips the write and leaves an empty
// file.
std::uint16_t writeAll(std::string_view dosName, const void* bytes, std::size_t count) {
  platform::DosFile file;
  std::uint16_t error = file.createOwnerOnly(dosName);
  if (!error && count) error = file.write(bytes, count);
  if (!error) error = file.commit();
  const std::uint16_t closed = file.close();
  if (!error) error = closed;
  if (error) platform::dosDelete(dosName);
  return error;
}

std::string entryWord(std::size_t n) { return "entry " + std::to_string(n); }
}  // namespace

std::string directoryTempName(std::string_view dosName) { return stem(dosName) + ".$$$"; }

std::string damagedCopyName(std::string_view dosName) {
  const std::string base = stem(dosName);
  std::string name = base + ".BAD";
  // When .B99 is taken too, the loop ends with that name and the test below turns it into an empty
  // string, which makes saveDirectoryFile refuse to save.
  for (int n = 1; n <= 99 && platform::dosFileExists(name); ++n) name = base + ".B" + twoDigits(n);
  return platform::dosFileExists(name) ? std::string() : name;
}

DirLoad loadDirectoryFile(std::string_view dosName, DirectoryFile& dir, std::uint16_t* error) {
  dir = DirectoryFile{};
  std::uint16_t ignored = 0;
  std::uint16_t& status = error ? *error : ignored;
  platform::DosFile file;
  status = file.open(dosName, platform::DosOpenMode::read);
  if (status == platform::dosError::fileNotFound || status == platform::dosError::pathNotFound) {
    // A missing file counts as an empty directory, so the caller must not see an error.
    status = 0;
    return DirLoad::missing;
  }
  if (status) return DirLoad::unreadable;
  std::uint32_t size = 0;
  if ((status = file.size(&size)) != 0) return DirLoad::unreadable;
  if (size > kMaxDirEntries * kDirRecord85Size) return DirLoad::tooLarge;
  // A length that both record sizes divide loads as 8.5. 1382 bytes, twice 691, leave 659 over
  // after one 8.5 record and are reported as the old layout.
  if (size % kDirRecord85Size != 0 && size % kDirRecord75Size == 0) return DirLoad::oldLayout;
  std::string bytes(size, '\0');
  std::size_t got = 0;
  if ((status = file.read(bytes.data(), bytes.size(), &got)) != 0) return DirLoad::unreadable;
  bytes.resize(got);  // a file that shrank meanwhile is taken as it now is

  const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // 1500 bytes give two whole records and a third made of the last 54 bytes, the other 669 being
  // zero.
  for (std::size_t at = 0; at < bytes.size(); at += kDirRecord85Size) {
    DirRecord85 record;
    recordFromBytes(raw + at, bytes.size() - at, record);
    dir.entries.push_back(record);
    const std::vector<std::string> wrong = recordProblems(record);
    if (wrong.empty()) continue;
    std::string text = entryWord(dir.entries.size()) + ": ";
    for (std::size_t i = 0; i < wrong.size(); ++i) text.append(i ? ", " : "").append(wrong[i]);
    text.append(wrong.size() == 1 ? " reaches past its field" : " reach past their fields");
    dir.notices.push_back(text.append(": shown cut, kept as read"));
  }
  if (const std::size_t tail = bytes.size() % kDirRecord85Size; tail != 0)
    dir.notices.push_back(std::string(dosName) + " ends " + std::to_string(tail) + " bytes into " +
                          entryWord(dir.entries.size()) + ": it is kept, completed with zero bytes");
  // The move has to come last: raw points into bytes, and the tail is worked out from their size.
  if (!dir.notices.empty()) dir.damagedBytes = std::move(bytes);
  return DirLoad::loaded;
}

std::uint16_t saveDirectoryFile(std::string_view dosName, DirectoryFile& dir, std::string* backupName) {
  if (!dir.damagedBytes.empty()) {
    const std::string copy = damagedCopyName(dosName);
    if (copy.empty()) return platform::dosError::accessDenied;
    if (const std::uint16_t error = writeAll(copy, dir.damagedBytes.data(), dir.damagedBytes.size())) return error;
    if (backupName) *backupName = copy;
    // The copy is on the disk by now, so a later save, or a retry after one of the steps below
    // fails, makes no second one.
    dir.damagedBytes.clear();
  }
  std::string bytes(dir.entries.size() * kDirRecord85Size, '\0');
  for (std::size_t i = 0; i < dir.entries.size(); ++i)
    recordToBytes(dir.entries[i], reinterpret_cast<std::uint8_t*>(bytes.data()) + i * kDirRecord85Size);
  // A home from before the folder existed (or one made by hand) has none.
  const std::size_t slash = dosName.find_last_of("\\/");
  // The result is dropped because an existing folder is no failure here; if the folder could not
  // be made, creating the temporary file fails and reports it.
  if (slash != std::string_view::npos && slash > 0) platform::dosMakeDir(dosName.substr(0, slash));
  const std::string temp = directoryTempName(dosName);
  if (const std::uint16_t error = writeAll(temp, bytes.data(), bytes.size())) return error;
  // rename(2) puts the new file in the old one's place in one step (the
  // DOS rename would refuse an existing target).
  if (std::rename(platform::resolveDosName(temp).c_str(), platform::resolveDosName(dosName).c_str()) != 0) {
    platform::dosDelete(temp);
    return platform::dosError::accessDenied;
  }
  return 0;
}

std::string dirLoadText(DirLoad result, std::string_view dosName, std::uint16_t error) {
  const std::string name(dosName);
  switch (result) {
    case DirLoad::loaded:
    case DirLoad::missing: return {};
    case DirLoad::oldLayout: return name + " is in the 7.5 layout: dirconv converts it";
    case DirLoad::tooLarge: return name + " is too large for a dialing directory";
    case DirLoad::unreadable: break;
  }
  return name + " cannot be read (error " + std::to_string(error) + ")";
}
