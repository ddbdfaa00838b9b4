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
std::int16_t entryMacroMenu(OverlayArgs& args);
std::int16_t entryDosShell(OverlayArgs& args);
std::int16_t entryHangUp(OverlayArgs& args);
std::int16_t entryRunCommand(OverlayArgs& args);
std::int16_t entrySessionNotice(OverlayArgs& args);
std::int16_t entryHistory(OverlayArgs& args);
std::int16_t entrySaveConfiguration(OverlayArgs& args);
std::int16_t entryLineParameters(OverlayArgs& args);
// A notice that calls the user (args.text: what happened), and the work
// owed after a transfer held the terminal (args.value 1).
std::int16_t entryEventNotice(OverlayArgs& args);
std::int16_t entryBackground(OverlayArgs& args);

// Transfers: the ASCII upload of the file args.text, and the upload file
// picker starting in the folder args.text (args.result: the name picked,
// or "|ESC|"; uploadFileDir: its folder).
std::int16_t entryAsciiUpload(OverlayArgs& args);
std::int16_t entryUploadPicker(OverlayArgs& args);

// What the host may ask for.
std::int16_t entryRemoteSystemRequest(OverlayArgs& args);
std::int16_t entryMarkerReaction(OverlayArgs& args);
// No request granted yet, so none is held back by the last (tests).
void resetRemoteRequests();
// The dialer (overlay/directory/): the dialing menu and directory editor
// (44), cancelling an armed auto-logon or script (33), the connection step
// (37) and the entry's own terminal (50) and line settings (49), which take
// the entry's text and 1 at a connection (0 puts the setup's back).
std::int16_t entryDialingMenu(OverlayArgs& args);
std::int16_t entryCancelAuto(OverlayArgs& args);
std::int16_t entryConnectionStep(OverlayArgs& args);
std::int16_t entryConnectionText49(OverlayArgs& args);
std::int16_t entryConnectionText50(OverlayArgs& args);
// The built-in transfers (overlay/transfer/); what they take and return is
// in xfer/builtin_protocols.h.
std::int16_t entryZmodemReceive(OverlayArgs& args);
std::int16_t entryZmodemSend(OverlayArgs& args);
std::int16_t entryXmodemReceive(OverlayArgs& args);
std::int16_t entryXmodemSend(OverlayArgs& args);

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
std::int16_t entryWorldTime(OverlayArgs& args);
std::int16_t entryChatMode(OverlayArgs& args);
std::int16_t entryCalculator(OverlayArgs& args);
std::int16_t entryModemCommand(OverlayArgs& args);
std::int16_t entryRingMonitor(OverlayArgs& args);
std::int16_t entryBigClock(OverlayArgs& args);
std::int16_t entryMiniDos(OverlayArgs& args);
std::int16_t entryBackwardsText(OverlayArgs& args);
std::int16_t entryBinaryReader(OverlayArgs& args);
std::int16_t entryDirectoryLister(OverlayArgs& args);
std::int16_t entryMessageEncryption(OverlayArgs& args);
std::int16_t entryBoardHelp(OverlayArgs& args);
// The notepad of args.text, the directory entry's notepad text.
std::int16_t entryNotepad(OverlayArgs& args);
// The files the board help and the notepad keep for the connected entry.
std::string boardHelpFile();
std::string boardNoteFile();

// The problems found in TELVOR.CFG at the last load, shown once.
extern std::vector<std::string> configProblems;
// A problem of TELVOR.CFG fitted to one line of the message box.
std::string fittedProblem(std::string_view problem);

// The session notices of this run, oldest first (the history), and the log
// file they are appended to.
constexpr const char* kSessionLogFile = "TELVOR.LOG";
extern std::vector<std::string> sessionNotices;
// Appends one notice: to the history and, with date and time, to the log.
// A notice equal to the one before it, within half a minute of when that
// one was written, is counted instead, and the count is written as its own
// notice before the next different one.
void addSessionNotice(std::string_view text);
// Writes the count of folded repeats now (the history opens, the log
// closes).
void flushSessionNotices();
// No notices, nothing folded, no failure told (tests).
void resetSessionNotices();

// Re-opens the port in use with the configured connection and line
// settings; connectAgain makes its connection again as well, so that a
// direct line that is down comes up (platform::reconnectLine).
void reopenLine(bool connectAgain = false);
