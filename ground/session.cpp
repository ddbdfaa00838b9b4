/*
 * Defines the shared session state and puts it back to first-run defaults. Until
 * resetSessionRecords has run, nearly all of it is plain zero, including both translation tables,
 * which would turn every byte into 0. The reset works in place on flags, options, tables and
 * records, but leaves the scroll buffer's allocation and the terminal colours alone.
 */
#include "ground/session.h"

#include <cstring>

#include "ground/default_keys.h"

bool online, connectPending, autoLogonArmed, captureOpen, scriptRunning, printerEcho;
bool antiOffActive, keyboardLocked, doorwayActive, exitRequested;
std::int16_t exitCode;
bool lastCarrier;
std::uint8_t receivedByte;
bool escapePending;

std::uint8_t lineMatchBuffer[kLineMatchSize];
// Runs from 0 to 60; at 60 the next store goes back to slot 0 and sets lineMatchWrapped.
std::uint16_t lineMatchPos;
bool lineMatchWrapped;

std::uint8_t* scrollLineBuffer;
std::uint16_t scrollLineCount;

std::uint16_t lastClockTick;
std::uint8_t antiOffCounter;
std::uint32_t onlineStartSeconds;

TerminalOptions terminalOptions;

std::int16_t comPortNumber;
std::uint8_t connectedEntryNumber;
std::uint8_t terminalRows;
bool statusLineShown, lineWatchEnabled;
PString<80> lineWatchText;
bool markerWatchEnabled, eventNotices, audibleBell, noBlink, musicEnabled;
PString<80> uploadDirectory, downloadDirectory;
std::uint8_t termForeground = 7, termBackground = 0;

std::uint8_t receiveTable[256];
std::uint8_t sendTable[256];
PString<50> KeyMacroTable[kKeyMacroCount];
SetupRecord setupRecord;
DirRecord85 currentDirEntry;
LogonRecord logonRecords[kLogonRecordCount];

namespace {
void resetFlags() {
  online = connectPending = autoLogonArmed = captureOpen = scriptRunning = printerEcho = false;
  antiOffActive = keyboardLocked = doorwayActive = exitRequested = false;
  exitCode = 0;
  lastCarrier = false;
  receivedByte = 0;
  escapePending = false;
  std::memset(lineMatchBuffer, 0, sizeof lineMatchBuffer);
  lineMatchPos = 0;
  lineMatchWrapped = false;
  // Only the count goes back to 0: a buffer already allocated stays allocated and its old rows are
  // overwritten.
  scrollLineCount = 0;
  lastClockTick = 0;
  antiOffCounter = 0;
  onlineStartSeconds = 0;
}

void resetSetupRecord() {
  // Must come first, since it clears the whole record, protocol table included; the lines below
  // then set the values that differ from zero.
  setupRecord = SetupRecord{};
  setupRecord.keepAliveByte = 0;
  setupRecord.keepAliveInterval = 60;  // about once a minute
  // Puts the tab stops at columns 9, 17, 25 and so on.
  setupRecord.tabInterval = 8;
  setupRecord.printerPort = 0;
  // Status line: light cyan frame on blue, white texts, yellow settings and
  // indicators, the mode word blue on light grey.
  setupRecord.statusFrameFore = 11;
  setupRecord.statusBack = 1;
  setupRecord.statusTextFore = 15;
  setupRecord.statusSettingsFore = 14;
  setupRecord.statusModeFore = 1;
  setupRecord.statusModeBack = 7;
  const std::uint8_t prompt[4] = {11, 1, 15, 14};
  // The same six colours serve both menus: light cyan frame on blue, white and yellow texts, and a
  // black on cyan bar.
  const std::uint8_t menu[6] = {11, 1, 15, 14, 0, 3};
  std::memcpy(setupRecord.pathPromptColours, prompt, sizeof prompt);
  std::memcpy(setupRecord.protocolMenuColours, menu, sizeof menu);
  std::memcpy(setupRecord.captureMenuColours, menu, sizeof menu);
}
}  // namespace

void resetSessionRecords() {
  resetFlags();
  // Filled by position, so it depends on the field order of TerminalOptions; the single true is
  // destructiveBackspace. 38400 still fits the 16-bit lineBaud, whose limit is 65535.
  terminalOptions = {38400, 'N', 8, 1, terminalAnsi, false, false, false, true, false, false};
  comPortNumber = 1;
  connectedEntryNumber = 0;
  terminalRows = 24;
  statusLineShown = true;
  lineWatchEnabled = false;
  lineWatchText.clear();
  markerWatchEnabled = false;
  eventNotices = true;
  uploadDirectory = "UPLOAD";
  downloadDirectory = "DOWNLOAD";
  audibleBell = true;
  noBlink = false;
  musicEnabled = true;
  // Identity mapping: each byte translates to itself in both directions, for example 200 to 200.
  for (int i = 0; i < 256; ++i) receiveTable[i] = sendTable[i] = static_cast<std::uint8_t>(i);
  applyDefaultKeyMacros();
  resetSetupRecord();
  currentDirEntry = DirRecord85{};
  for (auto& record : logonRecords) record = LogonRecord{};
}
