#pragma once
// The script engine: scripts from SCRIPT\ stepped by the main loop.
#include <cstdint>
#include <string_view>

// Loads "SCRIPT\" + name + ".SCR" and returns its statement count, which
// every caller stores in scriptCount. An empty name loads nothing and shows
// no message: every connection to an entry without a script comes here.
std::uint8_t loadScript(std::string_view name);
extern std::uint8_t scriptCount;
void scriptStep();
void loadScriptDialog();
