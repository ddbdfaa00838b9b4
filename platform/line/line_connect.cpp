/*
 * Picks a line's backend by comparing its connection text, case-sensitively, with fixed words and
 * prefixes; what follows a prefix goes unparsed to that backend's create function, whose result is
 * returned unchanged.
 */
#include "platform/line/line_connect.h"

#include <string>

#include "platform/line/line_exec.h"
#include "platform/line/line_ssh.h"
#include "platform/line/line_tcp.h"
#include "platform/line/serial_device.h"
#include "platform/line/virtual_modem.h"

namespace platform {

bool createLineBackend(Line& line, std::string_view text, LineBackend* backend) {
  // Writes rest only on a match: "tcp:host:23" leaves "host:23". substr clamps, so text shorter
  // than the prefix simply fails to match.
  const auto after = [&](std::string_view prefix, std::string_view* rest) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    *rest = text.substr(prefix.size());
    return true;
  };
  std::string_view rest;
  if (text.empty() || text == "modem") return createModemBackend(line, backend);
  // Unlike an unknown text, this fails without a notice and leaves *backend untouched.
  if (text == "none") return false;
  if (after("telnet:", &rest)) return createTcpBackend(line, rest, true, backend);
  if (after("tcp:", &rest)) return createTcpBackend(line, rest, false, backend);
  if (after("ssh:", &rest)) return createSshBackend(line, rest, backend);
  if (after("device:", &rest)) return createDeviceBackend(line, rest, backend);
  if (after("exec:", &rest)) return createExecBackend(line, rest, backend);
  lineNotice(line, "unknown connection: " + std::string(text));
  return false;
}

bool connectionIsDirect(std::string_view text) {
  // Only the prefix counts, so a bare "exec:" is direct even though creating its backend fails.
  for (std::string_view prefix : {"telnet:", "tcp:", "ssh:", "exec:"})
    if (text.substr(0, prefix.size()) == prefix) return true;
  return false;
}

}  // namespace platform
