#pragma once
// "telnet:HOST:PORT" and "tcp:HOST:PORT": a direct connection without a
// modem, made when DTR first rises and dropped when it falls, down after
// that until reconnectLine (line_port.h); DCD and DSR while connected. CTS is low while the connection is being made (what is sent
// then waits for it) and while the socket has a backlog of unsent output.
#include <string_view>

#include "platform/line/line_backend.h"

namespace platform {

bool createTcpBackend(Line& line, std::string_view hostPort, bool telnet, LineBackend* backend);

}  // namespace platform
