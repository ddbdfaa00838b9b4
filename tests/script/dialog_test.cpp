// "@LOADSCRIPT": the Load script box, its picker and its name field.
#include <poll.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ground/session.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/pc/text_page.h"
#include "script/script.h"
#include "script/script_state.h"
#include "tests/script/script_fixture.h"
#include "ui/screen.h"

namespace {

namespace sc = platform::scan;

// Each test starts from two scripts and a marked screen, and ends by checking that the dialog put
// the screen back. ALPHA has one statement and BRAVO two, so scriptCount alone tells which was
// loaded.
class DialogTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    writeFile("SCRIPT/ALPHA.SCR", "SEND(\"alpha\");\n");
    writeFile("SCRIPT/BRAVO.SCR", "SEND(\"bravo\");\nSEND(\"2\");\n");
    // Each row has its own letter, 'a' in row 1 to 'x' in row 24, so a row put back in the wrong
    // place shows up.
    for (int row = 1; row <= 24; ++row) writeAt(std::string(80, static_cast<char>('a' + row - 1)), row, 1, 0x17);
    platform::setCursorPosition(6, 9);
    // Taken last, so that the image holds the filled rows that expectScreenBack compares with.
    saveOrRestoreScreen(before_, true);
  }
  // Rows 1 to 24 and the cursor as they were before the dialog.
  void expectScreenBack() const {
    // 24 rows of 80 cells, each a character and its attribute: 24 * 160 = 3840 bytes.
    EXPECT_EQ(std::memcmp(before_.bytes, platform::textPage, 24 * 160), 0);
    EXPECT_EQ(platform::cursorRow(), 6);
    EXPECT_EQ(platform::cursorColumn(), 9);
  }

 private:
  ScreenImage before_;
};

TEST_F(DialogTest, AScriptPickedFromTheListIsLoadedAtOnce) {
  // The list opens on its new-file entry, so one step down is ALPHA and the second is BRAVO.
  platform::keyboardPushExtended(sc::down);
  platform::keyboardPushExtended(sc::down);
  platform::keyboardPushText("\r");
  loadScriptDialog();
  EXPECT_TRUE(scriptRunning);
  EXPECT_EQ(scriptCount, 2) << "BRAVO, the second script of the list";
  // Nothing is left over and nothing more was needed: the name field never asked for a key.
  EXPECT_EQ(platform::keyboardPending(), 0);
  expectScreenBack();
}

TEST_F(DialogTest, WithNoScriptPickedTheNameIsTypedAndEnterTakesIt) {
  // Enter on the new-file entry, then the name in lower case: the field
  // takes letters and digits in upper case only.
  platform::keyboardPushText("\rbr-avo\r");
  // The field drops the dash and raises the letters, so "br-avo" arrives as BRAVO and its two
  // statements load.
  loadScriptDialog();
  EXPECT_TRUE(scriptRunning);
  EXPECT_EQ(scriptCount, 2);
  expectScreenBack();

  // Esc leaves the field without loading.
  resetScriptState();
  platform::keyboardPushText("\x1b" "alpha\x1b");
  loadScriptDialog();
  // ALPHA.SCR exists, so taking the typed name in spite of Esc would show here as a running script
  // with one statement.
  EXPECT_FALSE(scriptRunning);
  EXPECT_EQ(scriptCount, 0);
  expectScreenBack();

  // A name that is not there.
  platform::keyboardPushText("\rZULU\r");
  loadScriptDialog();
  EXPECT_FALSE(scriptRunning);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Could not locate script file / Disabling script"});
  expectScreenBack();
}

// What the box shows while its name field waits for a key.
std::vector<std::string> shown;
// Filled by lookWhileWaiting and read by the test once the dialog has returned and its box is
// gone.
std::uint8_t titleAttr, frameAttr, promptAttr;
// Runs during the dialog's waits and keeps only the first sight of the box, known by the folder
// name in row 12. Text index 13 is screen column 14, the box's left edge, and the box is 54 wide.
// So column 17 of row 11 is the L of the title, column 14 the frame, and column 15 of row 12 the S
// of the folder.
void lookWhileWaiting(void*, const pollfd*, int) {
  if (!shown.empty() || rowText(12).find("SCRIPT\\") == std::string::npos) return;
  for (int row = 11; row <= 13; ++row) shown.push_back(rowText(row).substr(13, 54));
  titleAttr = attrAt(11, 17);
  frameAttr = attrAt(11, 14);
  promptAttr = attrAt(12, 15);
}

TEST_F(DialogTest, TheBoxNamesTheFolderAndTheExtensionAroundTheField) {
  std::filesystem::remove_all(home + "/SCRIPT");
  std::filesystem::create_directory(home + "/SCRIPT");
  shown.clear();
  // This source has no descriptors to poll; it is there only to have its second function called
  // during waits.
  const auto noDescriptors = [](void*, pollfd*, int, std::uint64_t*) { return 0; };
  const int watcher = platform::addWaitSource({nullptr, noDescriptors, lookWhileWaiting});
  platform::keyboardPushAt(platform::monotonicMs() + 100, 0x011B);  // Esc, a moment later
  loadScriptDialog();
  // Removed before the first ASSERT, which would leave the test at once and keep the watcher
  // registered for later tests.
  platform::removeWaitSource(watcher);
  ASSERT_EQ(shown.size(), 3u) << "the field waited with the box up";
  EXPECT_EQ(shown[0], "\xDA\xB4 Load script \xC3" + std::string(37, '\xC4') + "\xBF");
  EXPECT_EQ(shown[1], "\xB3SCRIPT\\        .SCR" + std::string(33, ' ') + "\xB3");
  EXPECT_EQ(shown[2], "\xC0" + std::string(52, '\xC4') + "\xD9");
  EXPECT_EQ(titleAttr, 0x0B) << "the title in colour 11";
  EXPECT_EQ(frameAttr, 0x03) << "the frame in colour 3";
  EXPECT_EQ(promptAttr, 0x0F);
  expectScreenBack();
}

TEST_F(DialogTest, ARunningScriptMustBeCancelledFirst) {
  load("WAIT(\"x\");\n");
  // Two Enters would be enough to go through the picker and the field, so finding both still
  // pending shows that neither opened.
  platform::keyboardPushText("\r\r");
  loadScriptDialog();
  EXPECT_EQ(boxes(), std::vector<std::string>{"Script is Active / Must cancel it first"});
  EXPECT_EQ(platform::keyboardPending(), 2) << "no picker, no field";
  EXPECT_EQ(scriptStatements[1].text.view(), "x");
  expectScreenBack();
}

}  // namespace
