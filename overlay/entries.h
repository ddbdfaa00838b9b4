#pragma once
// The overlay entries built so far; overlay_table.cpp binds each to its
// number. Each takes the OverlayArgs of the call.
#include <string>
#include <vector>

#include "ground/overlay_abi.h"

// Start-up and shut-down.
std::int16_t entryLoadConfiguration(OverlayArgs& args);
std::int16_t entryOpenLine(OverlayArgs& args);
std::int16_t entryRestoreSession(OverlayArgs& args);
std::int16_t entryTerminalReentry(OverlayArgs& args);
std::int16_t entryOptionSearch(OverlayArgs& args);
std::int16_t entryCloseSessionLog(OverlayArgs& args);
std::int16_t entryLeaveScreen(OverlayArgs& args);
std::int16_t entryCloseDevices(OverlayArgs& args);

// The terminal's own services.
std::int16_t entryKeyboardLock(OverlayArgs& args);
std::int16_t entryAntiOff(OverlayArgs& args);
std::int16_t entrySetup(OverlayArgs& args);
std::int16_t entryDosShell(OverlayArgs& args);
std::int16_t entryHangUp(OverlayArgs& args);
std::int16_t entryDialingMenu(OverlayArgs& args);
std::int16_t entryRunCommand(OverlayArgs& args);
std::int16_t entrySessionNotice(OverlayArgs& args);
std::int16_t entryHistory(OverlayArgs& args);
std::int16_t entrySaveConfiguration(OverlayArgs& args);
std::int16_t entryLineParameters(OverlayArgs& args);

// Host mode (overlay/host/).
std::int16_t entryHostMode(OverlayArgs& args);
// Whether a call of entry n through the overlay door reaches a service, not
// the "not available yet" of an entry still to be built.
bool overlayServiceBuilt(int n);

// The tools.
std::int16_t entryExitWindow(OverlayArgs& args);
// The city (args.result, up to 24 characters) and toll class (the return,
// a TollClass) of the number in the current directory entry's phone field.
std::int16_t entryTollLookup(OverlayArgs& args);
std::int16_t entryTextSearch(OverlayArgs& args);
// No text searched for yet (the field starts empty).
void resetTextSearch();

// The problems found in TELVOR.CFG at the last load, shown once.
extern std::vector<std::string> configProblems;

// The session notices of this run, oldest first (the history), and the log
// file they are appended to.
constexpr const char* kSessionLogFile = "TELVOR.LOG";
extern std::vector<std::string> sessionNotices;
// Appends one notice: to the history and, with date and time, to the log.
void addSessionNotice(std::string_view text);

// Re-opens the port in use with the configured connection and line
// settings; connectAgain makes its connection again as well, so that a
// direct line that is down comes up (platform::reconnectLine).
void reopenLine(bool connectAgain = false);
