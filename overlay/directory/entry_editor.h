#pragma once
// The directory editor's form: every field of an entry that the resident
// parts and the dialer read, one row each, scrolling through the window.
// Enter and the arrows move from field to field, PgUp and PgDn a page; a
// text is edited in place (the password masked), a choice changes with
// Space and the left and right arrows. Esc leaves, asking whether to keep
// the changes when there are any (a new entry: whether to keep it, unless
// it has neither a name nor an address).
#include <string_view>

#include "ground/dir_layouts.h"

// True when the changes were kept (entry then holds them). newEntry: the
// entry is not in the directory yet (added, or a copy).
bool editDirEntry(DirRecord85& entry, std::string_view title, bool newEntry);

// The choices' texts as the form and the list show them.
std::string_view tollClassName(std::uint8_t code);
