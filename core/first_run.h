#pragma once
// The files telvor brings to a new home directory (platform/home.h writes
// those that are missing), and the line that tells a new user where to
// begin.
#include <string>

#include "platform/dos/home.h"

// The default files (the help screen, and the sample scripts for a new
// SCRIPT folder); the pointers stay valid for the whole run.
const platform::DefaultFile* telvorDefaultFiles(int* count);

// Whether this run is the home directory's first: main sets it from
// prepareHome.
extern bool firstStartOfHome;

// The key that shows the help screen, the dialing menu's key and, on the
// virtual modem, how to call a board, from the bindings in force: "F1: the
// keys.  Alt-D: dialing directory.  To call a board: ATDT host:port". A
// part whose key is not bound is left out.
std::string firstStartLine();
// On a first start, the line in the terminal window through the console
// writer, with the line end after it.
void showFirstStartLine();
