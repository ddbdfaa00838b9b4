#pragma once
// A caller on the virtual modem's listening port: a TCP client that speaks
// just enough telnet (it agrees to BINARY both ways, SGA and the server's
// ECHO, and refuses the rest), reads and sends text, and can hand the call
// to a program (lrzsz's rz) for a transfer. Every wait has a limit.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class TelnetCaller {
 public:
  TelnetCaller() = default;
  ~TelnetCaller();
  TelnetCaller(const TelnetCaller&) = delete;
  TelnetCaller& operator=(const TelnetCaller&) = delete;

  bool connect(std::uint16_t port);
  // Waits until the text comes, looking only at what came after the last
  // text found; false at the limit (or when the call ends first).
  bool waitFor(const std::string& text, int ms = 30'000);
  void send(const std::string& text);
  // Everything received, telnet taken out.
  const std::string& received() const { return data_; }
  // What came after the last text found.
  std::string sinceLastFound() const { return data_.substr(consumed_); }
  // Waits until the far end closes the call.
  bool waitClosed(int ms = 30'000);
  bool closed() const { return closed_; }
  // Runs the program with its standard input and output on the call (what
  // came after the last text found first) until it ends; its exit status,
  // or -1 when it had to be killed at the limit. Text is looked for again
  // from where the program's bytes began.
  int runPeer(const std::vector<std::string>& argv, const std::string& cwd, int ms = 60'000);

 private:
  // Reads what comes within ms; false when the call is closed.
  bool readSome(int ms, std::string* passOn = nullptr);
  void decode(const unsigned char* bytes, std::size_t count, std::string& out);
  void answer(unsigned char command, unsigned char option);
  void writeRaw(const std::string& bytes);

  int fd_ = -1;
  bool closed_ = false;
  std::string data_;
  std::size_t consumed_ = 0;
  enum class State { data, iac, option, sb, sbIac } state_ = State::data;
  unsigned char command_ = 0;
  std::set<int> answered_;
};

// A TCP port on 127.0.0.1 that nothing listens on now.
std::uint16_t freeLoopbackPort();
