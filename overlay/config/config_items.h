#pragma once
// The table of plain settings of TELVOR.CFG: one row per key, with where the
// value lives and what it may be. The key macros, translation tables and the
// protocol table have their own key forms (see config.cpp).
#include <cstddef>
#include <cstdint>

enum class ConfigKind : std::uint8_t {
  flag,      // bool: on/off, yes/no, true/false, 1/0
  byte,      // std::uint8_t in [min, max]
  word,      // std::uint16_t in [min, max]
  int16,     // std::int16_t in [min, max]
  hexWord,   // std::uint16_t written in hexadecimal ("3F8")
  letter,    // std::uint8_t, one of the characters of `choices`
  choice,    // std::uint8_t, index of one of the words of `choices`
  text,      // PString of capacity `max`; with `choices`, one of its forms
  byteList,  // `max` bytes, each 0..15 (colours), separated by spaces
  byteFlag,  // std::uint8_t 0 or 1, written and read as a flag
  character, // std::uint8_t, one character; an empty value is 0 (none)
  phoneNumber, // PString of capacity `max`: empty, or a number with its country code the plan knows
  address,   // PString of capacity `max`: empty, or a numeric IPv4 or IPv6 address
  hostUser,  // PString of capacity `max`: empty, or "NAME:HASH" (config_values.h)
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
  // ("file:") followed by at least one character.
  const char* choices;
  const char* comment;  // written above the line
};

extern const ConfigItem configItems[];
extern const std::size_t configItemCount;
