/*
 * Expands %-codes in macro texts, turns caret notation into control characters, and formats the
 * time, date and free disk space. expandMacros walks kCodes once from top to bottom, asks each
 * code found in the text for its value and replaces its first occurrence. Values come from the
 * session's settings, the current directory entry, the clock and macroStrings, and are read at the
 * moment of expansion. caretBytes is a separate step, applied by the sender after expansion.
 */
#include "ui/macros.h"

#include <cstdio>
#include <string>

#include "ground/session.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/program_exec.h"
#include "ui/screen.h"

PString<1> dateSeparator = "/";
PString<1> timeSeparator = ":";
PString<250> macroStrings[kMacroStringCount];

void resetMacroSettings() {
  dateSeparator = "/";
  timeSeparator = ":";
  for (auto& m : macroStrings) m.clear();
}

// Replaces one occurrence and leaves text alone when the code is empty or absent. The result is
// built aside because current is a view into text, which the assignment overwrites.
void replaceFirst(std::string_view code, std::string_view value, PString<255>& text) {
  const std::string_view current = text.view();
  const std::size_t at = current.find(code);
  if (code.empty() || at == std::string_view::npos) return;
  std::string result(current.substr(0, at));
  result.append(value);
  result.append(current.substr(at + code.size()));
  text = result;
}

namespace {
using Value = PString<255>;
// Every function takes the file name so that all entries share one signature; %F returns it and
// the %M codes pass it on.
struct Code {
  const char* code;
  Value (*value)(std::string_view fileName);
};

const DirCommonFields& entry() { return currentDirEntry.common; }

// Declared ahead because the table's functions reach it through macroString, while its body reads
// the table.
Value expandLeadingCodes(std::string_view text, std::string_view fileName);

// A macro string may hold any %-code. The codes that come after the
// string's own code are found in the text once the string is in it; %P to
// %T would already have been passed, so the string gets those on its way in.
Value macroString(int index, std::string_view fileName) {
  return expandLeadingCodes(macroStrings[index], fileName);
}

// The order is part of the behaviour: each code is replaced once, and the
// value inserted for one code is searched for the codes after it.
const Code kCodes[] = {
    {"%P", [](std::string_view) -> Value { return intToText(comPortNumber); }},
    {"%S", [](std::string_view) -> Value { return intToText(terminalOptions.lineBaud); }},
    {"%F", [](std::string_view name) -> Value { return name; }},
    {"%D", [](std::string_view) -> Value { return dateText(); }},
    {"%T", [](std::string_view) -> Value { return timeText(1); }},
    {"%Ma", [](std::string_view name) -> Value { return macroString(0, name); }},
    {"%Mb", [](std::string_view name) -> Value { return macroString(1, name); }},
    {"%Mc", [](std::string_view name) -> Value { return macroString(2, name); }},
    {"%Md", [](std::string_view name) -> Value { return macroString(3, name); }},
    {"%Me", [](std::string_view name) -> Value { return macroString(4, name); }},
    {"%Mf", [](std::string_view name) -> Value { return macroString(5, name); }},
    {"%Ba", [](std::string_view) -> Value { return entry().boardName; }},
    {"%Bb", [](std::string_view) -> Value { return entry().phoneNumber; }},
    {"%Bc", [](std::string_view) -> Value { return entry().textBc; }},
    {"%Bd", [](std::string_view) -> Value { return entry().textBd; }},
    {"%Ua", [](std::string_view) -> Value { return entry().userA; }},
    {"%Ub", [](std::string_view) -> Value { return entry().userB; }},
    {"%Uc", [](std::string_view) -> Value { return entry().userC; }},
    {"%Ud", [](std::string_view) -> Value { return entry().userD; }},
    {"%Ue", [](std::string_view) -> Value { return entry().userE; }},
    {"%Uf", [](std::string_view) -> Value { return entry().userF; }},
    {"%Ug", [](std::string_view) -> Value { return entry().userG; }},
    {"%Uh", [](std::string_view) -> Value { return entry().userH; }},
    {"%Ui", [](std::string_view) -> Value { return entry().userI; }},
    {"%Uj", [](std::string_view) -> Value { return entry().userJ; }},
    {"%Ea", [](std::string_view) -> Value { return entry().textE[0]; }},
    {"%Eb", [](std::string_view) -> Value { return entry().textE[1]; }},
    {"%Ec", [](std::string_view) -> Value { return entry().textE[2]; }},
    {"%Ed", [](std::string_view) -> Value { return entry().textE[3]; }},
    {"%Ee", [](std::string_view) -> Value { return entry().textE[4]; }},
};

// The std::string results below become fixed-capacity texts.
template <std::size_t N>
PString<N> cut(const std::string& text) {
  return std::string_view(text);
}

// Must equal the number of entries ahead of %Ma in kCodes. Counting %Ma in as well would let a
// macro string that contains %Ma expand itself without end.
constexpr std::size_t kLeadingCodes = 5;  // %P, %S, %F, %D, %T

Value expandLeadingCodes(std::string_view text, std::string_view fileName) {
  Value work = text;
  for (std::size_t i = 0; i < kLeadingCodes; ++i) {
    if (work.view().find(kCodes[i].code) == std::string_view::npos) continue;
    const Value value = kCodes[i].value(fileName);
    replaceFirst(kCodes[i].code, value, work);
  }
  return work;
}

std::string twoDigits(int value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", value % 100);
  return buffer;
}
}  // namespace

// With port 2, "%P %P" becomes "2 %P", since each code is replaced once. A string for %Ma may
// contain %Mb, which is still to come in the table, but a %Ma inside the string for %Mb stays as
// typed.
PString<255> expandMacros(std::string_view text, std::string_view fileName) {
  PString<255> work = text;
  for (const Code& c : kCodes) {
    if (work.view().find(c.code) == std::string_view::npos) continue;  // spare the lookup
    const Value value = c.value(fileName);
    replaceFirst(c.code, value, work);
  }
  return work;
}

// "^M" and "^m" both give 0Dh (4Dh - 40h), and "^[" gives 1Bh. A caret at the end, or before a
// character up to 40h such as a digit or "@", is kept as it stands. "^^" gives 1Eh, so doubling
// does not produce a plain caret.
std::string caretBytes(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '^' && i + 1 < text.size()) {
      std::uint8_t n = static_cast<std::uint8_t>(text[i + 1]);
      if (n >= 'a' && n <= 'z') n = static_cast<std::uint8_t>(n - 'a' + 'A');
      if (n > 0x40) {
        bytes.push_back(static_cast<char>(n - 0x40));
        ++i;
        continue;
      }
    }
    bytes.push_back(c);
  }
  return bytes;
}

// At 13:05:09 mode 1 gives "01:05:09 PM", mode 3 gives "13:5" without padding, and other modes
// give "13:05:09".
PString<25> timeText(int mode) {
  // One reading serves all the parts, so hour, minute and second belong to the same moment.
  const platform::DosTime now = platform::dosTime();
  const std::string sep(timeSeparator.view());
  if (mode == 3) return cut<25>(std::to_string(now.hour) + sep + std::to_string(now.minute));
  const std::string tail = (sep + twoDigits(now.minute) + sep + twoDigits(now.second)).substr(0, 6);
  if (mode != 1) return cut<25>(twoDigits(now.hour) + tail);
  // The 12-hour clock has no hour 0: midnight and noon both show as 12 and differ only in AM and
  // PM.
  if (now.hour == 0) return cut<25>("12" + tail + " AM");
  if (now.hour == 12) return cut<25>("12" + tail + " PM");
  if (now.hour > 12) return cut<25>(twoDigits(now.hour - 12) + tail + " PM");
  return cut<25>(twoDigits(now.hour) + tail + " AM");
}

PString<25> dateText() {
  const platform::DosDate today = platform::dosDate();
  const std::string sep(dateSeparator.view());
  const std::string year = std::to_string(today.year);
  // Month first, with the last two digits of a four-digit year: 4 July 1998 gives "07/04/98".
  return cut<25>(twoDigits(today.month) + sep + twoDigits(today.day) + sep + year.substr(2, 2));
}

PString<80> diskFreeText(bool inKilobytes) {
  std::int32_t value = platform::diskFree();
  if (inKilobytes) value /= 1024;
  // For 1234567 the commas go in at index 4 and then at 1, giving "1,234,567". Working leftwards
  // keeps the remaining positions valid after each insertion.
  std::string digits = std::to_string(value);
  // Group from the right: a comma before every third digit, never in front
  // of the first character. The whole figure is kept, however long.
  if (digits.size() > 3)
    for (long pos = static_cast<long>(digits.size()) - 2; pos >= 2; pos -= 3)
      digits.insert(static_cast<std::size_t>(pos - 1), 1, ',');
  return cut<80>(digits + (inKilobytes ? "K" : " Bytes"));
}

PString<80> comspecPath() { return std::string_view(platform::commandInterpreter()).substr(0, 80); }
