#pragma once
// Host mode's far end in the unit tests: a Hayes-like modem on COM1 (RING,
// ATA, CONNECT, DCD, a hang-up when DTR drops) with a caller behind it
// who follows a script: each step waits until the caller has been sent a
// text, then types, hangs up, has the operator press a key, or rings. It
// all runs on the virtual clock: a step whose text has come is taken at
// the next wait without time passing.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CallerModem;

struct CallerStep {
  std::string awaited;  // what the caller must have received since the last step ("" none)
  std::function<void(CallerModem&)> act;
  std::uint32_t afterMs = 0;  // and then this long of the platform clock
};

struct CallerModem {
  // What the caller's terminal received while a call was up, in order, and
  // everything the modem was sent in command mode (AT commands).
  std::string received, commands;
  bool online = false, ringing = false, dtr = false;
  std::uint64_t nextRingMs = 0;
  bool guardFired = false;
  bool leaveOnceDown = false;  // the operator presses Esc when the call is down
  int hangUps = 0;  // calls ended by DTR
  std::vector<CallerStep> script;
  std::size_t step = 0;
  std::size_t searchFrom = 0;  // where the next step looks for its text
  std::uint64_t stepDueMs = 0;
  std::uint64_t guardMs = 0;   // past this time of the clock the operator presses Esc for good
  std::string commandLine;

  // The caller's actions.
  void types(const std::string& bytes);
  void hangsUp();
  void rings();
  // Received since the start, with the ANSI colour sequences taken out.
  std::string plainReceived() const;
  bool scriptDone() const { return step >= script.size(); }
};

// The text without its ANSI colour sequences.
std::string withoutColours(const std::string& text);

// Attaches the modem to COM1, standing for the connection text (the
// virtual modem, or a real one on a device: line), and opens the port
// (38400 8N1).
void attachCallerModem(CallerModem& modem, const std::string& standsFor = "modem");

// Steps for scripts. The last of a script can be leavingOnceDown().
CallerStep onText(const std::string& awaited, std::function<void(CallerModem&)> act, std::uint32_t afterMs = 0);
CallerStep typing(const std::string& awaited, const std::string& bytes);
CallerStep ringing(const std::string& awaited = {});
CallerStep operatorKey(const std::string& awaited, std::uint16_t key, std::uint32_t afterMs = 0);
// From now on, Esc as soon as no call is up.
CallerStep leavingOnceDown();
// The caller answers the cursor report of ANSI detection.
CallerStep answersAnsi();
// The login of a user, from the name prompt on.
std::vector<CallerStep> loggingIn(const std::string& name, const std::string& password);
