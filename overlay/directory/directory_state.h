#pragma once
// The dialing directory while the dialer works on it: PHONE\TELVOR.DIR read
// whole each time the menu opens, the entries tagged for dialling in turn,
// and the entry the last call reached.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ground/dir_file.h"
#include "ground/pstring.h"

extern DirectoryFile dialDirectory;
// One byte an entry: non-zero when the entry is tagged.
extern std::vector<std::uint8_t> dialTags;
// The entry the call in progress was made to (an index into the entries),
// for the connection step that counts the call; -1 when none.
extern int connectedIndex;
// What was searched for and imported last, offered again.
extern PString<255> dialSearchText, dialImportName;

// Reads the file. A damaged one opens with its notices shown (a box, and
// each one among the session notices); a file that cannot be used (the
// old layout, unreadable, too large) is named in a box and the result is
// false. The tags stay when the file holds as many entries as before.
bool openDialDirectory();
// Writes the entries; a box says so when that fails (the file is then as
// it was). The copy a damaged file gets is named in a box too.
bool saveDialDirectory();

// Entries tagged, in the order of the list.
std::vector<std::size_t> taggedEntries();

// Tests: nothing read, nothing tagged.
void resetDialDirectory();
