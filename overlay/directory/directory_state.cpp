/*
 * Holds the dialing directory in memory along with what the list keeps between two visits: the
 * tags, the index of the connected entry and the last prompt texts. openDialDirectory reads the
 * file anew and has to come before the list is used; saveDialDirectory writes the whole directory
 * back. Tags belong to entries by position alone, so both vectors must change together.
 */
#include "overlay/directory/directory_state.h"

#include <string>

#include "core/help_screen.h"
#include "ground/session.h"
#include "overlay/entries.h"
#include "ui/frames.h"

DirectoryFile dialDirectory;
std::vector<std::uint8_t> dialTags;
int connectedIndex = -1;
PString<255> dialSearchText, dialImportName;

namespace {
// "Alt-I shows what is wrong": the key of the history, where the notices are.
std::string whereTheNoticesAre() {
  // Names the first key bound to the history, or the history alone when no key is.
  for (int code = 0; code < kKeyMacroCount; ++code)
    if (code != kCommandSlot && keyBoundTo(static_cast<std::uint8_t>(code), "@HISTORY"))
      return helpKeyName(static_cast<std::uint8_t>(code)) + " shows what is wrong";
  return "The history shows what is wrong";
}
}  // namespace

bool openDialDirectory() {
  const std::size_t before = dialDirectory.entries.size();
  std::uint16_t error = 0;
  const DirLoad result = loadDirectoryFile(kDirectoryFile, dialDirectory, &error);
  if (result != DirLoad::loaded && result != DirLoad::missing) {
    const std::string text = dirLoadText(result, kDirectoryFile, error);
    addSessionNotice(text);
    messageBox("The dialing directory cannot be opened", text);
    dialDirectory = DirectoryFile{};
    return false;
  }
  // Tags outlast a reload only while the number of entries stays the same; otherwise all are
  // cleared.
  if (dialTags.size() != dialDirectory.entries.size() || dialDirectory.entries.size() != before)
    dialTags.assign(dialDirectory.entries.size(), 0);
  if (!dialDirectory.notices.empty()) {
    for (const std::string& notice : dialDirectory.notices) addSessionNotice(notice);
    messageBox("PHONE\\TELVOR.DIR is damaged", whereTheNoticesAre());
  }
  return true;
}

bool saveDialDirectory() {
  std::string copy;
  const std::uint16_t error = saveDirectoryFile(kDirectoryFile, dialDirectory, &copy);
  if (!copy.empty()) {
    addSessionNotice("The damaged dialing directory was kept as " + copy);
    messageBox("The damaged file is kept as", copy);
  }
  if (error == 0) return true;
  messageBox("Problem writing file", std::string(kDirectoryFile) + " (error " + std::to_string(error) + ")");
  return false;
}

std::vector<std::size_t> taggedEntries() {
  std::vector<std::size_t> out;
  // Both limits count: after a failed load the directory is empty while dialTags keeps its old
  // size.
  for (std::size_t i = 0; i < dialTags.size() && i < dialDirectory.entries.size(); ++i)
    if (dialTags[i]) out.push_back(i);
  return out;
}

void resetDialDirectory() {
  dialDirectory = DirectoryFile{};
  dialTags.clear();
  connectedIndex = -1;
  dialSearchText.clear();
  dialImportName.clear();
}
