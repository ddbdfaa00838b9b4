#pragma once
// An SSH server for the tests, on libssh's server API, in a thread of the
// test on a loopback port: the logins a real account cannot be used for
// here (password, keyboard-interactive, none), a board behind them, and
// the hosts that misbehave (garbage for a banner, a drop in the handshake,
// algorithms nobody knows, silence). It takes one call after another until
// it is destroyed; what it saw is kept for the test to read.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SshServerSetup {
  enum Behaviour {
    board,         // logs in as set below, then the board
    garbage,       // sends text that is no SSH banner
    dropHandshake, // sends a banner, reads the client's, hangs up
    unknownAlgorithms,  // a banner and a key exchange offer of made-up names
    silent,        // takes the connection and never says anything
  } behaviour = board;
  bool allowNone = false;
  bool allowPassword = false;
  std::string password;  // the one that lets you in ("" is a valid one)
  bool allowKbdint = false;
  // Keyboard-interactive: a name shown (echo) and a PIN (hidden).
  std::string kbdintName, kbdintPin;
  // The board: "raw" echoes every byte as it comes; otherwise it greets,
  // and answers each line ended by CR with "you said: LINE\r\n".
  bool rawEcho = false;
};

class SshTestServer {
 public:
  explicit SshTestServer(SshServerSetup setup);
  ~SshTestServer();
  SshTestServer(const SshTestServer&) = delete;
  SshTestServer& operator=(const SshTestServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "[127.0.0.1]:PORT ssh-ed25519 KEY", the line known_hosts keeps for it.
  std::string knownHostsLine() const;

  // What the server saw, copied under its lock.
  struct Seen {
    std::vector<std::string> passwords;  // every password tried, in order
    std::vector<std::string> kbdintAnswers;
    std::string term;
    int columns = 0, rows = 0;
    std::vector<int> windowRows;  // rows of each window change
    int connections = 0;
    int closedByClient = 0;       // calls the client ended (EOF seen)
    bool shellStarted = false;
  };
  Seen seen() const;

 private:
  void run();
  void serve(int fd);
  void serveBoard(int fd);

  SshServerSetup setup_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::string keyBase64_, keyType_, privateBase64_;
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  Seen seen_;
  std::thread thread_;
};
