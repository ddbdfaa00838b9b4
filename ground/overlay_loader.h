#pragma once
// The resident side of the overlay services: loading Telvor.OVR and calling
// its numbered entries.
#include <cstdint>
#include <string>
#include <string_view>

#include "ground/overlay_abi.h"
#include "ground/pstring.h"

// The loader's status numbers, shown after "Overlay Error: ".
namespace overlayStatus {
constexpr int ok = 0;
constexpr int fileMissing = -1;    // no file at the path
constexpr int notAnOverlay = -2;   // dlopen refused it, or it has no entry table
constexpr int wrongVersion = -3;   // the table is of another version or size
}  // namespace overlayStatus

// The entries by number, named by role.
namespace ovl {
constexpr int zmodemReceive = 1, zmodemSend = 2, xmodemReceive = 3, xmodemSend = 4;
constexpr int worldTime = 5, chatMode = 6, keyboardLock = 7, asciiUpload = 8;
constexpr int calculator = 9, exitWindow = 10, antiOffSwitch = 11;
constexpr int modemCommand = 13, ringMonitor = 14, bigClock = 15, textSearch = 16;
constexpr int miniDos = 17, remoteSystemRequest = 18, hostMode = 19, startupStep20 = 20;
constexpr int setup = 21, optionSearch = 22, shutdownStep23 = 23, terminalReentry = 24;
constexpr int eventNotice = 25, background = 26, dosShell = 27, hangUp = 28;
constexpr int macroMenu = 29, shutdownStep30 = 30, runCommand = 31, uploadPicker = 32;
constexpr int cancelAuto = 33, backwardsText = 34, binaryReader = 35, sessionNotice = 36;
constexpr int connectionStep = 37, directoryLister = 38, markerReaction = 39;
constexpr int messageEncryption = 40, history = 41, boardHelp = 42, notepad = 43;
constexpr int dialingMenu = 44, tollLookup = 45, startupStep46 = 46, shutdownStep47 = 47;
constexpr int saveConfiguration = 48, connectionText49 = 49, connectionText50 = 50;
constexpr int startupStep51 = 51, lineParameters = 52;
}  // namespace ovl

// Loads the overlay library at path (RTLD_NOW, so a symbol it needs that the
// program lacks is a load failure here rather than a crash later) and checks
// its table. Returns one of overlayStatus.
int loadOverlay(const std::string& path);
// The status of the last loadOverlay.
int overlayLoadStatus();
// The file beside the running program: <directory of /proc/self/exe>/Telvor.OVR.
std::string overlayPathBesideProgram();
// Lets tests run entries from a table linked into them.
void useOverlayTable(const OverlayTable* table);
void unloadOverlay();
bool overlayLoaded();

// Calls entry n (1..52). An entry outside the table, or with no overlay
// loaded, returns 0 and does nothing.
std::int16_t callOverlay(int n, OverlayArgs& args);
std::int16_t callOverlay(int n);
std::int16_t callOverlay(int n, std::int16_t value);
std::int16_t callOverlayText(int n, std::string_view text, std::int16_t value = 0);
