// The overlay's table of 52 entries: the services built so far, each bound
// to its number, and for every other number the one "not available yet"
// message. The entries run by the connection set-up stay silent instead,
// so that nothing pops up unasked.
#include <array>
#include <utility>

#include "ground/overlay_loader.h"
#include "overlay/entries.h"
#include "ui/frames.h"

namespace {

// Builds the overlay's exported table during compilation and tells which services are real. Each
// place first gets a placeholder, an instance of this template that knows its own number, and the
// list of bindings then replaces those that have a service. Because each number has a distinct
// placeholder function, overlayServiceBuilt can recognise an unbuilt service by comparing
// addresses. Numbers start at 1 and array places at 0, so every access subtracts one.
template <int N>
std::int16_t notAvailable(OverlayArgs&) {
  notAvailableYet(overlayRole(N));
  return 0;
}

// Run by the connection set-up: nothing to do until their services exist.

struct Binding {
  int number;
  OverlayEntry entry;
};

// The order of the lines does not matter, as the number decides the place. A new service needs one
// line here.
constexpr Binding kBindings[] = {
    {ovl::zmodemReceive, entryZmodemReceive},
    {ovl::zmodemSend, entryZmodemSend},
    {ovl::xmodemReceive, entryXmodemReceive},
    {ovl::xmodemSend, entryXmodemSend},
    {ovl::worldTime, entryWorldTime},
    {ovl::chatMode, entryChatMode},
    {ovl::keyboardLock, entryKeyboardLock},
    {ovl::asciiUpload, entryAsciiUpload},
    {ovl::calculator, entryCalculator},
    {ovl::exitWindow, entryExitWindow},
    {ovl::antiOffSwitch, entryAntiOff},
    {ovl::modemCommand, entryModemCommand},
    {ovl::ringMonitor, entryRingMonitor},
    {ovl::bigClock, entryBigClock},
    {ovl::textSearch, entryTextSearch},
    {ovl::miniDos, entryMiniDos},
    {ovl::remoteSystemRequest, entryRemoteSystemRequest},
    {ovl::hostMode, entryHostMode},
    {ovl::startupStep20, entryOpenLine},
    {ovl::setup, entrySetup},
    {ovl::optionSearch, entryOptionSearch},
    {ovl::shutdownStep23, entryCloseDevices},
    {ovl::terminalReentry, entryTerminalReentry},
    {ovl::eventNotice, entryEventNotice},
    {ovl::background, entryBackground},
    {ovl::dosShell, entryDosShell},
    {ovl::macroMenu, entryMacroMenu},
    {ovl::hangUp, entryHangUp},
    {ovl::dialingMenu, entryDialingMenu},
    {ovl::tollLookup, entryTollLookup},
    {ovl::shutdownStep30, entryLeaveScreen},
    {ovl::runCommand, entryRunCommand},
    {ovl::uploadPicker, entryUploadPicker},
    {ovl::backwardsText, entryBackwardsText},
    {ovl::binaryReader, entryBinaryReader},
    {ovl::sessionNotice, entrySessionNotice},
    {ovl::cancelAuto, entryCancelAuto},
    {ovl::connectionStep, entryConnectionStep},
    {ovl::directoryLister, entryDirectoryLister},
    {ovl::markerReaction, entryMarkerReaction},
    {ovl::messageEncryption, entryMessageEncryption},
    {ovl::history, entryHistory},
    {ovl::boardHelp, entryBoardHelp},
    {ovl::notepad, entryNotepad},
    {ovl::startupStep46, entryLoadConfiguration},
    {ovl::shutdownStep47, entryCloseSessionLog},
    {ovl::saveConfiguration, entrySaveConfiguration},
    {ovl::connectionText49, entryConnectionText49},
    {ovl::connectionText50, entryConnectionText50},
    {ovl::startupStep51, entryRestoreSession},
    {ovl::lineParameters, entryLineParameters},
};

// Not constexpr: a binding that reaches it stops the table's compilation.
void overlayEntryBoundTwiceOrOutOfRange() {}

// Being consteval, it runs entirely in the compiler, where calling a function that is not
// constexpr is an error. A wrong binding therefore fails the build and not the running program.
template <std::size_t... I>
consteval OverlayTable buildTable(std::index_sequence<I...>) {
  OverlayTable table{kOverlayAbiVersion, kOverlayEntryCount, {&notAvailable<static_cast<int>(I) + 1>...}};
  std::array<bool, kOverlayEntryCount> bound{};
  for (const Binding& b : kBindings) {
    // The range is tested first, so bound is not indexed with a bad number. Without the test for a
    // second binding, the later line would silently replace the earlier one.
    if (b.number < 1 || b.number > kOverlayEntryCount || bound[b.number - 1]) overlayEntryBoundTwiceOrOutOfRange();
    bound[b.number - 1] = true;
    table.entries[b.number - 1] = b.entry;
  }
  return table;
}

}  // namespace

// extern "C" gives the table a plain symbol name to be found by, and constinit makes sure it is
// filled before any code runs.
extern "C" constinit const OverlayTable telvorOverlayTable =
    buildTable(std::make_index_sequence<kOverlayEntryCount>{});

namespace {
// Makes the same template instances as buildTable, so the addresses equal those left in the
// unbound places of the table.
template <std::size_t... I>
constexpr std::array<OverlayEntry, kOverlayEntryCount> placeholders(std::index_sequence<I...>) {
  return {&notAvailable<static_cast<int>(I) + 1>...};
}
constexpr std::array<OverlayEntry, kOverlayEntryCount> kPlaceholders =
    placeholders(std::make_index_sequence<kOverlayEntryCount>{});
}  // namespace

bool overlayServiceBuilt(int n) {
  // Looks at the entry in use, not at kBindings, so the answer follows what a call would reach.
  const OverlayEntry entry = overlayEntryInUse(n);
  // Null is ruled out before the array is indexed. Service 5 is compared with place 4, which holds
  // notAvailable<5>.
  return entry != nullptr && entry != kPlaceholders[static_cast<std::size_t>(n - 1)];
}
