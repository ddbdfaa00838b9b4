// The notepad (entry 43) and the board help (entry 42): a text for each
// board in PHONE\NOTE.NNN and PHONE\HELP.NNN, edited on the whole screen,
// saved only when the user says so, and never a byte lost: a file left
// unchanged is not written, a changed one keeps every other byte, and a
// save that fails leaves the text in the editor.
#include <filesystem>
#include <string>

#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "overlay/entries.h"
#include "overlay/tools/text_editor.h"
#include "tests/overlay/tool_fixture.h"

namespace fs = std::filesystem;

namespace {

namespace scan = platform::scan;

class BoardNotesTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    fs::create_directory(fs::path(home) / "PHONE");
    connectedEntryNumber = 7;
    currentDirEntry.common.boardName = "The Dark Tower";
  }
};

TEST_F(BoardNotesTest, EachBoardHasItsOwnFiles) {
  EXPECT_EQ(boardNoteFile(), "PHONE\\NOTE.007");
  EXPECT_EQ(boardHelpFile(), "PHONE\\HELP.007");
  connectedEntryNumber = 123;
  EXPECT_EQ(boardNoteFile(), "PHONE\\NOTE.123");
  connectedEntryNumber = 0;
  EXPECT_EQ(boardHelpFile(), "PHONE\\HELP.000") << "no board dialled";
}

TEST_F(BoardNotesTest, ANoteIsTypedAndSavedWhenTheUserSaysSo) {
  EXPECT_EQ(runTool(ovl::notepad, keysFor("Sysop: Mike\rDoors: L.O.R.D.") + Keys{kEsc} + keysFor("y"), "call after 10 pm"),
            1);
  EXPECT_TRUE(screenAsRemembered());
  EXPECT_EQ(readFile("PHONE/NOTE.007"), "Sysop: Mike\r\nDoors: L.O.R.D.\r\n");
  EXPECT_TRUE(shown("Notepad: The Dark Tower"));
  EXPECT_TRUE(shown("call after 10 pm")) << "the directory's notepad text stands above the note";
  EXPECT_FALSE(fs::exists(fs::path(home) / "PHONE" / "TELVOR.$ED")) << "no temporary file left";

  // N drops the changes; Esc at the question goes back to the text.
  watch.clear();
  EXPECT_EQ(runTool(ovl::notepad, keysFor("zzz") + Keys{kEsc, kEsc} + keysFor("!") + Keys{kEsc} + keysFor("n")), 0);
  EXPECT_TRUE(shown("zzz!Sysop: Mike")) << "Esc at the question kept the text being typed";
  EXPECT_EQ(readFile("PHONE/NOTE.007"), "Sysop: Mike\r\nDoors: L.O.R.D.\r\n");
  EXPECT_TRUE(screenAsRemembered());
}

TEST_F(BoardNotesTest, AFileLeftAsItWasIsNotWrittenAndAnEditKeepsEveryOtherByte) {
  // LF line ends, a CR inside a line, Ctrl-Z, a NUL, a tab, a long line and
  // no line end at the end.
  const std::string original = std::string("first\nmid\rdle\n\x1A\0\tx\n", 17) + std::string(300, 'L') + "\nlast";
  writeFile("PHONE/HELP.007", original);
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(fs::path(home) / "PHONE" / "HELP.007", old);
  EXPECT_EQ(runTool(ovl::boardHelp, {extKey(scan::down), extKey(scan::end), kEsc}), 0);
  EXPECT_EQ(fs::last_write_time(fs::path(home) / "PHONE" / "HELP.007"), old) << "not written at all";
  EXPECT_TRUE(shown("Board help: The Dark Tower"));

  // One character put at the end of the first line, saved with F2.
  EXPECT_EQ(runTool(ovl::boardHelp, {extKey(scan::end), charKey('!'), extKey(scan::f1 + 1)}), 1);
  std::string expected = original;
  expected.insert(expected.begin() + 5, '!');
  EXPECT_EQ(readFile("PHONE/HELP.007"), expected);
  EXPECT_TRUE(screenAsRemembered());
}

TEST_F(BoardNotesTest, EditingKeysJoinSplitAndMove) {
  writeFile("PHONE/NOTE.007", "abc\r\ndef\r\n");
  // Del at the end of line 1 joins "def" to it; Enter splits "ab|cdef";
  // Backspace at the start of a line joins it back, Enter splits it again;
  // then Up, Home, Right, Ins (overwrite) and a letter over the "b".
  runTool(ovl::notepad, {extKey(scan::end), extKey(scan::del), extKey(scan::left), kEnter,
                         kBackspace, kEnter, extKey(scan::up), extKey(scan::home), extKey(scan::right),
                         extKey(scan::ins), charKey('X'), extKey(scan::f1 + 1)});
  EXPECT_EQ(readFile("PHONE/NOTE.007"), "aX\r\ncdef\r\n");
}

TEST_F(BoardNotesTest, ASaveThatFailsIsToldAndTheTextStaysInTheEditor) {
  fs::remove_all(fs::path(home) / "PHONE");  // nowhere to write
  remember();
  press(keysFor("keep me") + Keys{extKey(scan::f1 + 1)});
  press(Keys{kEsc} + keysFor("n"), 3000);
  EXPECT_EQ(callOverlay(ovl::notepad), 0);
  ASSERT_FALSE(watch.boxes().empty());
  EXPECT_EQ(watch.boxes()[0].line1, "Problem writing file");
  EXPECT_EQ(watch.boxes()[0].line2, "PHONE\\NOTE.007");
  // After the box, the editor again, with the text.
  bool againWithText = false;
  for (const std::string& p : watch.pictures())
    if (pictureRows(p).find("keep me") != std::string::npos && pictureText(p, 10, 36, 44) != " Message ")
      againWithText = true;
  EXPECT_TRUE(againWithText);
  EXPECT_TRUE(screenAsRemembered());
}

TEST_F(BoardNotesTest, AFileTooLargeIsNotOpened) {
  writeFile("PHONE/NOTE.007", std::string(kLargestTextFile + 1, 'x'));
  EXPECT_EQ(runTool(ovl::notepad, {}), 0);
  ASSERT_FALSE(watch.boxes().empty());
  EXPECT_EQ(watch.boxes()[0].line2, "too large (256 KB at most)");
  EXPECT_EQ(readFile("PHONE/NOTE.007").size(), kLargestTextFile + 1);
}

}  // namespace
