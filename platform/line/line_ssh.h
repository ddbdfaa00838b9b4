#pragma once
// "ssh:USER@HOST[:PORT]": a shell on a pty over SSH (ssh_session.h) as a
// direct line: called when DTR first rises and hung up when it falls, down
// after that until reconnectLine (line_port.h), as telnet: and tcp: are.
// DCD and DSR while the shell's channel is open; CTS low while the call is
// being made (what is typed waits for it) and while the channel has a
// backlog of output. A break is a break request; what the call needs from
// the user (a password, a host key) is a question to the line.
#include <string_view>

#include "platform/line/line_backend.h"

namespace platform {

bool createSshBackend(Line& line, std::string_view target, LineBackend* backend);

}  // namespace platform
