#pragma once
// What happens when a connection begins or ends: the carrier-change
// handler and the dialing menu with its connection set-up.
#include <string>
#include <string_view>

// "[" + board name padded to 23 + "] " + what.
std::string boardNotice(std::string_view what);

// Called by the main loop when the carrier differs from lastCarrier.
void carrierChanged();

// "@DIAL_MENU": the dialing menu and, when it connected, the set-up.
void dialWithConnectionSetup();
