#pragma once
// Boards taken from the lists other terminals keep, into directory entries:
//   - an INI dialing list: one "[Board name]" section a board, with the keys
//     Address, Port, ConnectionType (Telnet, Raw, SSH, Modem ...), Username,
//     Password and Comment; other keys are ignored;
//   - a plain list: "name, host[:port]" a line (any address form the dialer
//     takes after the comma), "#" starting a comment line.
// The list is an INI one when a line of it is a "[...]" section head.
// A board whose address an entry has already (same host and port, see
// addressKey) is not added again, so a list imported twice gives no
// doubles. Texts in UTF-8 are turned into code page 437.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ground/dir_layouts.h"

struct ImportReport {
  bool iniList = false;
  std::size_t added = 0;
  std::size_t alreadyThere = 0;
  // Boards not taken or taken in part, and lines not understood: "line 7:
  // ..." or "Board name: ...", one each.
  std::vector<std::string> problems;
};

// Adds the boards of the list's text to entries.
ImportReport importDialingList(std::string_view text, std::vector<DirRecord85>& entries);

// The same from a file (a DOS name, or a host path): false when it cannot be
// read, with a problem that says why.
bool importDialingListFile(std::string_view dosName, std::vector<DirRecord85>& entries, ImportReport& report);

// "5 boards imported, 2 already in the directory".
std::string importSummary(const ImportReport& report);

// The longest list file taken.
constexpr std::size_t kMaxImportBytes = 4u << 20;
