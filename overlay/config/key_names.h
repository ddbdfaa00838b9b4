#pragma once
// The names TELVOR.CFG gives the extended keys in "key.NAME" lines, and the
// scan codes they stand for.
#include <cstdint>
#include <string>
#include <string_view>

struct KeyName {
  const char* name;
  std::uint8_t code;
};

extern const KeyName keyNames[];
extern const int keyNameCount;

// The code a name stands for: a name of the table (any letter case) or
// "code-N" with N from 0 to 166; -1 for anything else.
int keyCodeFromName(std::string_view name);
// The table's name for a code, or "code-N" when the PC has no key for it.
std::string keyNameOfCode(std::uint8_t code);
