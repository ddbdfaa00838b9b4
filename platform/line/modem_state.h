#pragma once
// The virtual modem's state (virtual_modem.h), shared by its line backend
// (virtual_modem.cpp: calls, rings, the escape) and its command execution
// (modem_execute.cpp).
#include <array>
#include <cstdint>
#include <string>

#include "platform/line/line_backend.h"
#include "platform/line/line_call.h"
#include "platform/line/modem_commands.h"
#include "platform/line/ssh_session.h"

namespace platform {

enum class CallState { none, dialing, online, ringing };

struct Modem {
  Line* line = nullptr;
  // Settings
  bool echo = true, verbose = true, quiet = false;
  int dcdMode = 1;  // &C1: DCD follows the carrier
  int dtrMode = 2;  // &D2: DTR drop hangs up
  std::array<std::uint8_t, 32> s{};
  // Command line
  CommandLineReader reader;
  bool commandMode = true;  // bytes from the terminal are commands
  // The call
  CallState state = CallState::none;
  LineCall call;
  // An SSH call (ATDT ssh:...) instead of the socket's: the session has the
  // connection, and call.socket stays closed.
  SshSession* ssh = nullptr;
  std::uint64_t dialDeadline = 0;
  bool dtr = false;
  // The +++ escape
  std::uint64_t lastTransmitMs = 0, lastPlusMs = 0;
  int plusCount = 0;
  // Incoming calls
  int listenFd = -1;
  std::uint16_t listeningOn = 0;
  std::string listeningAt;  // the address asked for (empty: 127.0.0.1)
  int rings = 0;
  std::uint64_t nextRingMs = 0, ringOffMs = 0;
};

// --- virtual_modem.cpp ------------------------------------------------------
// The factory settings (AT&F, ATZ).
void modemDefaults(Modem& m);
// CTS, DSR, DCD and RI as the call and the settings make them.
void modemUpdateInputs(Modem& m);
// A result code, verbose or numeric, unless ATQ1 silenced them.
void modemSay(Modem& m, ModemResult result);
// Ends any call and returns to command mode.
void modemHangUp(Modem& m);
// A dial that failed before a connection: the reason ("cannot connect to
// host:23: connection refused") for the user and the history, then, with
// verbose results, as a line of its own ahead of NO CARRIER, which stays the
// last line so that a script waiting for it still sees it.
void modemCallFailed(Modem& m, const std::string& reason);
// From command mode to the call's data (a new call, or ATO): CONNECT.
void modemResumeData(Modem& m);
// Answers a ringing call (ATA, or S0 rings); NO CARRIER when none rings.
void modemAnswer(Modem& m);

// --- modem_execute.cpp ------------------------------------------------------
// One byte from the terminal in command mode: echoed, assembled into a
// command line, which runs when complete.
void modemCommandByte(Modem& m, std::uint8_t byte);

}  // namespace platform
