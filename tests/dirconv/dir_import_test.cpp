// Boards from other terminals' lists: an INI dialing list and a plain list
// of "name, host[:port]" lines, into directory entries without doubles.
#include "ground/dir_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ground/dir_entry.h"
#include "tests/support/headless.h"

namespace {

class DirImportTest : public HeadlessTest {};

// The offset must be where a text field starts, since the result of the lookup is dereferenced
// unchecked. The tests use 0 for the name, 75 for the comment, 342 for the logon name and 394 for
// the password.
std::string text(const DirRecord85& e, std::uint16_t offset) { return std::string(fieldText(e, *dirTextFieldAt(offset))); }

// The boards differ in form: keys behind tabs, CRLF line ends, lower-case keys with blanks round
// the equals sign, a missing type or port, and keys such as BPSRate that must be passed over
// without a problem.
const char* const kFiveBoards =
    "; boards of an evening\n"
    "[The Pit]\n"
    "\tConnectionType=Telnet\n"
    "\tAddress=pit.example.org\n"
    "\tPort=23\n"
    "\tUsername=sysop\n"
    "\tPassword=hunter2\n"
    "\tComment=ANSI art and door games\n"
    "\tBPSRate=0\n"
    "\tMusic=ANSI\n"
    "[Retro Raw]\r\n"
    "ConnectionType=Raw\r\n"
    "Address=raw.example.net\r\n"
    "Port=2000\r\n"
    "[Shell Board]\n"
    "ConnectionType=SSH\n"
    "Address=ssh.example.com\n"
    "Port=2222\n"
    "Username=guest\n"
    "[Quiet Harbour]\n"
    "address = harbour.example.org\n"
    "port = 2323\n"
    "[Secure Place]\n"
    "ConnectionType=SSH\n"
    "Address=secure.example.org\n";

TEST_F(DirImportTest, AnIniListOfFiveBoardsGivesFiveEntriesAndTwiceNoDoubles) {
  std::vector<DirRecord85> entries;
  const ImportReport first = importDialingList(kFiveBoards, entries);
  EXPECT_TRUE(first.iniList);
  EXPECT_EQ(first.added, 5u);
  EXPECT_EQ(first.alreadyThere, 0u);
  EXPECT_TRUE(first.problems.empty()) << first.problems.front();
  ASSERT_EQ(entries.size(), 5u);
  // The address is put together from type, user, host and port. Telnet gets no prefix and drops
  // port 23 but keeps 2323; Raw becomes tcp: with its port; SSH becomes ssh: with the user before
  // the host if there is one. A board without a type is taken as Telnet.
  const struct {
    const char* name;
    const char* address;
    const char* user;
    const char* password;
    const char* comment;
  } expected[] = {
      {"The Pit", "pit.example.org", "sysop", "hunter2", "ANSI art and door games"},
      {"Retro Raw", "tcp:raw.example.net:2000", "", "", ""},
      {"Shell Board", "ssh:guest@ssh.example.com:2222", "guest", "", ""},
      {"Quiet Harbour", "harbour.example.org:2323", "", "", ""},
      {"Secure Place", "ssh:secure.example.org", "", "", ""},
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(text(entries[i], 0), expected[i].name);
    EXPECT_EQ(entryAddress(entries[i]), expected[i].address);
    EXPECT_EQ(text(entries[i], 342), expected[i].user);
    EXPECT_EQ(text(entries[i], 394), expected[i].password);
    EXPECT_EQ(text(entries[i], 75), expected[i].comment);
    EXPECT_TRUE(recordProblems(entries[i]).empty());
  }
  EXPECT_EQ(importSummary(first), "5 boards imported");

  // The same text goes into the same vector, so each board has to be recognised from what the
  // first import stored.
  const ImportReport again = importDialingList(kFiveBoards, entries);
  EXPECT_EQ(again.added, 0u);
  EXPECT_EQ(again.alreadyThere, 5u);
  EXPECT_EQ(entries.size(), 5u);
  EXPECT_EQ(importSummary(again), "0 boards imported, 5 already in the directory");
}

TEST_F(DirImportTest, BoardsTheDialerCannotCallAreNamedAndLeftOut) {
  std::vector<DirRecord85> entries;
  const ImportReport report = importDialingList(
      "[Over RLogin]\nConnectionType=RLogin\nAddress=r.example.org\n"
      "[No Address]\nConnectionType=Telnet\n"
      "[Bad Port]\nAddress=p.example.org\nPort=70000\n"
      "[Spaced]\nAddress=a b.example.org\n"
      "[By Modem]\nConnectionType=Modem\nAddress=1-617-555-0100\n"
      "[]\nAddress=nameless.example.org\n"
      "just some words\n"
      "[Too Long]\nAddress=" + std::string(60, 'h') + "\n",
      entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entryAddress(entries[0]), "1-617-555-0100") << "a modem board keeps its number";
  const std::vector<std::string> expected = {
      "Over RLogin: connection type RLogin is not one the dialer makes, not imported",
      "No Address: no Address, not imported",
      "Bad Port: the port \"70000\" is no port number, not imported",
      "Spaced: the address holds a space, not imported",
      "line 16: neither a [board] nor key=value",
      "line 14: a board without a name, not imported",
      "Too Long: the address is longer than 49 characters, not imported",
  };
  EXPECT_EQ(report.problems, expected);
}

TEST_F(DirImportTest, APlainListOfNamesAndAddresses) {
  std::vector<DirRecord85> entries;
  const ImportReport report = importDialingList(
      "# my boards\n"
      "The Pit, pit.example.org\n"
      "  Doors, Games, and More ,  doors.example.org:2323  \n"
      "\n"
      "Raw One, tcp:raw.example.net:2000\n"
      "no comma here\n"
      "Empty,\n"
      "The Pit again, PIT.example.org:23\n"
      ", bare.example.org\n",
      entries);
  EXPECT_FALSE(report.iniList);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(text(entries[1], 0), "Doors, Games, and More");
  EXPECT_EQ(entryAddress(entries[1]), "doors.example.org:2323");
  EXPECT_EQ(entryAddress(entries[2]), "tcp:raw.example.net:2000");
  EXPECT_EQ(text(entries[3], 0), "bare.example.org") << "no name: the address names it";
  EXPECT_EQ(report.alreadyThere, 1u) << "the same host and port a second time";
  const std::vector<std::string> expected = {"line 6: no comma between the name and the address",
                                             "line 7: \"\" is no address"};
  EXPECT_EQ(report.problems, expected);
}

TEST_F(DirImportTest, EntriesOfTheDirectoryAreNotDoubled) {
  std::vector<DirRecord85> entries(1, newDirEntry());
  // Prefix and port are spelled out here, while an import stores this board as plain
  // pit.example.org, so the match must go by what an address means and not by its spelling.
  setEntryAddress(entries[0], "telnet:pit.example.org:23");
  const ImportReport report = importDialingList(kFiveBoards, entries);
  EXPECT_EQ(report.added, 4u);
  EXPECT_EQ(report.alreadyThere, 1u);
}

TEST_F(DirImportTest, Utf8TextsBecomeCodePage437AndOthersStayAsTheyAre) {
  std::vector<DirRecord85> entries;
  // C3 A9 becomes 82, E2 96 91 becomes B0 and C3 B1 becomes A4. The literal is split before the
  // last a, which would otherwise be read as a digit of the hex escape. A lone 82 and a cut-off C3
  // are not valid UTF-8, so those names keep their bytes.
  importDialingList("[Caf\xC3\xA9 \xE2\x96\x91 Pi\xC3\xB1" "a]\nAddress=one.example.org\n"
                    "[Caf\x82 already]\nAddress=two.example.org\n"
                    "[Broken \xC3]\nAddress=three.example.org\n",
                    entries);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(text(entries[0], 0), "Caf\x82 \xB0 Pi\xA4" "a");
  EXPECT_EQ(text(entries[1], 0), "Caf\x82 already");
  EXPECT_EQ(text(entries[2], 0), "Broken \xC3");
}

TEST_F(DirImportTest, CutTextsAreToldAndAMissingFileIsNoList) {
  std::vector<DirRecord85> entries;
  const ImportReport report = importDialingList(
      "[A Board Name Longer Than Twenty-Three]\nAddress=long.example.org\nPassword=" + std::string(25, 'p') + "\n",
      entries);
  ASSERT_EQ(entries.size(), 1u);
  // The first 23 characters stay. Name and password are each cut and told, but the board is still
  // imported, unlike one with an overlong address, which is left out.
  EXPECT_EQ(text(entries[0], 0), "A Board Name Longer Tha");
  EXPECT_EQ(report.problems.size(), 2u);

  ImportReport missing;
  EXPECT_FALSE(importDialingListFile("NOSUCH.LST", entries, missing));
  ASSERT_EQ(missing.problems.size(), 1u);
  EXPECT_EQ(missing.problems[0], "NOSUCH.LST: no such file");
  writeFile("BOARDS.LST", kFiveBoards);
  ImportReport read;
  EXPECT_TRUE(importDialingListFile("BOARDS.LST", entries, read));
  // The board already in the vector has another address, so all five of the file count as new.
  EXPECT_EQ(read.added, 5u);
}

}  // namespace
