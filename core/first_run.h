#pragma once
// The files telvor brings to a new home directory (platform/home.h writes
// those that are missing).
#include "platform/dos/home.h"

// The default files; the pointers stay valid for the whole run.
const platform::DefaultFile* telvorDefaultFiles(int* count);
