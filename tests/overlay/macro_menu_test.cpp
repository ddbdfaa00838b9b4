// The macro menu (entry 29, and the setup's "Key macros"): a key pressed
// there opens its text, the list shows every key by its TELVOR.CFG name,
// the binding is saved as key.NAME and the key then does what it says.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/key_dispatch.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "overlay/config/config.h"
#include "overlay/config/key_names.h"
#include "overlay/entries.h"
#include "platform/dos/keyboard.h"
#include "tests/core/support/spine_fixture.h"
#include "tests/overlay/setup_user.h"
#include "ui/screen.h"

namespace {

// One number serves three uses here: the key the user presses, the index into KeyMacroTable and
// the code given to dispatchKey.
constexpr std::uint8_t kAltQ = 0x10;

class MacroMenuTest : public SpineTest {
 protected:
  // The table has to be in place before callOverlay can reach the startup step. The file that step
  // writes is the one the tests later read and compare.
  void SetUp() override {
    SpineTest::SetUp();
    useOverlayTable(&telvorOverlayTable);
    resetConfiguration();
    ASSERT_EQ(callOverlay(ovl::startupStep46), 0);  // a first run's file
  }
  // The steps in user are queued beforehand and played while the entry runs. Without the allDone
  // check, a menu that closed early would leave later look steps unrun, and their expectations
  // would be skipped unnoticed.
  static std::int16_t run(SetupUser& user, int entry) {
    const std::int16_t result = user.run([entry] { return callOverlay(entry); });
    EXPECT_TRUE(user.failures.empty()) << user.failures.front();
    EXPECT_TRUE(user.allDone()) << "the menu ended before the last step";
    return result;
  }
  // Drops the settings in memory and runs the startup step again, so a binding found afterwards
  // has come from TELVOR.CFG.
  void restart() {
    resetConfiguration();
    ASSERT_EQ(callOverlay(ovl::startupStep46), 0);
  }
};

// The list's rows: a key's name and its text, as the screen shows them.
struct ListRow {
  std::string name, text;
};
// Reads the 16 screen rows 5 to 20, with the name in 16 columns from 3 and the text in 58 columns
// from 19. Only blanks at the end are cut, and a blank row still gives an entry, with an empty
// name.
std::vector<ListRow> listShown() {
  std::vector<ListRow> rows;
  for (int row = 5; row <= 20; ++row) {
    const std::string line = rowText(row);
    auto trim = [](std::string s) {
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return s;
    };
    rows.push_back({trim(line.substr(3, 16)), trim(line.substr(19, 58))});
  }
  return rows;
}
// Looks only at the page on the screen, so a key scrolled out of view counts as not listed.
bool listHas(const std::string& name, const std::string& text) {
  for (const ListRow& r : listShown())
    if (r.name == name && r.text == text) return true;
  return false;
}

TEST_F(MacroMenuTest, APressedKeyIsBoundListedSavedAndThenSendsItsText) {
  struct Case {
    const char* how;
    int entry;
    std::vector<const char*> toMenu;  // setup rows to the macro menu
  };
  const Case cases[] = {{"entry 29 itself", ovl::macroMenu, {}},
                        {"the setup's Key macros", ovl::setup, {"Key macros"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // Without this the second round would start with the binding the first one saved, and would
    // pass even if the setup's way to the menu saved nothing.
    std::filesystem::remove(home + "/TELVOR.CFG");
    restart();
    SetupUser user;
    for (const char* row : c.toMenu) user.select(row).enter();
    user.press(kAltQ).type("$hello^M").enter();
    user.look([] {
      EXPECT_TRUE(listHas("alt-q", "$hello^M")) << "the list shows the binding";
      EXPECT_EQ(SetupUser::hint(), "key.alt-q: Send hello^M");
    });
    EXPECT_EQ(run(user, c.entry), 1);
    EXPECT_EQ(KeyMacroTable[kAltQ].view(), "$hello^M");
    // The line ends on both sides make this match the whole line, not a part of a longer one.
    EXPECT_NE(readFile("TELVOR.CFG").find("\nkey.alt-q = $hello^M\n"), std::string::npos);

    restart();
    ASSERT_EQ(KeyMacroTable[kAltQ].view(), "$hello^M") << "read back at the next start";
    openRecordingLine();
    dispatchKey(kAltQ);
    // The $ is not sent, and ^M goes out as a carriage return.
    EXPECT_EQ(takeSent(), "hello\r");
  }
}

TEST_F(MacroMenuTest, EveryKeyIsListedByItsFileNameAndTheListScrolls) {
  std::string problem;
  ASSERT_TRUE(setConfigValue("key.code-130", "$x", problem)) << problem;  // a code the PC names no key for
  SetupUser user;
  user.look([] {
    const std::vector<ListRow> rows = listShown();
    EXPECT_EQ(rows[0].name, "f1");
    EXPECT_EQ(rows[0].text, "") << "a key without a macro shows empty";
    EXPECT_EQ(rows[1].name, "f2");
    EXPECT_EQ(rows[1].text, KeyMacroTable[0x3C].view());
    EXPECT_EQ(SetupUser::hint(), "key.f1: no macro, the key shows the help screen");
  });
  user.press(platform::scan::end).look([] {
    const std::vector<ListRow> rows = listShown();
    EXPECT_EQ(rows.back().name, "code-130") << "the named keys, then the codes bound without a name";
    EXPECT_EQ(rows.back().text, "$x");
    EXPECT_EQ(rows[rows.size() - 2].name, "ctrl-del");
    EXPECT_FALSE(listHas("f1", "")) << "scrolled: the first keys are gone";
  });
  // Every key is on some page of the list, once.
  std::vector<std::string> seen;
  user.press(platform::scan::home);
  // Eight looks at 16 rows cover at most 128 names. Pages may overlap, as only names not yet seen
  // are added.
  for (int page = 0; page < 8; ++page) {
    user.look([&seen] {
      for (const ListRow& r : listShown())
        if (std::find(seen.begin(), seen.end(), r.name) == seen.end()) seen.push_back(r.name);
    });
    user.press(platform::scan::pgDn);
  }
  EXPECT_EQ(run(user, ovl::macroMenu), 1);
  for (int i = 0; i < keyNameCount; ++i)
    EXPECT_NE(std::find(seen.begin(), seen.end(), keyNames[i].name), seen.end()) << keyNames[i].name;
  // The one more is code-130, bound above. A blank row would add an empty name and make the count
  // too high.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(keyNameCount) + 1);
}

TEST_F(MacroMenuTest, TheKeysThatMoveTheListAreBoundThroughEnter) {
  SetupUser user;
  // PgDn pressed in the list would move it, so the row is selected and opened with Enter.
  // Ctrl-Home empties the field, so that the typed text is all it holds.
  user.select("key.pgdn").enter().press(platform::scan::ctrlHome).type("@SCROLLBACK").enter();
  EXPECT_EQ(run(user, ovl::macroMenu), 1);
  EXPECT_EQ(KeyMacroTable[platform::scan::pgDn].view(), "@SCROLLBACK");
  EXPECT_NE(readFile("TELVOR.CFG").find("\nkey.pgdn = @SCROLLBACK\n"), std::string::npos);
}

TEST_F(MacroMenuTest, AnEmptiedDefaultBindingStaysEmptyAtTheNextStart) {
  const std::uint8_t altX = 0x2D;
  // The key must start with a binding, or finding it empty at the end would prove nothing.
  ASSERT_EQ(KeyMacroTable[altX].view(), "@EXITWINDOW");
  SetupUser user;
  user.press(altX).press(platform::scan::ctrlHome).enter().look([] { EXPECT_TRUE(listHas("alt-x", "")); });
  EXPECT_EQ(run(user, ovl::macroMenu), 1);
  // The emptied key is written as a line with nothing after the equals sign, and the restart reads
  // that as no macro instead of bringing @EXITWINDOW back.
  EXPECT_NE(readFile("TELVOR.CFG").find("\nkey.alt-x = \n"), std::string::npos);
  restart();
  EXPECT_TRUE(KeyMacroTable[altX].empty());
}

TEST_F(MacroMenuTest, EscInTheFieldKeepsTheTextAndNothingIsWritten) {
  const std::string before = readFile("TELVOR.CFG");
  SetupUser user;
  // Esc closes only the field: the look after it still finds the list on the screen.
  user.press(kAltQ).type("$typed").esc().look([] { EXPECT_TRUE(listHas("alt-q", "")); });
  // The entry returns 1 here too, so its result does not tell whether a binding was changed.
  EXPECT_EQ(run(user, ovl::macroMenu), 1);
  EXPECT_TRUE(KeyMacroTable[kAltQ].empty());
  EXPECT_EQ(readFile("TELVOR.CFG"), before);
}

}  // namespace
