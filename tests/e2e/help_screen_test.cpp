/*
 * Checks the help page built in memory, then the greeting line and the default files of a new
 * home. The page tests fill a local buffer and read its characters back through row(), so they
 * need no fixture. The fixture tests work on shared globals instead: the key table, the port
 * number, the line connections and the first-start flag decide what the greeting says and whether
 * it appears. The last test joins the two halves, comparing a freshly built page with the default
 * file and with the copy prepareHome() puts on disk.
 */
#include "core/help_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/first_run.h"
#include "ground/default_keys.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/dos/home.h"
#include "platform/line/line_port.h"
#include "tests/support/headless.h"

namespace {

// Each cell is a character byte followed by an attribute byte, so the factor 2 picks characters
// only; row 3 starts at byte (2 * 80 + 0) * 2 = 320.
std::string row(const std::uint8_t* screen, int r) {  // 1-based
  std::string text;
  for (int c = 0; c < 80; ++c) text.push_back(static_cast<char>(screen[((r - 1) * 80 + c) * 2]));
  return text;
}

TEST(HelpScreenTest, FramedScreenWithTitleAndFooter) {
  std::uint8_t screen[kHelpScreenBytes];
  // The filler shows up cells that were skipped, but only while the page itself uses 0xEE neither
  // as a character nor as an attribute.
  std::memset(screen, 0xEE, sizeof screen);
  buildHelpScreen(screen);
  const std::string top = row(screen, 1), bottom = row(screen, 25);
  EXPECT_EQ(top[0], '\xC9');
  EXPECT_EQ(top[79], '\xBB');
  EXPECT_EQ(bottom[0], '\xC8');
  EXPECT_EQ(bottom[79], '\xBC');
  for (int r = 2; r <= 24; ++r) {
    EXPECT_EQ(row(screen, r)[0], '\xBA') << r;
    EXPECT_EQ(row(screen, r)[79], '\xBA') << r;
  }
  EXPECT_NE(top.find(" Telvor: what the keys do "), std::string::npos);
  EXPECT_NE(bottom.find("Alt-G grabs text, Alt-W saves this screen, any other key closes this screen"),
            std::string::npos)
      << bottom;
  EXPECT_NE(row(screen, 24).find("F1, like every key without a macro, shows this screen"), std::string::npos);
  // Every cell written: no byte of the buffer keeps its old value.
  for (int i = 0; i < kHelpScreenBytes; ++i) ASSERT_NE(screen[i], 0xEE) << "byte " << i;
}

TEST(HelpScreenTest, ListsEveryDefaultBindingWithItsKeyAndMeaning) {
  std::uint8_t screen[kHelpScreenBytes];
  buildHelpScreen(screen);
  std::string all;
  for (int r = 2; r <= 22; ++r) all += row(screen, r) + "\n";
  const std::string sentRow = row(screen, 23);
  for (int i = 0; i < defaultKeyMacroCount; ++i) {
    const std::string key = helpKeyName(defaultKeyMacros[i].code);
    // Macros that start with '$' are looked for on row 23 and have no entry in the two columns.
    // The spaces around the name make it match as a whole word, so "Up" is not found inside
    // "PgUp".
    if (defaultKeyMacros[i].macro[0] == '$') {
      EXPECT_NE((sentRow + " ").find(" " + key + " "), std::string::npos) << key << " on the line of sent keys";
      continue;
    }
    const std::string meaning = helpMacroMeaning(defaultKeyMacros[i].macro);
    // The name is padded to ten columns, so "Alt-A" gets five spaces; a name longer than ten would
    // make the unsigned subtraction wrap. Only the first 28 characters of the meaning are
    // compared, which leaves room for a longer one to be cut.
    EXPECT_NE(all.find(key + std::string(10 - key.size(), ' ') + meaning.substr(0, 28)), std::string::npos)
        << key << " " << meaning;
    // helpMacroMeaning() hands an unknown macro back unchanged, so a leading '@' means that a
    // default binding lacks a description.
    EXPECT_NE(meaning[0], '@') << defaultKeyMacros[i].macro << " has no words on the help screen";
  }
  // Two columns: the first binding top left, the last function at the foot
  // of the right; the cursor keys on one line below them.
  EXPECT_EQ(row(screen, 2).substr(2, 22), "Alt-A     ASCII chart ");
  EXPECT_EQ(row(screen, 21).substr(41, 25), "PgDn      Download a file");
  EXPECT_EQ(sentRow.substr(2, 58), "Up Down Right Left Home End Ins Del  are sent to the board");
  EXPECT_EQ(row(screen, 3).substr(41, 35), "Alt-X     Leave Telvor (asks first)");
}

TEST(HelpScreenTest, KeyNamesAndMeanings) {
  const struct {
    std::uint8_t code;
    const char* name;
  } keys[] = {{0x1E, "Alt-A"}, {0x2D, "Alt-X"}, {0x3B, "F1"},         {0x44, "F10"},       {0x54, "Shift-F1"},
              {0x5E, "Ctrl-F1"}, {0x71, "Alt-F10"}, {0x85, "F11"},     {0x8C, "Alt-F12"},   {0x78, "Alt-1"},
              {0x81, "Alt-0"},  {0x49, "PgUp"},   {0x75, "Ctrl-End"}, {0x77, "Ctrl-Home"}, {0x04, "Key 4"}};
  // The cast makes a failure print the code as a number; a std::uint8_t would be printed as a
  // character.
  for (const auto& k : keys) EXPECT_EQ(helpKeyName(k.code), k.name) << int(k.code);
  EXPECT_EQ(helpMacroMeaning("#0"), "Exit Telvor");
  EXPECT_EQ(helpMacroMeaning("#3"), "Exit with code 3");
  EXPECT_EQ(helpMacroMeaning("$ATZ^M"), "Send ATZ^M");
  EXPECT_EQ(helpMacroMeaning("@DOORWAY"), "Doorway mode on or off");
  EXPECT_EQ(helpMacroMeaning("@UNKNOWN"), "@UNKNOWN");
}

class FirstRunTest : public HeadlessTest {
 protected:
  // The base fixture is set up first and torn down last. The flag is a global, so it is cleared on
  // both sides to keep one test's first start out of the next.
  void SetUp() override {
    HeadlessTest::SetUp();
    platform::setLineConnection(1, "modem");
    firstStartOfHome = false;
  }
  void TearDown() override {
    firstStartOfHome = false;
    platform::resetLines();
    HeadlessTest::TearDown();
  }
};

TEST_F(FirstRunTest, TheFirstLineNamesTheKeysInForceAndTheModemsDialCommand) {
  EXPECT_EQ(firstStartLine(), "F1: the keys.  Alt-D: dialing directory.  To call a board: ATDT host:port");
  EXPECT_LE(firstStartLine().size(), 80u) << "one line of the terminal window";

  // Keys bound otherwise: the line follows them.
  KeyMacroTable[0x3B] = "@CLRSCREEN";                  // F1 taken: F2 is the first free function key
  KeyMacroTable[0x3C].clear();
  // Alt-D loses its binding as well, so that Alt-F1 is the one key left for the dialing directory.
  KeyMacroTable[0x20].clear();
  KeyMacroTable[0x68] = "@DIAL_MENU";                  // Alt-F1
  EXPECT_EQ(firstStartLine(), "F2: the keys.  Alt-F1: dialing directory.  To call a board: ATDT host:port");

  // No dialing key, and a line that is no modem: only what applies.
  KeyMacroTable[0x68].clear();
  platform::setLineConnection(1, "telnet:bbs.example.org:23");
  EXPECT_EQ(firstStartLine(), "F2: the keys.");
  comPortNumber = 2;  // COM2 is on the modem
  EXPECT_EQ(firstStartLine(), "F2: the keys.  To call a board: ATDT host:port");
}

TEST_F(FirstRunTest, TheLineIsShownOnAFirstStartOnly) {
  platform::consoleSetWindow(1, 1, 80, 24);
  showFirstStartLine();
  // The flag is still false here, so the call must leave the row blank; the same call after
  // setting it writes the line.
  EXPECT_EQ(rowText(1), std::string(80, ' ')) << "not a first start";
  firstStartOfHome = true;
  showFirstStartLine();
  EXPECT_EQ(rowText(1).substr(0, 15), "F1: the keys.  ");
  EXPECT_NE(rowText(1).find("ATDT host:port"), std::string::npos);
  EXPECT_EQ(platform::consoleWhereY(), 2) << "what the board sends starts on the next line";
  EXPECT_EQ(platform::consoleWhereX(), 1);
}

TEST_F(FirstRunTest, NewHomeGetsTheHelpScreenAndTheSampleScript) {
  int count = 0;
  const platform::DefaultFile* files = telvorDefaultFiles(&count);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(files[0].dosName, "TELVOR.HLP");
  EXPECT_FALSE(files[0].sample);
  EXPECT_STREQ(files[1].dosName, "SCRIPT\\LOGON.SCR");
  EXPECT_TRUE(files[1].sample) << "the user's to change or delete";
  // This has to hold before the memcmp below, which reads a whole page from the file's bytes: 80 *
  // 25 cells of two bytes make 4000.
  ASSERT_EQ(files[0].size, 4000u);
  std::uint8_t expected[kHelpScreenBytes];
  buildHelpScreen(expected);
  EXPECT_EQ(std::memcmp(files[0].bytes, expected, sizeof expected), 0);

  setenv("TELVOR_HOME", (home + "/new").c_str(), 1);
  std::string error;
  bool firstStart = false;
  EXPECT_TRUE(platform::prepareHome(files, count, &error, &firstStart)) << error;
  EXPECT_TRUE(firstStart);
  // The same directory again: the call still succeeds, but the home now exists, so the flag must
  // change from true to false.
  EXPECT_TRUE(platform::prepareHome(files, count, &error, &firstStart)) << error;
  EXPECT_FALSE(firstStart) << "the second start";
  // The environment belongs to the whole process, so the variable is removed before other tests
  // run. The checks above are EXPECTs, which do not return early and skip this.
  unsetenv("TELVOR_HOME");
  // readFile() is given paths below the test's home, hence "new/". The backslash in the script's
  // DOS name has become a subdirectory on disk.
  EXPECT_EQ(readFile("new/TELVOR.HLP"), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
  EXPECT_EQ(readFile("new/SCRIPT/LOGON.SCR"), std::string(static_cast<const char*>(files[1].bytes), files[1].size));
}

}  // namespace
