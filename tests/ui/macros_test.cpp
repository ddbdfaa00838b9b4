/*
 * Checks the text builders: macro codes, caret notation, the date, time and free-space texts and
 * the command shell path. expandMacros reads global state, such as the port number, the current
 * directory entry and the macro strings, so the tests set those before calling it. It goes through
 * the codes in a fixed order and replaces one occurrence of each, which decides whether a code
 * brought in by a value is still replaced. Its result can then go through caretBytes, which turns
 * pairs like ^M into control bytes. The expected times and dates come from a virtual clock.
 */
#include "ui/macros.h"

#include <string>

#include "ground/session.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos_files.h"
#include "tests/ui/ui_fixture.h"

using MacrosTest = UiTest;

TEST_F(MacrosTest, ReplaceFirstChangesOnlyTheFirstOccurrence) {
  PString<255> text = "a%Xb%Xc";
  replaceFirst("%X", "12", text);
  EXPECT_EQ(text.view(), "a12b%Xc");
  replaceFirst("%Y", "zz", text);
  EXPECT_EQ(text.view(), "a12b%Xc");
  replaceFirst("%X", "", text);
  EXPECT_EQ(text.view(), "a12bc");
  // 252 characters lose the two of the code and gain ten, which makes 260; the cut to 255 leaves
  // five digits.
  PString<255> full(std::string(250, 'x') + "%X");
  replaceFirst("%X", "0123456789", full);
  EXPECT_EQ(full.size(), 255u);
  EXPECT_EQ(full.view().substr(250), "01234");
}

TEST_F(MacrosTest, EveryCodeIsReplacedByItsValue) {
  comPortNumber = 2;
  terminalOptions.lineBaud = 57600;
  macroStrings[0] = "ma";
  macroStrings[5] = "mf";
  // A reference, so the assignments below fill the entry that expandMacros reads.
  DirCommonFields& e = currentDirEntry.common;
  e.boardName = "Board";
  e.phoneNumber = "555-1234";
  e.textBc = "bc";
  e.textBd = "bd";
  e.userA = "ua";
  e.userB = "ub";
  e.userC = "uc";
  e.userD = "ud";
  e.userE = "ue";
  e.userF = "uf";
  e.userG = "ug";
  e.userH = "uh";
  e.userI = "ui";
  e.userJ = "uj";
  for (int i = 0; i < 5; ++i) e.textE[i] = std::string("e") + static_cast<char>('a' + i);

  struct Case {
    const char* text;
    const char* expanded;
  } cases[] = {
      {"%P", "2"},          {"%S", "57600"},       {"%F", "FILE.ZIP"},   {"%D", "07/03/94"},  {"%T", "09:07:03 AM"},
      {"[%Ma|%Mf]", "[ma|mf]"}, {"%Mb", ""},      {"%Ba %Bb", "Board 555-1234"}, {"%Bc%Bd", "bcbd"},
      {"%Ua%Ub%Uc%Ud%Ue", "uaubucudue"}, {"%Uf%Ug%Uh%Ui%Uj", "ufuguhuiuj"}, {"%Ea%Eb%Ec%Ed%Ee", "eaebecedee"},
      // Codes are exact: anything else after "%" stays.
      {"%p %MA %Q 100%", "%p %MA %Q 100%"},
  };
  for (const Case& c : cases) EXPECT_EQ(expandMacros(c.text, "FILE.ZIP").view(), c.expanded) << c.text;
}

TEST_F(MacrosTest, ACodeIsReplacedOnceAndValuesAreSearchedForLaterCodes) {
  EXPECT_EQ(expandMacros("%D %D", "").view(), "07/03/94 %D");
  // A value brings later codes in, but earlier ones were already passed.
  currentDirEntry.common.boardName = "Board";
  EXPECT_EQ(expandMacros("%F", "%Ba").view(), "Board");
  EXPECT_EQ(expandMacros("%F", "%S").view(), "%S");
  EXPECT_EQ(expandMacros("%Ma", "").view(), "");
}

TEST_F(MacrosTest, MacroStringsMayHoldAnyCode) {
  comPortNumber = 3;
  currentDirEntry.common.boardName = "Board";
  macroStrings[0] = "on %D";
  EXPECT_EQ(expandMacros("%Ma", "").view(), "on 07/03/94");
  macroStrings[1] = "COM%P at %T to %Ba, %D %D";
  // Inside a macro string too, each code is filled once: the first %D becomes the date and the
  // second stays.
  EXPECT_EQ(expandMacros("%Mb", "").view(), "COM3 at 09:07:03 AM to Board, 07/03/94 %D");
  // Each code of the text itself is still replaced only once.
  macroStrings[2] = "%D";
  EXPECT_EQ(expandMacros("%D %Mc %D", "").view(), "07/03/94 07/03/94 %D");
}

TEST_F(MacrosTest, ExpansionIsCutAt255) {
  macroStrings[0] = std::string(250, 'm');
  const PString<255> out = expandMacros(std::string(10, 't') + "%Ma" + "tail", "");
  EXPECT_EQ(out.size(), 255u);
  // The full text would have 10 + 250 + 4 = 264 characters, so the last five m and the tail are
  // lost.
  EXPECT_EQ(out.view(), std::string(10, 't') + std::string(245, 'm'));
}

TEST_F(MacrosTest, CaretNotationMakesControlCharacters) {
  struct Case {
    std::string text, bytes;
  } cases[] = {
      {"^M", "\r"},
      {"^[", "\x1B"},
      {"^a", "\x01"},
      {"^^", "\x1E"},
      {"^@", "^@"},          // 40h itself is not above 40h: both sent as they are
      {"a^", "a^"},          // a caret at the end is sent
      {"^1", "^1"},
      {"x^Jy", "x\ny"},
      {"^^M", "\x1EM"},      // the second caret was consumed by the first
  };
  // For the pairs that convert, the byte is the low five bits of the second character: M is 4Dh
  // and gives 0Dh, a is 61h and gives 01h.
  for (const Case& c : cases) EXPECT_EQ(caretBytes(c.text), c.bytes) << c.text;
  currentDirEntry.common.userA = "alice";
  currentDirEntry.common.userB = "secret";
  // Macros go first; the carets in the text pass through expansion unchanged and become bytes
  // afterwards.
  EXPECT_EQ(caretBytes(expandMacros("%Ua^M%Ub^M", "")), "alice\rsecret\r");
}

TEST_F(MacrosTest, TimeTextInEachMode) {
  struct Case {
    int hour, minute, second, mode;
    const char* text;
  } cases[] = {
      {12, 0, 0, 1, "12:00:00 PM"}, {0, 0, 0, 1, "12:00:00 AM"}, {9, 7, 3, 1, "09:07:03 AM"},
      {14, 5, 9, 1, "02:05:09 PM"}, {0, 30, 0, 1, "12:30:00 AM"}, {23, 59, 59, 1, "11:59:59 PM"},
      {9, 7, 3, 3, "9:7"},          {14, 5, 9, 2, "14:05:09"},    {0, 0, 1, 0, "00:00:01"},
  };
  // Mode 1 is the 12-hour form, with hour 0 as 12 AM and 14 as 02 PM. Modes 0 and 2 give 24 hours
  // with two digits, and mode 3 just hour and minute without padding.
  for (const Case& c : cases) {
    platform::useVirtualClock(1994, 7, 3, c.hour, c.minute, c.second);
    EXPECT_EQ(timeText(c.mode).view(), c.text) << c.hour << ":" << c.minute << " mode " << c.mode;
  }
  timeSeparator = ".";
  platform::useVirtualClock(1994, 7, 3, 14, 5, 9);
  EXPECT_EQ(timeText(1).view(), "02.05.09 PM");
}

TEST_F(MacrosTest, DateTextUsesTheSeparatorAndTwoYearDigits) {
  EXPECT_EQ(dateText().view(), "07/03/94");
  dateSeparator = "-";
  platform::useVirtualClock(2026, 12, 22, 10, 0, 0);
  EXPECT_EQ(dateText().view(), "12-22-26");
}

TEST_F(MacrosTest, DiskFreeTextGroupsTheWholeFigure) {
  struct Case {
    std::int64_t bytes;
    bool kilobytes;
    const char* text;
  } cases[] = {
      {999, false, "999 Bytes"},
      {1000, false, "1,000 Bytes"},
      {1234567, false, "1,234,567 Bytes"},
      {5120000, true, "5,000K"},
      {1023, true, "0K"},
      {1000000000, false, "1,000,000,000 Bytes"},
      {2147483647, false, "2,147,483,647 Bytes"},
      {10000000000, false, "2,147,483,647 Bytes"},  // DOS reports at most this
      {-1, false, "-1 Bytes"},                        // the drive could not be read
  };
  // Kilobytes are whole units of 1024: 5120000 gives 5000 and 1023 gives 0.
  for (const Case& c : cases) {
    platform::setDiskFreeOverride(c.bytes);
    EXPECT_EQ(diskFreeText(c.kilobytes).view(), c.text) << c.bytes;
  }
}

TEST_F(MacrosTest, ComspecOrTheUsersShellStandingInForIt) {
  const char* savedComspec = std::getenv("COMSPEC");
  // The value is copied because setenv and unsetenv may invalidate the pointer from getenv;
  // afterwards the pointer only tells whether the variable existed.
  const std::string keepComspec = savedComspec ? savedComspec : "";
  const char* savedShell = std::getenv("SHELL");
  const std::string keepShell = savedShell ? savedShell : "";

  setenv("COMSPEC", "/opt/cmd", 1);
  EXPECT_EQ(comspecPath().view(), "/opt/cmd");
  setenv("COMSPEC", ("/" + std::string(100, 'p')).c_str(), 1);
  EXPECT_EQ(comspecPath().size(), 80u);
  unsetenv("COMSPEC");
  setenv("SHELL", "/bin/zsh-test", 1);
  EXPECT_EQ(comspecPath().view(), "/bin/zsh-test");
  unsetenv("SHELL");
  EXPECT_EQ(comspecPath().view(), "/bin/sh");

  // Both variables are unset by now, so one that did not exist before needs nothing.
  if (savedComspec) setenv("COMSPEC", keepComspec.c_str(), 1);
  if (savedShell) setenv("SHELL", keepShell.c_str(), 1);
}
