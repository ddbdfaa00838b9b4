#pragma once
// TELVOR.CFG: the whole configuration as readable "key = value" lines in the
// home directory. Lines starting with "#" are comments; a value may be put in
// double quotes to keep spaces at its ends. Unknown keys and bad values are
// reported with their line and the default stays.
#include <string>
#include <string_view>
#include <vector>

constexpr const char* kConfigFile = "TELVOR.CFG";

struct ConfigItem;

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

// Every key the file can hold, in the order the writer puts them: the plain
// settings (configItems), key.NAME, receive.N and send.N, protocol.X.FIELD,
// logon.N.FIELD. Menus built from it show a key added to the reader.
std::vector<std::string> configKeys();
// Where the value of a key (in any letter case) lives; false for a key the
// reader does not know.
bool findConfigSlot(std::string_view key, ConfigItem& slot);
// The key's value as the file writes it; empty for a key the reader does
// not know.
std::string configValue(std::string_view key);
// Sets a key as a line "key = value" would, with the reader's checks. When
// the reader would refuse the line, nothing changes and problem holds the
// reader's message without the line number ('invalid value "70000" for
// baud').
bool setConfigValue(std::string_view key, std::string_view value, std::string& problem);
// What a slot takes, in words for the user: "2 to 65535", "on or off".
std::string configValueRule(const ConfigItem& slot);

// The values of configKeys(), to tell later what has changed since.
using ConfigSnapshot = std::vector<std::string>;
ConfigSnapshot configSnapshot();
std::vector<std::string> configKeysChangedSince(const ConfigSnapshot& before);
// saveConfiguration for the settings changed since the snapshot alone: the
// lines of the others stay as the file has them, even where the session
// now differs from the file (a speed set for this call only). Nothing
// changed: nothing is written.
bool saveConfigurationChangedSince(const ConfigSnapshot& before);

// Hands the settings to the parts that use them (the serial driver's
// configuration, the line connection of each port, the toolkit's values).
void applyConfiguration();
// The part of it that leaves the line and the driver alone: the toolkit's
// values, what the next exec: program and the modem's next call are told,
// the terminal's rows. A change of nothing else needs no new connection.
void applySettingsBesideTheLine();
// The one writer of terminalRows after the load: the emulation's window and
// the rows the lines announce to hosts change together.
void setTerminalRows(std::uint8_t rows);
