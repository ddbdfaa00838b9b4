#pragma once
// The 52 numbered entries of Telvor.OVR, written once. Each row gives the
// entry's number, its name in the code (ovl::name), the overlay unit that
// holds it and its role as the user reads it ("Calculator: not available
// yet"). The overlay's table and the resident callers both come from here.
// Entry 12 has no role; it keeps its place so the numbers keep theirs.
#include <cstddef>
#include <iterator>

#define TELVOR_OVERLAY_ENTRIES(X)                                  \
  X(1, zmodemReceive, 1, "ZMODEM receive")                          \
  X(2, zmodemSend, 1, "ZMODEM send")                                \
  X(3, xmodemReceive, 2, "XMODEM receive")                          \
  X(4, xmodemSend, 2, "XMODEM send")                                \
  X(5, worldTime, 3, "World time")                                  \
  X(6, chatMode, 3, "Chat mode")                                    \
  X(7, keyboardLock, 3, "Keyboard lock")                            \
  X(8, asciiUpload, 3, "ASCII upload")                              \
  X(9, calculator, 3, "Calculator")                                 \
  X(10, exitWindow, 3, "Exit window")                               \
  X(11, antiOffSwitch, 3, "AntiOff switch")                         \
  X(12, unassigned12, 0, "Entry 12")                                \
  X(13, modemCommand, 3, "Modem command")                           \
  X(14, ringMonitor, 3, "Ring monitor")                             \
  X(15, bigClock, 3, "Big clock")                                   \
  X(16, textSearch, 3, "Text search")                               \
  X(17, miniDos, 4, "Mini-DOS")                                     \
  X(18, remoteSystemRequest, 4, "Remote system request")            \
  X(19, hostMode, 5, "Host mode")                                   \
  X(20, startupStep20, 6, "Start-up step")                          \
  X(21, setup, 6, "Setup")                                          \
  X(22, optionSearch, 6, "Option search")                           \
  X(23, shutdownStep23, 6, "Shut-down step")                        \
  X(24, terminalReentry, 7, "Terminal re-entry")                    \
  X(25, eventNotice, 7, "Event notice")                             \
  X(26, background, 7, "Background")                                \
  X(27, dosShell, 7, "DOS shell")                                   \
  X(28, hangUp, 7, "Hang up")                                       \
  X(29, macroMenu, 7, "Macro menu")                                 \
  X(30, shutdownStep30, 7, "Shut-down step")                        \
  X(31, runCommand, 7, "Command text")                              \
  X(32, uploadPicker, 7, "Upload file picker")                      \
  X(33, cancelAuto, 7, "Cancel auto")                               \
  X(34, backwardsText, 7, "Backwards text")                         \
  X(35, binaryReader, 7, "Binary reader")                           \
  X(36, sessionNotice, 7, "Session notice")                         \
  X(37, connectionStep, 7, "Connection step")                       \
  X(38, directoryLister, 7, "Directory lister")                     \
  X(39, markerReaction, 7, "Marker reaction")                       \
  X(40, messageEncryption, 7, "Message encryption")                 \
  X(41, history, 7, "History")                                      \
  X(42, boardHelp, 7, "Board help")                                 \
  X(43, notepad, 7, "Notepad")                                      \
  X(44, dialingMenu, 8, "Dialing menu")                             \
  X(45, tollLookup, 8, "Toll lookup")                               \
  X(46, startupStep46, 9, "Start-up step")                          \
  X(47, shutdownStep47, 9, "Shut-down step")                        \
  X(48, saveConfiguration, 9, "Save configuration")                 \
  X(49, connectionText49, 9, "Connection text")                     \
  X(50, connectionText50, 9, "Connection text")                     \
  X(51, startupStep51, 9, "Start-up step")                          \
  X(52, lineParameters, 9, "Line parameters")

constexpr int kOverlayEntryCount = 52;

// The entries by number, named by role: ovl::calculator is 9.
namespace ovl {
#define TELVOR_OVERLAY_ENTRY_NUMBER(number, name, unit, role) constexpr int name = number;
TELVOR_OVERLAY_ENTRIES(TELVOR_OVERLAY_ENTRY_NUMBER)
#undef TELVOR_OVERLAY_ENTRY_NUMBER
}  // namespace ovl

struct OverlayEntryInfo {
  int number;
  int unit;
  const char* role;
};

constexpr OverlayEntryInfo kOverlayEntries[] = {
#define TELVOR_OVERLAY_ENTRY_INFO(number, name, unit, role) {number, unit, role},
    TELVOR_OVERLAY_ENTRIES(TELVOR_OVERLAY_ENTRY_INFO)
#undef TELVOR_OVERLAY_ENTRY_INFO
};

// The list holds every number once, in order, so that kOverlayEntries[n - 1]
// is entry n.
constexpr bool overlayEntriesInOrder() {
  if (std::size(kOverlayEntries) != kOverlayEntryCount) return false;
  for (std::size_t i = 0; i < std::size(kOverlayEntries); ++i)
    if (kOverlayEntries[i].number != static_cast<int>(i) + 1) return false;
  return true;
}
static_assert(overlayEntriesInOrder(), "each overlay entry once, numbered 1 to 52 in order");

// The role of entry n, or "This function" for a number outside the list.
constexpr const char* overlayRole(int n) {
  return n >= 1 && n <= kOverlayEntryCount ? kOverlayEntries[n - 1].role : "This function";
}
