#pragma once
// TELVOR.CFG: the whole configuration as readable "key = value" lines in the
// home directory. Lines starting with "#" are comments; a value may be put in
// double quotes to keep spaces at its ends. Unknown keys and bad values are
// reported with their line and the default stays.
#include <string>
#include <string_view>
#include <vector>

constexpr const char* kConfigFile = "TELVOR.CFG";

struct ConfigProblem {
  int line;
  std::string message;  // "TELVOR.CFG line N: ..."
};

// Every setting at its default: the session records, the setup record and
// the values of overlay/config_values.h.
void resetConfiguration();

// Applies the lines of text over the current settings.
void parseConfiguration(std::string_view text, std::vector<ConfigProblem>& problems);
// The file's text for the current settings.
std::string configurationText();

// Reads TELVOR.CFG over the defaults; a missing file is written with the
// defaults. False when the file exists but cannot be read, or cannot be
// created (a problem says which).
bool loadConfiguration(std::vector<ConfigProblem>& problems);
// Saves into the file as the user keeps it: the line that names a key last
// gets the key's value where it differs from what the file gives (a line
// of a bad value too), keys a new file has and this one lacks are added at
// the end, and every other byte stays. When nothing differs the file is not
// written at all; a missing file is written whole. Writes a temporary file
// and renames it over TELVOR.CFG, so the file is never left half written.
// False (and the old file untouched) on failure, and when the file is there
// but cannot be read.
bool saveConfiguration();

// Hands the settings to the parts that use them (the serial driver's
// configuration, the line connection of each port, the toolkit's values).
void applyConfiguration();
// The one writer of terminalRows after the load: the emulation's window and
// the rows the lines announce to hosts change together.
void setTerminalRows(std::uint8_t rows);
