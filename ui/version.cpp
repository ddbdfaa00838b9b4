#include "ui/version.h"

// Both come from the build (ui/CMakeLists.txt), so that no copy of the
// number can fall behind.
const std::string_view kProgramVersion = TELVOR_VERSION;
const std::string_view kVersionText = TELVOR_SHORT_VERSION;
static_assert(sizeof TELVOR_SHORT_VERSION == 4, "the status line has room for three characters of version");
