#pragma once
// %-codes in macro texts, script SEND lines and protocol command lines; the
// caret notation for control characters; the date, time and free-space
// texts; the command processor's path.
#include <cstdint>
#include <string>
#include <string_view>

#include "ground/pstring.h"

// --- Display settings -----------------------------------------------------------
extern PString<1> dateSeparator;  // between month, day and year
extern PString<1> timeSeparator;  // between hours, minutes and seconds
constexpr int kMacroStringCount = 6;
extern PString<250> macroStrings[kMacroStringCount];  // %Ma .. %Mf

// Separators "/" and ":", empty macro strings.
void resetMacroSettings();

// Replaces the first occurrence of code in text by value (the result cut to
// 255); text stays as it is when code does not occur.
void replaceFirst(std::string_view code, std::string_view value, PString<255>& text);

// Each %-code replaced once, in a fixed order, each step working on the
// result of the one before; fileName stands for %F.
PString<255> expandMacros(std::string_view text, std::string_view fileName);

// The bytes an (already expanded) macro text puts on the line: "^" followed
// by a character above "@" is that control character, everything else is
// itself.
std::string caretBytes(std::string_view text);

// Mode 1: 12-hour with seconds ("02:05:09 PM"); mode 3: "9:5"; other modes:
// 24-hour with seconds.
PString<25> timeText(int mode);
PString<25> dateText();  // "07/03/94"
// Free space of the current drive: "1,234,567 Bytes", or "5,000K".
PString<80> diskFreeText(bool inKilobytes);

// The command processor external programs run through: COMSPEC, cut to 80.
// A POSIX host normally has none; the user's shell ($SHELL, else /bin/sh)
// stands in for it.
PString<80> comspecPath();
