#pragma once
// Dialling the directory's entries through the line of the port in use:
// the virtual modem ("ATDT host:port", "ATDT tcp:host:port", "ATDT
// ssh:user@host"), or a real Hayes modem on a device: line with the setup's
// init, dial and hang-up strings. The entries are tried in turn, each up to
// redial_tries times, with a count-down of redial_pause seconds between two
// tries; any key stops. The modem's words (CONNECT, NO CARRIER and the
// reason before it, BUSY ...) are read here and shown in the dialer's box,
// so they never reach the terminal screen; what the host sends after the
// CONNECT line stays in the driver's ring for the terminal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class DialLine : std::uint8_t { virtualModem, hayesModem, direct, none };
// What the port in use is connected to, by its connection text.
DialLine dialLineKind();

// What a line the modem sent says about a dial.
enum class ModemWord : std::uint8_t {
  other,    // an echo, a reason, RING: nothing decided
  ok,       // OK (to the init string)
  connect,  // CONNECT, with or without a speed, or its number
  failed,   // NO CARRIER, BUSY, NO ANSWER, NO DIALTONE, ERROR ... or their numbers
};
ModemWord classifyModemLine(std::string_view line);

// Sends a modem string of the setup: the caret notation gives control
// characters (^M is CR), "~" waits half a second. False when the line
// stopped taking it.
bool sendModemString(std::string_view text);
// The command line that dials the address (without its CR).
std::string dialCommand(DialLine line, std::string_view address);

// Dials the entries (indices into dialDirectory) in turn until one
// answers; that entry's index, or -1 when none did or a key stopped it.
int dialInTurn(const std::vector<std::size_t>& queue);
