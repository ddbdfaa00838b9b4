#pragma once
// The script engine: scripts from SCRIPT\ stepped by the main loop.
#include <cstdint>
#include <string_view>

// Loads "SCRIPT\" + name + ".SCR" and returns its statement count, which
// every caller stores in scriptCount. An empty name loads nothing and shows
// no message: every connection to an entry without a script comes here.
// scriptRunning tells whether the script started.
std::uint8_t loadScript(std::string_view name);
extern std::uint8_t scriptCount;

// Runs the running script as far as it goes with the byte of this pass
// (receivedByte): to a WAIT still waiting, past one statement otherwise, at
// once through any GOTO. One step runs at most scriptCount statements, so a
// loop of statements that all complete at once ends the step and goes on at
// the next one.
void scriptStep();

// "@LOADSCRIPT": picks or names a script of SCRIPT\ and loads it; refused
// while a script runs.
void loadScriptDialog();
