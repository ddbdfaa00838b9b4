#pragma once
// Extended keys and function texts: every key's macro text acts by its
// first character ("!" command, "#" exit code, "$" send, "@" built-in
// function, anything else the help screen).
#include <cstdint>
#include <string_view>

// Runs the macro text of an extended key code; codes above 166 have no
// text and are ignored.
void dispatchKey(std::uint8_t code);

// The number of a "#" text as the program reads it: leading blanks, an
// optional sign, "$" for hexadecimal; anything that is not a whole 16-bit
// number gives 0.
std::int16_t exitNumber(std::string_view text);

// The built-in functions by their "@" names, in the order they are tried.
struct BuiltinFunction {
  const char* name;
  void (*run)(std::uint8_t code);
};
extern const BuiltinFunction builtinFunctions[];
extern const int builtinFunctionCount;
