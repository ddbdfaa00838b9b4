#pragma once
// "exec:COMMAND": a local program on a pty as the remote side of the line,
// started by /bin/sh -c when DTR rises; carrier while it runs. DTR drop
// hangs it up, and the program ending ends the call: either way every
// process of its session goes (process_session.h). The pty starts in raw mode,
// 80 columns by the terminal's rows, with TERM=ansi, as a BBS door would
// find a serial line.
#include <string_view>

#include "platform/line/line_backend.h"

namespace platform {

bool createExecBackend(Line& line, std::string_view command, LineBackend* backend);

}  // namespace platform
