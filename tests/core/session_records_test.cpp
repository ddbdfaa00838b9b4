/*
 * Pins down the in-memory records that are also read and written as raw bytes. PString is checked
 * for cutting, appending and its count-byte layout, then the setup and directory records for fixed
 * offsets into their bytes. The tests on the headless fixture also check the defaults it starts
 * with: key bindings and translation tables.
 */
#include "ground/session.h"

#include <cstring>
#include <set>
#include <string>

#include "ground/default_keys.h"
#include "tests/support/headless.h"

// With a capacity of 5, "xy" has room for three more characters, so appending "123456" gives
// "xy123". A capacity of 255 is the most a one-byte count can express.
TEST(PStringTest, AssignmentCutsToTheCapacityAndAppendStopsThere) {
  PString<5> text = "abcdefgh";
  EXPECT_EQ(text.view(), "abcde");
  EXPECT_EQ(text.length, 5);
  text = "xy";
  text.append("123456");
  EXPECT_EQ(text.view(), "xy123");
  text.clear();
  EXPECT_TRUE(text.empty());
  PString<255> big(std::string(300, 'z'));
  EXPECT_EQ(big.size(), 255u);
  text = "abcde";
  // Source and destination overlap here, so the assignment must not spoil characters it has yet to
  // copy.
  text = text.view().substr(2);  // a text from its own tail
  EXPECT_EQ(text.view(), "cde");
}

// The size is 1 + 30, with no terminator and no padding; records built from these fields depend on
// it.
TEST(PStringTest, LaysOutAsCountByteThenCharacters) {
  PString<30> text = "Hi";
  unsigned char bytes[sizeof text];
  std::memcpy(bytes, &text, sizeof text);
  EXPECT_EQ(sizeof text, 31u);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes[1], 'H');
  EXPECT_EQ(bytes[2], 'i');
}

using SessionRecordsTest = HeadlessTest;

// A multiset keeps duplicates, so a function bound to two keys counts 2 and fails. The equal sizes
// at the end rule out a bound "@" name that the list lacks. A new built-in function needs its name
// here and the 41 raised.
TEST_F(SessionRecordsTest, FirstRunDefaultsBindEveryBuiltInFunctionOnce) {
  const std::set<std::string> functions = {
      "@DIAL_MENU", "@DIR_LISTER", "@UPLOAD_FILE", "@DOWNLOAD_FILE", "@BINARY_READER", "@MACRO_MENU",
      "@SETUP_TELVOR", "@HOST_MODE", "@CLRSCREEN", "@SCREENDUMP", "@HANGUP", "@DOSSHELL", "@CANCELAUTO",
      "@CHANGEPARAMS", "@SCROLLBACK", "@GRABTEXT", "@STAMPTEXT", "@TEXTSEARCH", "@ASCIICHART", "@HISTORY",
      "@CAPTURETOGGLE", "@BACKWARDSTEXT", "@NOTEPAD", "@TOLLREPORTER", "@BACKGROUND", "@BOARDHELP",
      "@PRINTER", "@CALCULATOR", "@MINIDOS", "@ENCRYPTMSG", "@KEYLOCK", "@ANTIOFF", "@MODEMCOMMAND",
      "@CHATMODE", "@SENDBREAK", "@WORLDTIME", "@EXITWINDOW", "@LOADSCRIPT", "@RINGMONITOR", "@BIGCLOCK",
      "@DOORWAY"};
  ASSERT_EQ(functions.size(), 41u);
  std::multiset<std::string> bound;
  for (const auto& entry : KeyMacroTable)
    if (!entry.empty() && entry[0] == '@') bound.insert(entry.str());
  for (const auto& name : functions) EXPECT_EQ(bound.count(name), 1u) << name;
  EXPECT_EQ(bound.size(), functions.size());
}

// The table is indexed by the key's scan code.
TEST_F(SessionRecordsTest, WellKnownKeysCarryTheirUsualFunctions) {
  EXPECT_EQ(KeyMacroTable[0x2D].view(), "@EXITWINDOW");     // Alt-X: asks first
  EXPECT_EQ(KeyMacroTable[0x20].view(), "@DIAL_MENU");      // Alt-D
  EXPECT_EQ(KeyMacroTable[0x49].view(), "@UPLOAD_FILE");    // PgUp
  EXPECT_EQ(KeyMacroTable[0x51].view(), "@DOWNLOAD_FILE");  // PgDn
  EXPECT_EQ(KeyMacroTable[0x2E].view(), "@CLRSCREEN");      // Alt-C
  EXPECT_TRUE(KeyMacroTable[0x3B].empty());                 // F1: the help screen
  EXPECT_TRUE(commandSlot().empty());
}

TEST_F(SessionRecordsTest, TranslationTablesStartAsIdentity) {
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(receiveTable[i], i);
    EXPECT_EQ(sendTable[i], i);
  }
}

// Protocol 'C' is the third record of 274 bytes: 1231 + 2 * 274 = 1779 is its start, and 273 more
// reaches its last byte, 2052. In the directory entry, offset 682 holds the count of "@HANGUP", 7,
// and its text starts at 683.
TEST_F(SessionRecordsTest, RecordsKeepTheirByteOffsets) {
  setupRecord.tabInterval = 9;
  setupRecord.protocol('C').autoStartEnabled = 1;
  EXPECT_EQ(setupRecord.byteAt(33), 9);
  EXPECT_EQ(setupRecord.byteAt(1231 + 2 * 274 + 273), 1);
  currentDirEntry.connectFunction = "@HANGUP";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&currentDirEntry);
  EXPECT_EQ(bytes[682], 7);
  EXPECT_EQ(bytes[683], '@');
}

// Both reading and appending hold the count to the capacity of 4, and the append stores the
// corrected count.
TEST(PStringTest, ADamagedLengthByteNeverReadsPastTheField) {
  PString<4> text = "abcd";
  text.length = 200;  // as a corrupted record on disk could hold
  EXPECT_EQ(text.view(), "abcd");
  text.append("x");
  EXPECT_EQ(text.view(), "abcd");
  EXPECT_EQ(text.length, 4);
}
