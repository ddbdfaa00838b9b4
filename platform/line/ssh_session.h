#pragma once
// An SSH call, as a direct line (line_ssh.h) and the virtual modem
// (virtual_modem.h) make it: a shell on a pty at USER@HOST[:PORT], on
// libssh, driven without ever blocking from the line's service and wait.
//
// The call is made in steps: the TCP connect (every resolved address in
// turn), the handshake, the host key checked against ~/.ssh/known_hosts,
// /etc/ssh/ssh_known_hosts and the known_hosts of the home directory (where
// a key the user accepts is stored; an unknown key is asked about, a
// changed one refused), then the login as ssh makes it: the "none" method
// (boards that let anyone in), the agent (SSH_AUTH_SOCK), the keys
// ~/.ssh/id_ed25519, id_ecdsa and id_rsa (a passphrase asked when one is
// needed), keyboard-interactive, the password; three wrong passwords end
// it. Then a session channel with a pty (TERM from lineTerminalType, 80
// columns by lineTerminalRows) and a shell. Whatever needs the user is a
// question to the line (line_backend.h); meanwhile the call waits. While
// the call waits on the host, the host must answer within the time given.
//
// Secrets are never written anywhere, and the copies held here are wiped
// once libssh has taken them.
#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/line/line_backend.h"

namespace platform {

struct SshTarget {
  std::string user;
  std::string host;
  std::uint16_t port = 22;
};

// "USER@HOST[:PORT]" (the user is what comes before the last "@"; an IPv6
// address in brackets); false with a reason for the user.
bool parseSshTarget(std::string_view text, SshTarget* target, std::string* error);
// "user@host:port" for messages.
std::string sshTargetText(const SshTarget& target);

// How long the host may leave a step of the call unanswered by default.
constexpr std::uint32_t kSshAnswerMs = 30'000;

struct SshSession;

// Starts the call: the name is looked up (which blocks while the resolver
// works, as for every line) and the connect begun. Null, with the reason,
// when it cannot even begin.
SshSession* sshStart(Line& line, const SshTarget& target, std::uint32_t answerMs, std::string* error);
// Ends the call (the host is told when the connection still stands) and
// frees it. Null is allowed.
void sshEnd(SshSession* session);

enum class SshPhase {
  calling,  // being made
  open,     // the shell's channel is open: the carrier
  ended,    // failed (sshFailure says why) or hung up
};
SshPhase sshPhase(const SshSession& session);
// Why the call ended before its channel opened, for the user ("bob@host:22:
// three wrong passwords"); empty when it has not ended so, or ended after.
const std::string& sshFailure(const SshSession& session);

// Does the I/O possible now and moves the call on. Received data goes to
// the line while `deliver` (the modem's command mode holds it back); a host
// that hangs up is seen either way.
void sshService(SshSession& session, bool deliver);
// The descriptor to wait on and its events, and the time the host's answer
// is due, for the one wait; 0 or 1 entries.
int sshCollect(SshSession& session, pollfd* fds, int capacity, std::uint64_t* wakeAtMs, bool deliver);

// Takes one byte for the host; false while the backlog is far past the
// point where CTS dropped (as a socket call's: line_call.h).
bool sshSend(SshSession& session, std::uint8_t byte);
// The backlog of output not yet taken by the channel reached the point
// where CTS drops; whether CTS may be up (it rises again only lower down).
bool sshBacklogged(const SshSession& session);
bool sshClearToSend(SshSession& session);
// A break request on the channel.
void sshSendBreak(SshSession& session);
// The terminal's rows changed: the pty's window is changed with them.
void sshWindowSizeChanged(SshSession& session);
// The user's answer to the session's question (LineBackendOps::answer).
void sshAnswer(SshSession& session, std::uint32_t id, std::string_view text, bool given);

}  // namespace platform
