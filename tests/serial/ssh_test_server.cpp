/*
 * Plays the host's side of an SSH call so that a test can watch how the client copes. The
 * constructor makes a host key and a loopback listener, then starts one thread that takes calls in
 * turn, each either a scripted fault on the bare socket or a libssh login with a small board
 * behind it. The thread notes what it observes in seen_ under lock_, and the test reads copies of
 * it. The setup, port and key strings are written before the thread starts and not changed after,
 * so they need no lock.
 */
#include "tests/serial/ssh_test_server.h"

#include <arpa/inet.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

// The message API is the plainest way to script a server's side of a login.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {
// Reads and drops what the client sends until it hangs up or the server
// stops; true when the client hung up.
bool readUntilClosed(int fd, const std::atomic<bool>& stop) {
  // The 100 ms poll lets a stop be noticed while the client says nothing. End of file and a read
  // error, such as a reset, both count as the client hanging up.
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return true;
  }
  return false;
}

void writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Most significant byte first, as SSH packets want it: 258 becomes 00 00 01 02.
void putU32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift & 0xFF));
}

// A key exchange offer (RFC 4253, 7.1) naming only algorithms nobody has.
std::string bogusKexInit() {
  std::string payload(1, '\x14');  // SSH_MSG_KEXINIT
  payload.append(16, '\x5A');      // cookie
  const char* lists[] = {"bogus-kex@test.invalid", "bogus-hostkey@test.invalid", "bogus-cipher@test.invalid",
                         "bogus-cipher@test.invalid", "bogus-mac@test.invalid", "bogus-mac@test.invalid",
                         "none", "none", "", ""};
  // Each list goes out as its length and then its names. The order is fixed by the protocol: key
  // exchange, host key, then cipher, MAC, compression and language, each once per direction.
  for (const char* list : lists) {
    putU32(payload, static_cast<std::uint32_t>(std::strlen(list)));
    payload += list;
  }
  payload.push_back('\0');  // no guessed packet follows
  putU32(payload, 0);
  // The whole packet must be a multiple of 8 with at least 4 bytes of padding; the 5 is the length
  // field and the padding count. A payload of 100 gives 105 % 8 = 1, so 7 bytes and 112 in all;
  // one of 200 gives 3, too few, so 11 and 216 in all.
  std::size_t padding = 8 - (5 + payload.size()) % 8;
  if (padding < 4) padding += 8;
  std::string packet;
  // The length covers the padding count, the payload and the padding, but not these four bytes
  // themselves.
  putU32(packet, static_cast<std::uint32_t>(1 + payload.size() + padding));
  packet.push_back(static_cast<char>(padding));
  packet += payload;
  packet.append(padding, '\0');
  return packet;
}

// libssh calls this on the server's thread while serveBoard reads the channel, which must not hold
// the lock then. Returning 0 says the message is dealt with; 1 leaves it to libssh's default
// reply.
int windowChange(ssh_session, ssh_message message, void* data) {
  auto* change = static_cast<std::pair<std::mutex*, SshTestServer::Seen*>*>(data);
  if (ssh_message_type(message) == SSH_REQUEST_CHANNEL &&
      ssh_message_subtype(message) == SSH_CHANNEL_REQUEST_WINDOW_CHANGE) {
    std::lock_guard<std::mutex> hold(*change->first);
    change->second->windowRows.push_back(ssh_message_channel_request_pty_height(message));
    return 0;
  }
  return 1;
}
}  // namespace

SshTestServer::SshTestServer(SshServerSetup setup) : setup_(std::move(setup)) {
  ssh_key key = nullptr;
  ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key);
  char* b64 = nullptr;
  if (key && ssh_pki_export_pubkey_base64(key, &b64) == SSH_OK) {
    keyBase64_ = b64;
    ssh_string_free_char(b64);
  }
  keyType_ = key ? ssh_key_type_to_char(ssh_key_type(key)) : "";
  if (key && ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &b64) == SSH_OK) {
    privateBase64_ = b64;
    ssh_string_free_char(b64);
  }
  ssh_key_free(key);
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  // The port was left at zero, so the kernel picks a free one and getsockname tells which. If a
  // step fails, port_ stays 0.
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(listenFd_, 4) == 0 &&
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
    port_ = ntohs(addr.sin_port);
  // Last, because run at once uses the listener, the setup and the private key.
  thread_ = std::thread([this] { run(); });
}

SshTestServer::~SshTestServer() {
  // The thread must be gone before the listener is closed, since run still polls that descriptor
  // until it sees the flag.
  stop_ = true;
  thread_.join();
  close(listenFd_);
}

std::string SshTestServer::knownHostsLine() const {
  return "[127.0.0.1]:" + std::to_string(port_) + " " + keyType_ + " " + keyBase64_;
}

SshTestServer::Seen SshTestServer::seen() const {
  std::lock_guard<std::mutex> hold(lock_);
  return seen_;
}

void SshTestServer::run() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      // Counted before the call is served, so a test can wait for a connection that is still in
      // progress.
      std::lock_guard<std::mutex> hold(lock_);
      ++seen_.connections;
    }
    serve(fd);
  }
}

// Takes over the descriptor. Only calls that the client ended are counted at the bottom; after
// dropHandshake the flag stays false, as the server hung up.
void SshTestServer::serve(int fd) {
  bool clientClosed = false;
  switch (setup_.behaviour) {
    case SshServerSetup::board:
      serveBoard(fd);  // closes fd
      return;
    case SshServerSetup::garbage:
      writeAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\n\r\n" + std::string(400, 'x'));
      clientClosed = readUntilClosed(fd, stop_);
      break;
    case SshServerSetup::dropHandshake: {
      writeAll(fd, "SSH-2.0-TestServer\r\n");
      pollfd p{fd, POLLIN, 0};
      char buffer[256];
      if (poll(&p, 1, 5000) == 1) (void)!read(fd, buffer, sizeof buffer);  // the client's banner
      break;
    }
    case SshServerSetup::unknownAlgorithms:
      // The offer in the same write as the banner, before the client's
      // banner came: libssh then may end on a socket error that hides the
      // reason, which the client must still find.
      writeAll(fd, "SSH-2.0-TestServer\r\n" + bogusKexInit());
      clientClosed = readUntilClosed(fd, stop_);
      break;
    case SshServerSetup::silent:
      clientClosed = readUntilClosed(fd, stop_);
      break;
  }
  close(fd);
  std::lock_guard<std::mutex> hold(lock_);
  if (clientClosed) ++seen_.closedByClient;
}

void SshTestServer::serveBoard(int fd) {
  // This bind never listens; it only lends the host key to the socket that run accepted. The key
  // is imported afresh for each call because the previous bind freed its own.
  ssh_bind bind = ssh_bind_new();
  // The bind takes the key it is given, and frees it with itself.
  ssh_key key = nullptr;
  ssh_pki_import_privkey_base64(privateBase64_.c_str(), nullptr, nullptr, nullptr, &key);
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, key);
  ssh_session session = ssh_new();
  long timeout = 10;
  ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout);
  ssh_channel channel = nullptr;
  bool shell = false;
  int methods = 0;
  if (setup_.allowPassword) methods |= SSH_AUTH_METHOD_PASSWORD;
  if (setup_.allowKbdint) methods |= SSH_AUTH_METHOD_INTERACTIVE;
  if (ssh_bind_accept_fd(bind, session, fd) == SSH_OK && ssh_handle_key_exchange(session) == SSH_OK) {
    ssh_set_auth_methods(session, methods);
    bool in = false;
    // Runs until a shell is granted, the server stops, or no further message comes because the
    // session ended or failed.
    while (!shell && !stop_) {
      ssh_message message = ssh_message_get(session);
      if (!message) break;
      const int type = ssh_message_type(message), subtype = ssh_message_subtype(message);
      bool replied = false;
      if (type == SSH_REQUEST_AUTH) {
        if (subtype == SSH_AUTH_METHOD_NONE && setup_.allowNone) {
          in = true;
        } else if (subtype == SSH_AUTH_METHOD_PASSWORD && setup_.allowPassword) {
          // Noted whether right or wrong. The comparison is exact, so "open sesame" does not open
          // "Open Sesame".
          const std::string tried = ssh_message_auth_password(message);
          std::lock_guard<std::mutex> hold(lock_);
          seen_.passwords.push_back(tried);
          in = tried == setup_.password;
        } else if (subtype == SSH_AUTH_METHOD_INTERACTIVE && setup_.allowKbdint) {
          // This login takes two rounds. The first request is answered with the prompts, and
          // replied keeps the code below from also sending a refusal; the second brings the
          // answers, and any number but two is refused.
          if (!ssh_message_auth_kbdint_is_response(message)) {
            const char* prompts[] = {"Name: ", "PIN: "};
            // One flag per prompt: the name may be shown as it is typed, the PIN not.
            char echo[] = {1, 0};
            ssh_message_auth_interactive_request(message, "board", "Say who you are", 2, prompts, echo);
            replied = true;
          } else if (ssh_userauth_kbdint_getnanswers(session) == 2) {
            const std::string name = ssh_userauth_kbdint_getanswer(session, 0);
            const std::string pin = ssh_userauth_kbdint_getanswer(session, 1);
            std::lock_guard<std::mutex> hold(lock_);
            seen_.kbdintAnswers.push_back(name);
            seen_.kbdintAnswers.push_back(pin);
            in = name == setup_.kbdintName && pin == setup_.kbdintPin;
          }
        }
        if (!replied) {
          if (in) {
            ssh_message_auth_reply_success(message, 0);
          } else {
            // The refusal names the methods still open, so that the client can try again.
            ssh_message_auth_set_methods(message, methods);
            ssh_message_reply_default(message);
          }
        }
      } else if (type == SSH_REQUEST_CHANNEL_OPEN && subtype == SSH_CHANNEL_SESSION && in && !channel) {
        channel = ssh_message_channel_request_open_reply_accept(message);
      } else if (type == SSH_REQUEST_CHANNEL && subtype == SSH_CHANNEL_REQUEST_PTY) {
        // Recorded before the reply, so that a test finds the values as soon as its call is up.
        std::lock_guard<std::mutex> hold(lock_);
        seen_.term = ssh_message_channel_request_pty_term(message);
        seen_.columns = ssh_message_channel_request_pty_width(message);
        seen_.rows = ssh_message_channel_request_pty_height(message);
        ssh_message_channel_request_reply_success(message);
      } else if (type == SSH_REQUEST_CHANNEL && subtype == SSH_CHANNEL_REQUEST_SHELL) {
        ssh_message_channel_request_reply_success(message);
        shell = true;
      } else {
        // Anything else is refused, including a channel opened before the login or a second one.
        ssh_message_reply_default(message);
      }
      ssh_message_free(message);
    }
  }
  bool clientClosed = false;
  if (shell && channel) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      seen_.shellStarted = true;
    }
    // The callback keeps a pointer to this local pair, so it has to be taken off again before the
    // block ends.
    std::pair<std::mutex*, Seen*> change{&lock_, &seen_};
    ssh_set_message_callback(session, windowChange, &change);
    if (!setup_.rawEcho) ssh_channel_write(channel, "Welcome to the test board\r\n", 27);
    std::string line;
    while (!stop_) {
      char buffer[4096];
      // Zero means either that nothing came within 100 ms or that the channel ended, hence the
      // extra EOF check.
      const int n = ssh_channel_read_timeout(channel, buffer, sizeof buffer, 0, 100);
      if (n == SSH_ERROR || n == SSH_EOF || (n == 0 && ssh_channel_is_eof(channel))) {
        clientClosed = true;
        break;
      }
      if (n <= 0) continue;
      if (setup_.rawEcho) {
        ssh_channel_write(channel, buffer, static_cast<std::uint32_t>(n));
        continue;
      }
      // A line may arrive in pieces: "hel" and then "lo\r" still gives one answer, "you said:
      // hello".
      for (int i = 0; i < n; ++i) {
        if (buffer[i] != '\r') {
          line.push_back(buffer[i]);
          continue;
        }
        const std::string answer = "you said: " + line + "\r\n";
        ssh_channel_write(channel, answer.data(), static_cast<std::uint32_t>(answer.size()));
        line.clear();
      }
    }
    ssh_set_message_callback(session, nullptr, nullptr);
  } else if (!stop_) {
    // Without a shell, a lost connection means the client left during the login, as when the user
    // cancels. A stop by the test is not counted.
    clientClosed = !ssh_is_connected(session);
  }
  // The channel belongs to the session and so goes first. The hang-up is counted only after
  // everything is closed.
  if (channel) ssh_channel_free(channel);
  ssh_disconnect(session);
  ssh_free(session);
  ssh_bind_free(bind);
  std::lock_guard<std::mutex> hold(lock_);
  if (clientClosed) ++seen_.closedByClient;
}
