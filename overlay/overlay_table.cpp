// The overlay's table of 52 entries. Entries whose services are not built
// yet say so in a message box (those run at connection time or by the host
// stay silent instead, and the host's requests are noted in the session
// history, so that nothing pops up unasked).
#include <string>

#include "overlay/entries.h"
#include "ui/frames.h"

namespace {

template <int N>
std::int16_t notAvailable(OverlayArgs&);

struct Role {
  int number;
  const char* name;
};
constexpr Role kRoles[] = {
    {1, "ZMODEM receive"}, {2, "ZMODEM send"}, {3, "XMODEM receive"}, {4, "XMODEM send"},
    {5, "World time"}, {6, "Chat mode"}, {8, "ASCII upload"}, {9, "Calculator"}, {10, "Exit window"},
    {12, "Entry 12"}, {13, "Modem command"}, {14, "Ring monitor"}, {15, "Big clock"}, {16, "Text search"},
    {17, "Mini-DOS"}, {19, "Host mode"}, {26, "Background"}, {29, "Macro menu"}, {32, "Upload file picker"},
    {33, "Cancel auto"}, {34, "Backwards text"}, {35, "Binary reader"}, {38, "Directory lister"},
    {40, "Message encryption"}, {42, "Board help"}, {43, "Notepad"}, {44, "Dialing menu"}, {45, "Toll lookup"},
};

const char* roleName(int n) {
  for (const Role& r : kRoles)
    if (r.number == n) return r.name;
  return "This function";
}

template <int N>
std::int16_t notAvailable(OverlayArgs&) {
  messageBox(std::string(roleName(N)) + ":", "not available yet in this version");
  return 0;
}

// Run by the connection set-up: nothing to do until their services exist.
std::int16_t quietlyNothing(OverlayArgs&) { return 0; }

// Run when the host asks: noted, never a box in the user's way.
std::int16_t hostRequestNotAvailable(OverlayArgs&) {
  addSessionNotice("A remote request from the host was ignored: not available yet");
  return 0;
}

}  // namespace

extern "C" const OverlayTable telvorOverlayTable = {
    kOverlayAbiVersion,
    kOverlayEntryCount,
    {
        notAvailable<1>, notAvailable<2>, notAvailable<3>, notAvailable<4>,   // 1-4 built-in protocols
        notAvailable<5>, notAvailable<6>, entryKeyboardLock, notAvailable<8>,  // 5-8
        notAvailable<9>, notAvailable<10>, entryAntiOff, notAvailable<12>,     // 9-12
        notAvailable<13>, notAvailable<14>, notAvailable<15>, notAvailable<16>,  // 13-16
        notAvailable<17>, hostRequestNotAvailable, notAvailable<19>, entryOpenLine,  // 17-20
        entrySetup, entryOptionSearch, entryCloseDevices, entryTerminalReentry,    // 21-24
        quietlyNothing, notAvailable<26>, entryDosShell, entryHangUp,               // 25-28
        notAvailable<29>, entryLeaveScreen, entryRunCommand, notAvailable<32>,      // 29-32
        notAvailable<33>, notAvailable<34>, notAvailable<35>, entrySessionNotice,   // 33-36
        quietlyNothing, notAvailable<38>, hostRequestNotAvailable, notAvailable<40>,  // 37-40
        entryHistory, notAvailable<42>, notAvailable<43>, notAvailable<44>,         // 41-44
        notAvailable<45>, entryLoadConfiguration, entryCloseSessionLog, entrySaveConfiguration,  // 45-48
        quietlyNothing, quietlyNothing, entryRestoreSession, entryLineParameters,   // 49-52
    },
};
