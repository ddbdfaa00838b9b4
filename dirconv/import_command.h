#pragma once
// "dirconv --import FILE": the boards of another terminal's dialing list
// (an INI dialing list, or a plain "name, host[:port]" list) added to
// PHONE\TELVOR.DIR in the current directory, without a screen. Boards the
// directory has already (same address and port) are not added again.
#include <cstdio>
#include <string>

// What it did goes to out, what went wrong to err ("dirconv: ..."). The
// exit code: 0 when the list was read and the directory is written (or had
// nothing to take), 1 when the list or the directory could not be read or
// the directory not written; the directory is then as it was.
int importIntoDirectory(const std::string& listPath, std::FILE* out, std::FILE* err);
