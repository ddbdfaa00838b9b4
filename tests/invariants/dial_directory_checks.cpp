// The dialer's readers of outside bytes: the directory file in the 8.5
// layout, damaged or not, and the lists of boards it imports.
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "ground/dir_entry.h"
#include "ground/dir_file.h"
#include "ground/dir_import.h"
#include "platform/dos/dos_files.h"
#include "tests/invariants/invariants.h"

namespace {

// The stream is a temporary, closed at the end of the statement, so the bytes can be read back
// straight away.
void writeHostFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Lays the records end to end, record i at i * kDirRecord85Size, so that two lists, or a list and
// a file, can be compared as plain bytes.
std::string entriesBytes(const std::vector<DirRecord85>& entries) {
  std::string out(entries.size() * kDirRecord85Size, '\0');
  for (std::size_t i = 0; i < entries.size(); ++i)
    recordToBytes(entries[i], reinterpret_cast<std::uint8_t*>(out.data()) + i * kDirRecord85Size);
  return out;
}

// What the editor reads of an entry stays within the entry's fields.
std::string unheldEntry(const DirRecord85& entry) {
  if (entryAddress(entry).size() > kDirAddressCapacity) return "an address of " + std::to_string(entryAddress(entry).size());
  for (std::size_t i = 0; i < dirTextFieldCount; ++i)
    if (fieldText(entry, dirTextFields[i]).size() > dirTextFields[i].capacity)
      return std::string(dirTextFields[i].label) + " past its capacity";
  return {};
}

}  // namespace

// Takes the bytes as a directory file, then checks in turn the layout chosen, the entries, the
// notices, the save with its copy, and a second load. An empty input is a file of the new layout
// with no entries.
std::string checkDialDirectoryInput(std::string_view bytes) {
  platform::dosMakeDir("PHONE");
  const std::string path = platform::resolveDosName(kDirectoryFile);
  writeHostFile(path, bytes);
  DirectoryFile dir;
  const DirLoad load = loadDirectoryFile(kDirectoryFile, dir);
  // A size that divides evenly by both record sizes counts as the new layout, so the old one needs
  // a remainder against the first.
  const bool oldLayout = bytes.size() % kDirRecord85Size != 0 && bytes.size() % kDirRecord75Size == 0;
  if (oldLayout != (load == DirLoad::oldLayout)) return "the old layout taken for the new or the other way round";
  // The load must leave a file of the old layout alone, and nothing more is asked of it.
  if (oldLayout) return readHostFile(path) == bytes ? std::string() : "a file of the old layout changed";
  if (load != DirLoad::loaded) return "a file of " + std::to_string(bytes.size()) + " bytes not loaded";

  // Every byte read is in the entries, a short tail completed with zeros.
  const std::size_t entries = (bytes.size() + kDirRecord85Size - 1) / kDirRecord85Size;
  if (dir.entries.size() != entries) return std::to_string(dir.entries.size()) + " entries of " + std::to_string(bytes.size()) + " bytes";
  std::string expected(bytes);
  expected.resize(entries * kDirRecord85Size, '\0');
  if (entriesBytes(dir.entries) != expected) return "the entries are not the file's bytes";
  // Damage is either a short last record or an entry for which recordProblems has something to
  // say.
  bool wrong = bytes.size() % kDirRecord85Size != 0;
  for (const DirRecord85& entry : dir.entries) {
    if (const std::string bad = unheldEntry(entry); !bad.empty()) return bad;
    wrong = wrong || !recordProblems(entry).empty();
  }
  // Equality here is the mismatch: damage with no notices, or notices with no damage. The test on
  // copy below works the same way.
  if (wrong == dir.notices.empty()) return wrong ? "a damaged file without a notice" : "a notice for a sound file";

  // Saved, the file as it was is kept first when it was damaged, and the
  // entries come back as they were.
  std::string copy;
  if (saveDirectoryFile(kDirectoryFile, dir, &copy) != 0) return "not saved";
  if (wrong == copy.empty()) return "a damaged file's copy missing, or a sound one copied";
  if (!copy.empty()) {
    const std::string kept = readHostFile(platform::resolveDosName(copy));
    // Deleted before the comparison, so that a mismatch does not leave the copy lying there for
    // the next input.
    platform::dosDelete(copy);
    if (kept != bytes) return "the copy is not the file as it was";
  }
  // The comparison is with the padded bytes, not the input: a short last record is written out at
  // full length.
  if (readHostFile(path) != expected) return "the saved file is not the entries";
  DirectoryFile again;
  if (loadDirectoryFile(kDirectoryFile, again) != DirLoad::loaded || entriesBytes(again.entries) != expected)
    return "the saved file does not read back";
  return {};
}

// Imports the same text twice into one list. The first import starts from an empty list, so its
// count must equal the list's size; the second must find everything there and change no byte.
std::string checkDialingListInput(std::string_view text) {
  std::vector<DirRecord85> entries;
  const ImportReport first = importDialingList(text, entries);
  if (first.added != entries.size()) return std::to_string(first.added) + " added, " + std::to_string(entries.size()) + " there";
  std::set<std::string> keys;
  for (const DirRecord85& entry : entries) {
    if (const std::string bad = unheldEntry(entry); !bad.empty()) return bad;
    if (!recordProblems(entry).empty()) return "an imported entry with " + recordProblems(entry).front() + " too long";
    if (entry.common.boardName.empty() || entryAddress(entry).empty()) return "an entry without a name or an address";
    // Doubles are judged by addressKey, so two addresses written differently count as one when
    // their keys are equal.
    if (!keys.insert(addressKey(entryAddress(entry))).second) return "a double: " + entryAddress(entry);
  }
  const std::string before = entriesBytes(entries);
  const ImportReport second = importDialingList(text, entries);
  if (second.added != 0 || entriesBytes(entries) != before) return "a second import added something";
  // More than first.added is fine, since a text that names one board twice adds it once but can
  // meet it twice in the second import.
  if (second.alreadyThere < first.added) return "a second import missed an entry it had";
  return {};
}
