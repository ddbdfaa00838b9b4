#pragma once
// The overlay entries built so far, by number (see overlay_table.cpp for
// the table). Each takes the OverlayArgs of the call.
#include <string>
#include <vector>

#include "ground/overlay_abi.h"

// Start-up and shut-down.
std::int16_t entryLoadConfiguration(OverlayArgs& args);   // 46
std::int16_t entryOpenLine(OverlayArgs& args);            // 20
std::int16_t entryRestoreSession(OverlayArgs& args);      // 51
std::int16_t entryTerminalReentry(OverlayArgs& args);     // 24
std::int16_t entryOptionSearch(OverlayArgs& args);        // 22
std::int16_t entryCloseSessionLog(OverlayArgs& args);     // 47
std::int16_t entryLeaveScreen(OverlayArgs& args);         // 30
std::int16_t entryCloseDevices(OverlayArgs& args);        // 23

// The terminal's own services.
std::int16_t entryKeyboardLock(OverlayArgs& args);        // 7
std::int16_t entryAntiOff(OverlayArgs& args);             // 11
std::int16_t entrySetup(OverlayArgs& args);               // 21
std::int16_t entryDosShell(OverlayArgs& args);            // 27
std::int16_t entryHangUp(OverlayArgs& args);              // 28
std::int16_t entryRunCommand(OverlayArgs& args);          // 31
std::int16_t entrySessionNotice(OverlayArgs& args);       // 36
std::int16_t entryHistory(OverlayArgs& args);             // 41
std::int16_t entrySaveConfiguration(OverlayArgs& args);   // 48
std::int16_t entryLineParameters(OverlayArgs& args);      // 52

// The problems found in TELVOR.CFG at the last load, shown once.
extern std::vector<std::string> configProblems;

// The session notices of this run, oldest first (the history), and the log
// file they are appended to.
constexpr const char* kSessionLogFile = "TELVOR.LOG";
extern std::vector<std::string> sessionNotices;
// Appends one notice: to the history and, with date and time, to the log.
void addSessionNotice(std::string_view text);

// Re-opens the port in use with the configured connection and line settings.
void reopenLine();
