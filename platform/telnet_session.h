#pragma once
// The telnet side of a call (RFC 854/855), on libtelnet, which keeps the
// option states by the Q method of RFC 1143 so no negotiation can loop.
// A client offers and accepts BINARY (RFC 856) and SGA (RFC 858), accepts
// the server's ECHO (RFC 857), answers TTYPE (RFC 1091) with "ANSI" and
// NAWS (RFC 1073) with 80 columns and the terminal's rows; every other
// option is refused. Data is 8-bit, IAC doubled both ways. Without BINARY,
// CR goes out as CR NUL and a received CR NUL becomes CR (RFC 854).
#include <cstddef>
#include <cstdint>
#include <string>

struct telnet_t;

namespace platform {

struct TelnetSession;
void telnetEnd(TelnetSession& session);

struct TelnetSession {
  telnet_t* telnet = nullptr;
  std::string* out = nullptr;  // raw bytes for the socket
  // Where received data goes.
  void (*sink)(void* context, const std::uint8_t* bytes, std::size_t count) = nullptr;
  void* sinkContext = nullptr;
  bool server = false;
  bool localBinary = false;    // we send binary (the peer said DO BINARY)
  bool remoteBinary = false;   // the peer sends binary (it said WILL BINARY)
  bool afterCr = false;        // the last data byte received was CR
  // libtelnet starts inflating on a COMPRESS2 subnegotiation even when the
  // option was never agreed (MCCP, which we refuse), which would turn the
  // rest of the call into garbage. A filter in front drops such
  // subnegotiations; its state survives between reads.
  // It also cuts overlong subnegotiations short, which libtelnet would
  // report byte by byte. It frames the stream as libtelnet does: the byte
  // after WILL, WONT, DO or DONT is an option, even one of value IAC.
  enum class Filter : std::uint8_t { data, iac, option, sb, inSb, inSbIac, dropping, droppingIac } filter = Filter::data;
  std::size_t sbLength = 0;

  TelnetSession() = default;
  TelnetSession(const TelnetSession&) = delete;
  TelnetSession& operator=(const TelnetSession&) = delete;
  ~TelnetSession() { telnetEnd(*this); }
};

// Starts the session and sends the opening offers. A server (an answered
// call) also offers ECHO and SGA, so that a telnet client sends each key.
void telnetBegin(TelnetSession& session, void (*sink)(void*, const std::uint8_t*, std::size_t), void* sinkContext,
                 std::string* out, bool server);
void telnetReceive(TelnetSession& session, const std::uint8_t* bytes, std::size_t count);
void telnetSendByte(TelnetSession& session, std::uint8_t byte);
void telnetSendBreak(TelnetSession& session);

}  // namespace platform
