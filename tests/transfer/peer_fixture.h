#pragma once
// The far end of a transfer as a real program: lrzsz's sz, rz, sx or rx
// with its standard input and output on a socket, reached over a tcp: line
// (through a relay thread that counts, damages or cuts what passes), a
// telnet: line (inetutils telnetd running it on a pty) or a device: line
// (a socat pty pair). Every wait is bounded, on the host's clock.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/support/spine_fixture.h"
#include "tests/support/socat_host.h"

// A program with its standard input and output on one descriptor and its
// messages in a file; killed if it is still running at the end.
struct PeerProgram {
  pid_t pid = -1;
  bool start(const std::vector<std::string>& argv, int stdio, const std::string& cwd, const std::string& logFile);
  // Its exit status, or -1 when it did not end within ms (it is killed then).
  int wait(int ms);
  ~PeerProgram();
};

// Copies between the line's socket and the program's, both ways, without
// blocking either. Set before start(): bytes to damage (by their count from
// the start of each direction) and a count after which the connection is
// cut, as a dropped call would cut it.
struct Relay {
  int lineFd = -1, peerFd = -1;
  std::vector<std::uint64_t> damageToLine, damageToPeer;
  std::uint64_t cutToLineAfter = UINT64_MAX, cutToPeerAfter = UINT64_MAX;
  std::atomic<std::uint64_t> toLine{0}, toPeer{0};
  std::atomic<bool> finished{false};
  void start();
  ~Relay();

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
  void run();
};

// A socat process with its messages on a pipe, for telnetd and pty pairs.
// socat as the tests of the lines run it, read for any message.
struct SocatProcess : test_tools::Socat {
  // Reads its messages until one contains `what`; the rest of that line, or
  // empty at the limit.
  std::string waitFor(const std::string& what, int ms);
};

class PeerTest : public SpineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A file of n pseudo-random bytes (seeded by n and salt) under home.
  std::string makeFile(const std::string& name, std::size_t n, std::uint32_t salt = 0);
  std::string fileAt(const std::string& name) { return readFile(name); }

  // COM1 on a tcp: line to a listener of the test's; the accepted socket.
  int connectTcp();
  // The program on the far end of a tcp: line, with a relay between whose
  // damage and cuts `setUp` sets.
  bool startOnTcp(const std::vector<std::string>& argv, const std::string& cwd, void (*setUp)(Relay&) = nullptr);
  // The program run by telnetd on the far end of a telnet: line.
  bool startOnTelnet(const std::string& command, const std::string& cwd);
  // The program on the far end of a socat pty pair, our side a device: line.
  bool startOnPty(const std::string& command, const std::string& cwd);
  // Waits for the program (bounded) and returns its status; its messages
  // go to the test's output when it failed.
  int peerStatus(int ms = 20'000);
  std::string peerLog();

  // Runs an entry as the transfer menu would.
  std::int16_t run(int entry, const std::string& text = {}, std::int16_t value = 0);

  // A new one for each connection (a resume makes a second).
  std::unique_ptr<PeerProgram> peer;
  std::unique_ptr<Relay> relay;
  std::unique_ptr<SocatProcess> socat;
  std::string logFile;
  int listenFd = -1;
};
