// Entries 42 and 43: the board help and the notepad, a text for each board
// of the dialing directory kept in a file of its own beside the directory,
// PHONE\HELP.NNN and PHONE\NOTE.NNN for the entry numbered NNN (000 when no
// board has been dialled). Both are edited on the whole screen and saved
// when the user says so. The directory record's notepad text, which is
// handed to the notepad and holds no more than 33 characters, stands above
// the note as its heading; it is edited with the directory entry.
#include <cstdio>
#include <string>
#include <string_view>

#include "ground/session.h"
#include "overlay/entries.h"
#include "overlay/tools/text_editor.h"
#include "overlay/tools/tool_screen.h"

namespace {

std::string boardFile(const char* stem) {
  char name[32];
  std::snprintf(name, sizeof name, "PHONE\\%s.%03u", stem, static_cast<unsigned>(connectedEntryNumber));
  return name;
}

std::string titleFor(std::string_view what) {
  std::string title(what);
  const std::string_view board = currentDirEntry.common.boardName.view();
  if (connectedEntryNumber != 0 && !board.empty()) title.append(": ").append(board);
  return title;
}

std::int16_t editBoardText(const std::string& file, std::string_view what, std::string_view heading) {
  ToolScreen saved;
  takeToolScreen(saved);
  const bool written = editTextFile(file, titleFor(what), heading);
  giveToolScreenBack(saved);
  return written ? 1 : 0;
}

}  // namespace

std::string boardHelpFile() { return boardFile("HELP"); }
std::string boardNoteFile() { return boardFile("NOTE"); }

std::int16_t entryBoardHelp(OverlayArgs&) { return editBoardText(boardHelpFile(), "Board help", {}); }

std::int16_t entryNotepad(OverlayArgs& args) { return editBoardText(boardNoteFile(), "Notepad", args.text.view()); }
