// The dialing menu and its editor driven with keys: every field of an
// entry, the list's keys (find, search, tag, move, copy, delete), a
// directory the converter made coming back byte for byte, a damaged one
// opened and kept, and lists of boards imported.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dirconv/conversion.h"
#include "dirconv/converter_state.h"
#include "ground/dir_entry.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "overlay/directory/directory_state.h"
#include "overlay/entries.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "tests/dirconv/dirconv_fixture.h"
#include "tests/overlay/dialer_support.h"

namespace {

namespace fs = std::filesystem;
constexpr std::uint8_t kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F, kF7 = 0x41;

std::string text(const DirRecord85& e, std::uint16_t offset) { return std::string(fieldText(e, *dirTextFieldAt(offset))); }

class DialingMenuTest : public DialerTest {
 protected:
  // The menu with the keys typed so far, and Esc at its end.
  std::int16_t runMenu() {
    type("\x1b");
    return callOverlay(ovl::dialingMenu);
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const DirRecord85& e : readDirectory()) out.push_back(text(e, 0));
    return out;
  }
};

TEST_F(DialingMenuTest, ANewEntryWithEveryFieldTheResidentPartsRead) {
  watchScreen();
  press(platform::scan::ins);
  type("Night Owl BBS\r");
  type("telnet:night-owl.example.org:2323\r");  // longer than the number field
  type("sysop\r");
  type("s3cret!\r");
  type("Y\r");
  press(platform::scan::right);  // auto-logon: record 1 -> record 2
  type("\r");
  type("NIGHTOWL\r");
  type(" \r");  // capture on connection: yes
  type("OWL\r");
  type("\r");   // no notepad
  type("the door is at 9\r");
  press(platform::scan::right);  // protocol: none -> A
  type("\r");
  type("AVATAR\r7E1\r@ANTIOFF\r");
  press(platform::scan::left);  // toll class: unknown -> toll call
  type("\r");
  type("great ANSI art\r");
  press(platform::scan::pgDn);
  press(platform::scan::end);
  type("last one");  // the last field: %Ee
  type("\x1by");
  EXPECT_EQ(runMenu(), 0);

  const std::vector<DirRecord85> saved = readDirectory();
  ASSERT_EQ(saved.size(), 1u);
  const DirRecord85& e = saved[0];
  EXPECT_EQ(text(e, 0), "Night Owl BBS");
  EXPECT_EQ(entryAddress(e), "telnet:night-owl.example.org:2323");
  EXPECT_EQ(e.common.phoneNumber.view(), "telnet:night-owl") << "what %Bb shows";
  EXPECT_EQ(text(e, 342), "sysop");
  EXPECT_EQ(text(e, 394), "s3cret!");
  EXPECT_EQ(text(e, 415), "Y");
  EXPECT_EQ(e.common.logonSelector, 1);
  EXPECT_EQ(e.common.scriptName.view(), "NIGHTOWL");
  EXPECT_EQ(e.common.openCapture, 1);
  EXPECT_EQ(e.common.captureName.view(), "OWL");
  EXPECT_EQ(e.common.openNotepad, 0);
  EXPECT_EQ(e.common.notepadText.view(), "the door is at 9");
  EXPECT_EQ(e.common.protocolLetter, 'A');
  EXPECT_EQ(e.common.entry50Text.view(), "AVATAR");
  EXPECT_EQ(e.common.entry49Text.view(), "7E1");
  EXPECT_EQ(e.connectFunction.view(), "@ANTIOFF");
  EXPECT_EQ(e.tollClass, tollToll);
  EXPECT_EQ(text(e, 75), "great ANSI art");
  EXPECT_EQ(text(e, 301), "last one");
  EXPECT_TRUE(recordProblems(e).empty());

  EXPECT_TRUE(screenShowed("Password               %Ub  *******")) << rowsSeen();
  EXPECT_FALSE(screenShowed("s3cret")) << "the password is never shown";
  EXPECT_TRUE(screenShowed("Record 2: not set up")) << rowsSeen();
  EXPECT_TRUE(screenShowed("   1  Night Owl BBS           telnet:night-owl.ex")) << rowsSeen();
}

TEST_F(DialingMenuTest, AnEntryLeftWithoutChangesOrThrownAwayIsNotWritten) {
  writeDirectory({entryFor("Alpha", "alpha.example.org")});
  const std::string before = readFile("PHONE/TELVOR.DIR");
  press(kF2);
  type("\x1b");  // nothing changed: no question
  press(kF2);
  type("Changed\x1bn");  // changed, then thrown away
  press(platform::scan::ins);
  type("\x1b");  // a new entry with nothing in it
  press(platform::scan::ins);
  type("Gone\x1bn");
  EXPECT_EQ(runMenu(), 0);
  EXPECT_EQ(readFile("PHONE/TELVOR.DIR"), before);

  // Esc at the question goes back to the form, which keeps what was typed.
  press(kF2);
  press(platform::scan::ctrlHome);
  type("Omega\x1b\x1b");
  press(platform::scan::down);
  type("\x1by");
  EXPECT_EQ(runMenu(), 0);
  EXPECT_EQ(names(), std::vector<std::string>{"Omega"});
}

TEST_F(DialingMenuTest, FindSearchTagMoveCopyAndDelete) {
  DirRecord85 beta = entryFor("Beta Board", "beta.example.org");
  setFieldText(beta, *dirTextFieldAt(420), "trapdoor");  // %Ue
  DirRecord85 gamma = entryFor("Gamma", "gamma.example.org");
  setFieldText(gamma, *dirTextFieldAt(394), "door");  // the password is never searched
  writeDirectory({entryFor("Alpha", "alpha.example.org"), beta, gamma, entryFor("Delta", "delta.example.org")});

  // "ga" finds Gamma, Del asks and deletes it.
  type("ga");
  press(platform::scan::del);
  type("y");
  EXPECT_EQ(runMenu(), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Beta Board", "Delta"}));

  // The search finds "door" in Beta's %Ue; F5 finds no other; Ctrl-Up
  // moves Beta to the top.
  press(kF4);
  type("DOOR\r");
  press(kF5);
  press(platform::scan::ctrlUp);
  EXPECT_EQ(runMenu(), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Beta Board", "Alpha", "Delta"}));

  // Letters find a name whatever its blanks and case: "betab" is Beta
  // Board; F3 copies it after itself; End and Ctrl-Down do nothing more at
  // the bottom.
  press(platform::scan::end);
  type("betab");
  press(kF3);
  type("\x1by");
  press(platform::scan::end);
  press(platform::scan::ctrlDown);
  EXPECT_EQ(runMenu(), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Beta Board", "Beta Board", "Alpha", "Delta"}));

  // Space tags and moves on; the tags stay while the menu is left.
  press(platform::scan::home);
  type(" ");
  press(platform::scan::down);
  type(" ");
  EXPECT_EQ(runMenu(), 0);
  EXPECT_EQ(taggedEntries(), (std::vector<std::size_t>{0, 2}));
  watchScreen();
  EXPECT_EQ(runMenu(), 0);
  EXPECT_TRUE(screenShowed("4 entries, 2 tagged")) << rowsSeen();
}

TEST_F(DialingMenuTest, ADirectoryTheConverterMadeComesBackByteForByteButTheFieldEdited) {
  platform::setDiskFreeOverride(10'000'000);
  writeFile("PHONE/TELVOR.DIR", realisticOldDirectory(3));
  resetConverterState();
  checkAndConvert();
  platform::clearDiskFreeOverride();
  const std::string converted = readFile("PHONE/TELVOR.DIR");
  ASSERT_EQ(converted.size(), 3 * kDirRecord85Size);

  // The second entry's logon name, cleared and typed anew; every other
  // field is passed through on the way.
  press(platform::scan::down);
  press(kF2);
  type("\r\r");
  press(platform::scan::ctrlHome);
  type("new name");
  for (int i = 0; i < 30; ++i) press(platform::scan::down);
  type("\x1by");
  EXPECT_EQ(runMenu(), 0);

  const std::string saved = readFile("PHONE/TELVOR.DIR");
  ASSERT_EQ(saved.size(), converted.size());
  const std::size_t from = kDirRecord85Size + 342, to = from + 26;
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (i >= from && i < to) continue;
    ASSERT_EQ(saved[i], converted[i]) << "byte " << i;
  }
  EXPECT_EQ(saved.substr(from, 9), "\x08new name");
}

TEST_F(DialingMenuTest, ADamagedDirectoryOpensWithANoticeAndIsKeptWhenItIsFirstSaved) {
  std::string damaged = std::string(kDirRecord85Size, '\0') + "\x05" "Tail!";
  damaged[0] = 40;  // a name longer than its field
  writeFile("PHONE/TELVOR.DIR", damaged);
  watchScreen();
  EXPECT_EQ(runMenu(), 0);
  EXPECT_TRUE(screenShowed("PHONE\\TELVOR.DIR is damaged")) << rowsSeen();
  EXPECT_TRUE(screenShowed("Alt-I shows what is wrong")) << rowsSeen();
  EXPECT_NE(history().find("entry 1: Board name reaches past its field: shown cut, kept as read"), std::string::npos)
      << history();
  EXPECT_NE(history().find("ends 6 bytes into entry 2: it is kept"), std::string::npos) << history();
  EXPECT_EQ(readFile("PHONE/TELVOR.DIR"), damaged) << "looked at, not written";
  EXPECT_FALSE(fs::exists(home + "/PHONE/TELVOR.BAD"));

  press(platform::scan::ins);
  type("Third\x1by");
  EXPECT_EQ(runMenu(), 0);
  EXPECT_EQ(readFile("PHONE/TELVOR.BAD"), damaged);
  const std::string saved = readFile("PHONE/TELVOR.DIR");
  EXPECT_EQ(saved.size(), 3 * kDirRecord85Size);
  EXPECT_EQ(saved.substr(0, damaged.size()), damaged);
  EXPECT_NE(history().find("The damaged dialing directory was kept as PHONE\\TELVOR.BAD"), std::string::npos);
}

TEST_F(DialingMenuTest, ADirectoryOfTheOldLayoutIsNotOpened) {
  const std::string old = oldDirectory(2);
  writeFile("PHONE/TELVOR.DIR", old);
  watchScreen();
  press(platform::scan::ins);  // would add an entry if the list were open
  EXPECT_EQ(callOverlay(ovl::dialingMenu), 0);
  EXPECT_TRUE(screenShowed("The dialing directory cannot be")) << rowsSeen();
  EXPECT_EQ(readFile("PHONE/TELVOR.DIR"), old);
  platform::keyboardTakeAll();
}

TEST_F(DialingMenuTest, AListOfBoardsIsImportedOnce) {
  writeFile("BOARDS.LST",
            "[The Pit]\nAddress=pit.example.org\n[Raw One]\nConnectionType=Raw\nAddress=raw.example.net\nPort=2000\n"
            "[Over RLogin]\nConnectionType=RLogin\nAddress=r.example.org\n");
  writeDirectory({entryFor("Alpha", "alpha.example.org")});
  watchScreen();
  press(kF7);
  type("BOARDS.LST\r");
  type("\x1b");  // the list of what was left out
  EXPECT_EQ(runMenu(), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "The Pit", "Raw One"}));
  EXPECT_TRUE(screenShowed("2 boards imported")) << rowsSeen();
  EXPECT_TRUE(screenShowed("Over RLogin: connection type RLogin is not one")) << rowsSeen();

  // The name stays in the prompt: Enter imports the same list again.
  press(kF7);
  type("\r\x1b");
  EXPECT_EQ(runMenu(), 0);
  EXPECT_EQ(names().size(), 3u);
  EXPECT_TRUE(screenShowed("0 boards imported, 2 already in the")) << rowsSeen();
}

}  // namespace
