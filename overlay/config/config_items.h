#pragma once
// The table of plain settings of TELVOR.CFG: one row per key, with where the
// value lives, what it may be, and where the setup shows it. The key macros,
// translation tables and the protocol table have their own key forms (see
// config.cpp).
#include <cstddef>
#include <cstdint>

enum class ConfigKind : std::uint8_t {
  flag,      // bool: on/off, yes/no, true/false, 1/0
  byte,      // std::uint8_t in [min, max]
  word,      // std::uint16_t in [min, max]
  dword,     // std::uint32_t in [min, max]
  int16,     // std::int16_t in [min, max]
  hexWord,   // std::uint16_t written in hexadecimal ("3F8")
  letter,    // std::uint8_t, one of the characters of `choices`
  choice,    // std::uint8_t, index of one of the words of `choices`
  text,      // PString of capacity `max`; with `choices`, one of its forms
  byteList,  // `max` colours (0..15) separated by spaces; `choices` names each
  byteFlag,  // std::uint8_t 0 or 1, written and read as a flag
  character, // std::uint8_t, one character; an empty value is 0 (none)
  phoneNumber, // PString of capacity `max`: empty, or a number with its country code the plan knows
  colour,    // std::uint8_t, one of the 16 text-mode colours (0..15)
  passwordHash, // PString of capacity `max`: empty, or a password hash the keyboard lock can check
  timeZone,  // PString of capacity `max`: empty, or a zone of the system's time-zone database
  caretText,   // PString of capacity `max`, control characters written as "^X" (as in key macros)
  address,   // PString of capacity `max`: empty, or a numeric IPv4 or IPv6 address
  hostUser,  // PString of capacity `max`: empty, or "NAME:HASH" (config_values.h)
};

// One menu of the setup. Its settings are shown together; a change to one
// of them re-opens the line when the driver or the line takes it only when
// the port opens.
struct ConfigGroup {
  const char* title;
  bool reopensLine;
};

// Also the form of every other key of the file (key macros, translation,
// protocol and logon fields), which config.cpp builds with a null key.
struct ConfigItem {
  const char* key;
  ConfigKind kind;
  void* target;
  int min;
  int max;
  // letter: "NOESM"; choice: space-separated words; text: the forms the
  // value may take, a word as it is ("none") or a prefix ending in ':'
  // ("file:") followed by at least one character; byteList: a name for
  // each colour ("frame back ..."); byte, word, int16: the values the
  // setup's Left and Right step through ("300 1200 ..."), which the reader
  // does not limit the value to.
  const char* choices;
  const char* comment;  // written above the line
  // The setup's name for the setting; null: the key.
  const char* label = nullptr;
  // The setup's menu; null: the menu of the row above, so that a row put
  // among others is shown with them.
  const ConfigGroup* group = nullptr;
};

extern const ConfigItem configItems[];
extern const std::size_t configItemCount;

// The menu a row of configItems is shown in.
const ConfigGroup& configGroupOf(std::size_t index);
// The setup's name for a row.
inline const char* configLabelOf(const ConfigItem& item) { return item.label ? item.label : item.key; }
