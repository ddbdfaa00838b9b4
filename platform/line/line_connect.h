#pragma once
// Turns a port's connection text into its backend (the forms are listed in
// line_port.h).
#include <string_view>

#include "platform/line/line_backend.h"

namespace platform {

// False, with a notice on the line, when the text names nothing usable or
// the device cannot be opened.
bool createLineBackend(Line& line, std::string_view text, LineBackend* backend);

// telnet:, tcp:, ssh: and exec:, which connect once and stay down after (line_port.h).
bool connectionIsDirect(std::string_view text);

}  // namespace platform
