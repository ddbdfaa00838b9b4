/*
 * Binds texts to a key in KeyMacroTable, presses the key through dispatchKey and checks the
 * effect. The text's first character picks the path: "#" ends the program with a number, "$" sends
 * to the host, "!" runs a command, "@" runs a built-in function, and other texts show the help
 * screen. Overlay calls are recorded by the fixture and read back through calls() and callsOf().
 * Keys that a prompt or screen will ask for are pushed before the dispatch, because dispatchKey
 * returns only when the function is over.
 */
#include "core/key_dispatch.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "capture/scrollback.h"
#include "core/main_loop.h"
#include "ground/default_keys.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/pc/text_page.h"
#include "tests/core/support/spine_fixture.h"
#include "ui/screen.h"
#include "ui/screen_tools.h"

namespace {

class DispatchTest : public SpineTest {
 protected:
  // Replaces whatever the code was bound to, so one key can serve for all cases of a test.
  void bind(std::uint8_t code, const char* text) { KeyMacroTable[code] = text; }
};

constexpr std::uint8_t kKey = 0x3B;  // F1

TEST_F(DispatchTest, HashTextsEndTheProgramWithTheirNumber) {
  struct Case {
    const char* text;
    std::int16_t code;
  };
  // The text counts only if all of it after leading blanks is a number; otherwise the code is 0,
  // as for a trailing blank or "3x". "$" marks hexadecimal, so "$1F" is 1 * 16 + 15 = 31. 99999
  // does not fit the 16-bit code and gives 0 as well.
  const Case cases[] = {
      {"#3", 3}, {"#0", 0}, {"#  42", 42}, {"#-7", -7}, {"#+9", 9}, {"#$1F", 31}, {"#$ff", 255},
      {"#abc", 0}, {"#3x", 0}, {"#", 0}, {"#99999", 0}, {"#3 ", 0},
      // One sign only, and before the "$".
      {"#--5", 0}, {"#+-5", 0}, {"#$-1", 0}, {"#-$10", -16}, {"#$", 0}, {"#- 5", 0},
  };
  for (const Case& c : cases) {
    exitRequested = false;
    // A value that no case expects, so the cases ending in 0 prove that 0 was really stored.
    exitCode = 123;
    bind(kKey, c.text);
    dispatchKey(kKey);
    EXPECT_TRUE(exitRequested) << c.text;
    EXPECT_EQ(exitCode, c.code) << c.text;
  }
}

TEST_F(DispatchTest, EmptyAndUnknownKindsShowTheHelpScreenFile) {
  // 4000 bytes make one full text page: 80 by 25 cells of a character and an attribute.
  writeFile("TELVOR.HLP", std::string(4000, 'H'));
  // No text at all, a text without a kind character, and a kind character that dispatchKey does
  // not know.
  for (const char* text : {"", "hello", "%X"}) {
    platform::resetTextPage();
    bind(kKey, text);
    // The help screen waits for a key; one is there.
    platform::keyboardPushText("x");
    dispatchKey(kKey);
    EXPECT_EQ(platform::keyboardPending(), 0) << "the help screen took the key for \"" << text << "\"";
  }
}

// No key is pushed here, so the dispatch has to come back without waiting for one.
TEST_F(DispatchTest, MissingHelpFileIsReportedAndTheSessionGoesOn) {
  bind(kKey, "");
  dispatchKey(kKey);
  EXPECT_FALSE(exitRequested);
  EXPECT_TRUE(calls().empty());
}

TEST_F(DispatchTest, DollarTextsAreExpandedAndSentToTheHost) {
  openRecordingLine();
  // "^M" stands for the control character, a single carriage return (13), and not for two
  // characters.
  bind(kKey, "$hi^M");
  dispatchKey(kKey);
  EXPECT_EQ(takeSent(), "hi\r");
}

TEST_F(DispatchTest, FirstRunCursorKeysReachTheBoardAsAnsiKeys) {
  applyDefaultKeyMacros();
  openRecordingLine();
  namespace scan = platform::scan;
  // Not all of them follow the cursor key pattern: End sends the sequence with "K", and Del sends
  // the single byte 0x7F.
  const struct {
    std::uint8_t code;
    std::string sent;
  } cases[] = {
      {scan::up, "\x1b[A"},   {scan::down, "\x1b[B"}, {scan::right, "\x1b[C"}, {scan::left, "\x1b[D"},
      {scan::home, "\x1b[H"}, {scan::end, "\x1b[K"},  {scan::ins, "\x1b[@"},   {scan::del, "\x7f"},
  };
  for (const auto& c : cases) {
    // As the user presses it: through the loop's idle pass, not a direct call.
    platform::keyboardPushExtended(c.code);
    mainLoopPass();
    EXPECT_EQ(takeSent(), c.sent) << "key " << int(c.code);
  }
  EXPECT_TRUE(calls().empty()) << "no key of them opened anything";
  EXPECT_FALSE(exitRequested);
  // The two paging keys send nothing to the board; they are bound to the built-in file transfer
  // functions.
  EXPECT_EQ(KeyMacroTable[scan::pgUp].view(), "@UPLOAD_FILE");
  EXPECT_EQ(KeyMacroTable[scan::pgDn].view(), "@DOWNLOAD_FILE");
}

TEST_F(DispatchTest, BangTextsRunThroughEntry31WithTheirCodesExpanded) {
  bind(kKey, "!echo %Mc done");
  dispatchKey(kKey);
  const auto runs = callsOf(ovl::runCommand);
  ASSERT_EQ(runs.size(), 1u);
  // "%Mc" expands to nothing here, and the blanks on both sides of it stay, which makes two in a
  // row.
  EXPECT_EQ(runs[0].text, "echo  done");
  EXPECT_TRUE(commandSlot().empty());
}

TEST_F(DispatchTest, CancelledFilePromptStillRunsTheCommandWithAnEmptyName) {
  bind(kKey, "!view %F");
  // Esc drops the name typed so far. The command still runs, with "%F" replaced by an empty text,
  // so the blank before it ends the line.
  platform::keyboardPushText("notes\x1B");
  dispatchKey(kKey);
  const auto runs = callsOf(ovl::runCommand);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "view ");
}

TEST_F(DispatchTest, TheFilePromptPutsTheTypedNameInTheCommand) {
  bind(kKey, "!view %F");
  platform::keyboardPushText("notes\\a.txt\r");
  dispatchKey(kKey);
  const auto runs = callsOf(ovl::runCommand);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "view NOTES\\A.TXT") << "the prompt takes names in upper case, as DOS gives them";
}

TEST_F(DispatchTest, CodeFourRunsTheCommandSlot) {
  // The slot takes the same kinds of text as a key: "#5" in it ends the program with code 5.
  commandSlot() = "#5";
  dispatchKey(kCommandSlot);
  EXPECT_TRUE(exitRequested);
  EXPECT_EQ(exitCode, 5);
}

TEST_F(DispatchTest, CodesPastTheTableAreIgnored) {
  // Both values fit the 8-bit code but lie past the table's end, so they must be turned away
  // before the table is read.
  dispatchKey(167);
  dispatchKey(255);
  EXPECT_FALSE(exitRequested);
  EXPECT_TRUE(calls().empty());
}

TEST_F(DispatchTest, BuiltinNamesReachTheirOverlayEntries) {
  struct Case {
    const char* name;
    int entry;
  };
  const Case cases[] = {
      {"@DIR_LISTER", ovl::directoryLister},  {"@BINARY_READER", ovl::binaryReader},
      {"@MACRO_MENU", ovl::macroMenu},        {"@HOST_MODE", ovl::hostMode},
      {"@HANGUP", ovl::hangUp},               {"@CANCELAUTO", ovl::cancelAuto},
      {"@CHANGEPARAMS", ovl::lineParameters}, {"@TEXTSEARCH", ovl::textSearch},
      {"@HISTORY", ovl::history},             {"@BACKWARDSTEXT", ovl::backwardsText},
      {"@NOTEPAD", ovl::notepad},             {"@BACKGROUND", ovl::background},
      {"@BOARDHELP", ovl::boardHelp},         {"@CALCULATOR", ovl::calculator},
      {"@ENCRYPTMSG", ovl::messageEncryption}, {"@KEYLOCK", ovl::keyboardLock},
      {"@ANTIOFF", ovl::antiOffSwitch},       {"@MODEMCOMMAND", ovl::modemCommand},
      {"@CHATMODE", ovl::chatMode},           {"@WORLDTIME", ovl::worldTime},
      {"@EXITWINDOW", ovl::exitWindow},       {"@RINGMONITOR", ovl::ringMonitor},
      {"@BIGCLOCK", ovl::bigClock},           {"@DIAL_MENU", ovl::dialingMenu},
  };
  for (const Case& c : cases) {
    calls().clear();
    bind(kKey, c.name);
    dispatchKey(kKey);
    // Exactly one call: the function reaches its own entry and no other, and no terminal re-entry
    // follows it.
    ASSERT_EQ(calls().size(), 1u) << c.name;
    EXPECT_EQ(calls()[0].entry, c.entry) << c.name;
  }
}

TEST_F(DispatchTest, NotepadGetsTheEntrysTextAndMacroMenuZero) {
  currentDirEntry.common.notepadText = "board notes";
  bind(kKey, "@NOTEPAD");
  dispatchKey(kKey);
  bind(kKey, "@MACRO_MENU");
  dispatchKey(kKey);
  ASSERT_EQ(calls().size(), 2u);
  // Each entry gets its argument in its own field: the notepad a text, the macro menu a number.
  EXPECT_EQ(calls()[0].text, "board notes");
  EXPECT_EQ(calls()[1].value, 0);
}

TEST_F(DispatchTest, ShellLikeFunctionsReenterTheTerminalAfterwards) {
  const struct {
    const char* name;
    std::vector<int> entries;
  } cases[] = {
      {"@DOSSHELL", {ovl::dosShell, ovl::terminalReentry}},
      {"@MINIDOS", {ovl::miniDos, ovl::terminalReentry}},
      {"@SETUP_TELVOR", {ovl::setup}},
  };
  // A scroll-back file of the configured size: found again afterwards, so
  // neither re-made nor the configuration saved.
  scrollbackLines = 100;
  // Needed before the loop, since the functions run below look for the file again when they
  // return.
  prepareScrollbackFile();
  for (const auto& c : cases) {
    calls().clear();
    bind(kKey, c.name);
    dispatchKey(kKey);
    // The order counts too: the terminal is re-entered after the shell, not before it. Setup has
    // no such second call.
    std::vector<int> got;
    for (const auto& call : calls()) got.push_back(call.entry);
    EXPECT_EQ(got, c.entries) << c.name;
  }
}

TEST_F(DispatchTest, NamesCompareExactlyAndCaseForCase) {
  // Wrong case, a trailing blank, a mere beginning of a name, and a name that does not exist.
  for (const char* text : {"@doorway", "@DOORWAY ", "@DOOR", "@NOSUCH"}) {
    bind(kKey, text);
    dispatchKey(kKey);
    EXPECT_FALSE(doorwayActive) << text;
  }
  EXPECT_TRUE(calls().empty());
  // The exact name last: it shows that the refusals above come from the spelling and not from a
  // function that does nothing.
  bind(kKey, "@DOORWAY");
  dispatchKey(kKey);
  EXPECT_TRUE(doorwayActive);
}

TEST_F(DispatchTest, UnderscoreTextsFlushHeldLinesAndGetANewBuffer) {
  for (const char* text : {"@dial_menu", "@NO_SUCH_THING"}) {
    // Pretends that seven lines are held. The count must fall to 0 although neither text names a
    // function, so the underscore alone is enough to flush.
    scrollLineCount = 7;
    bind(kKey, text);
    dispatchKey(kKey);
    EXPECT_EQ(scrollLineCount, 0) << text;
    EXPECT_NE(scrollLineBuffer, nullptr) << text;
  }
  EXPECT_TRUE(calls().empty()) << "a name that is not exact runs nothing";
}

TEST_F(DispatchTest, UnderscoreFunctionsRunWithTheBufferReleased) {
  // Static because the probe below has to convert to a plain function pointer and so cannot
  // capture a local. It is set to false separately, since a static keeps its value when the test
  // is repeated.
  static bool bufferWasReleased;
  bufferWasReleased = false;
  static const OverlayTable probe = [] {
    OverlayTable t{kOverlayAbiVersion, kOverlayEntryCount, {}};
    // Entry numbers start at 1 and the array at 0, hence the - 1. The other entries stay null, so
    // this table serves only a test that calls this single one.
    t.entries[ovl::directoryLister - 1] = [](OverlayArgs&) -> std::int16_t {
      bufferWasReleased = scrollLineBuffer == nullptr;
      return 0;
    };
    return t;
  }();
  useOverlayTable(&probe);
  bind(kKey, "@DIR_LISTER");
  dispatchKey(kKey);
  EXPECT_TRUE(bufferWasReleased);
  // The buffer is back once the function has returned, ready for the next lines.
  EXPECT_NE(scrollLineBuffer, nullptr);
}

TEST_F(DispatchTest, SendBreakAndStampTextUseTheLine) {
  openRecordingLine();
  bind(kKey, "@STAMPTEXT");
  // Nothing grabbed yet: slot 0 is empty and nothing is sent.
  dispatchKey(kKey);
  EXPECT_EQ(takeSent(), "");
  bind(kKey, "@SENDBREAK");
  dispatchKey(kKey);
  EXPECT_FALSE(exitRequested);
}

// The message box's two lines (columns 24 to 56) as the screen showed them
// while it stayed.
std::string boxLine1, boxLine2;
// Called while the program waits, which is the only time the box can be seen: it is gone again
// when dispatchKey returns. The first sighting is kept, and later calls leave it alone.
void watchForMessageBox(void*, const pollfd*, int) {
  if (boxLine1.empty() && rowText(10).find(" Message ") != std::string::npos) {
    boxLine1 = rowText(11).substr(23, 33);
    boxLine2 = rowText(12).substr(23, 33);
  }
}

class BoxWatchTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    boxLine1.clear();
    boxLine2.clear();
    // Reports no descriptors to wait for; the source exists just to have its callback run during
    // waits.
    const auto noDescriptors = [](void*, pollfd*, int, std::uint64_t*) { return 0; };
    watcher_ = platform::addWaitSource({nullptr, noDescriptors, watchForMessageBox});
  }
  // The watcher goes first, so it cannot be called while the base class is being taken down.
  void TearDown() override {
    platform::removeWaitSource(watcher_);
    DispatchTest::TearDown();
  }

 private:
  int watcher_ = -1;
};

TEST_F(BoxWatchTest, ScreenDumpWritesThePageAndSaysWhere) {
  std::filesystem::create_directory("BINARY");
  // A fixed amount of free space, so the result does not depend on the host's disk.
  platform::setDiskFreeOverride(1'000'000);
  // Neighbouring bytes differ by 7 (3, 10, 17 and so on, wrapping at 256), so a dump shifted by a
  // byte would not match.
  for (std::size_t i = 0; i < kScreenImageBytes; ++i) platform::pokePage(i, static_cast<std::uint8_t>(i * 7 + 3));
  // Copied before the dispatch, because the message box is drawn on the same page. The dump must
  // equal this copy, without the box.
  const std::string page(reinterpret_cast<const char*>(platform::textPage), kScreenImageBytes);
  bind(kKey, "@SCREENDUMP");
  dispatchKey(kKey);
  EXPECT_TRUE(readFile("BINARY/T_00001.BIN") == page) << "the dump is the page as it was";
  EXPECT_NE(boxLine1.find("Screen saved to binary file"), std::string::npos) << boxLine1;
  EXPECT_NE(boxLine2.find("T_00001.BIN"), std::string::npos) << boxLine2;
}

TEST_F(DispatchTest, ClearScreenBlanksTheConsoleWindowAndHomesTheCursor) {
  for (int row = 1; row <= 25; ++row) writeAt(std::string(80, 'x'), row, 1, 0x07);
  platform::consoleSetWindow(5, 2, 60, 24);
  platform::consoleSetAttr(0x1E);
  platform::setCursorPosition(9, 30);
  bind(kKey, "@CLRSCREEN");
  dispatchKey(kKey);
  for (int row = 1; row <= 25; ++row) {
    const bool inWindow = row >= 2 && row <= 24;
    // Window columns 5 to 60 leave 4 characters on the left and 20 on the right, with 56 blanks
    // between them. Rows 1 and 25 lie outside and stay whole.
    const std::string expected =
        inWindow ? std::string(4, 'x') + std::string(56, ' ') + std::string(20, 'x') : std::string(80, 'x');
    EXPECT_EQ(rowText(row), expected) << "row " << row;
  }
  EXPECT_EQ(attrAt(2, 5), 0x1E);
  EXPECT_EQ(attrAt(24, 60), 0x1E);
  EXPECT_EQ(attrAt(2, 4), 0x07);
  // Cursor positions count from 0, so row 1 and column 4 are the window's top left corner, row 2
  // and column 5 of the screen.
  EXPECT_EQ(platform::cursorRow(), 1);
  EXPECT_EQ(platform::cursorColumn(), 4);
}

TEST_F(DispatchTest, GrabTextMarksFromTheCursorAndKeepsTheText) {
  writeAt("hello world", 3, 1, 0x07);
  platform::setCursorPosition(2, 0);  // row 3, column 1
  // The blank sets the start of the mark at the cursor. Four steps right stretch it over columns 1
  // to 5, "hello", and Enter takes it.
  platform::keyboardPushText(" ");
  for (int i = 0; i < 4; ++i) platform::keyboardPush(platform::biosKey(platform::scan::right, 0));
  platform::keyboardPushText("\r");
  bind(kKey, "@GRABTEXT");
  dispatchKey(kKey);
  // The slot moves on before the text is stored, so the first grab lands in slot 1 and not in slot
  // 0.
  EXPECT_EQ(grabSlot, 1);
  EXPECT_EQ(grabRing[1].view(), "hello");
  EXPECT_EQ(platform::keyboardPending(), 0);
  EXPECT_EQ(rowText(3).substr(0, 11), "hello world") << "the marks are gone again";
}

TEST(BuiltinTable, HoldsTheFortyOneNamesOnce) {
  EXPECT_EQ(builtinFunctionCount, 41);
  for (int i = 0; i < builtinFunctionCount; ++i) {
    EXPECT_EQ(builtinFunctions[i].name[0], '@');
    // Compares each name with the ones after it, so every pair is checked once.
    for (int j = i + 1; j < builtinFunctionCount; ++j)
      EXPECT_STRNE(builtinFunctions[i].name, builtinFunctions[j].name);
  }
}

}  // namespace
