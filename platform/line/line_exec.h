#pragma once
// "exec:COMMAND": a local program on a pty as the remote side of the line,
// started by /bin/sh -c when DTR first rises; carrier while it runs. DTR
// drop hangs it up, and the program ending ends the call: either way every
// process of its session goes (process_session.h), and it is not started
// again until reconnectLine. The pty is 80 columns by the terminal's rows
// with TERM set as the terminal handed it (setLineTerminalType), and has a
// terminal's usual line discipline unless the port asks for a raw line
// (setLineExecRawTty), as a door written for a bare serial line expects.
#include <string_view>

#include "platform/line/line_backend.h"

namespace platform {

bool createExecBackend(Line& line, std::string_view command, LineBackend* backend);

}  // namespace platform
