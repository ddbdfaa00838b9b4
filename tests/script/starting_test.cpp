// Where scripts start: the sample a new home brings, "/L" at start-up, the
// directory entry's script on connection.
#include <string>
#include <string_view>
#include <vector>

#include "core/command_line.h"
#include "core/connection_events.h"
#include "core/first_run.h"
#include "core/startup.h"
#include "ground/overlay_loader.h"
#include "ground/scroll_lines.h"
#include "ground/session.h"
#include "script/script.h"
#include "script/script_state.h"
#include "tests/script/script_fixture.h"

namespace {

// Replaces two overlays so that start-up and dialing run without the real menus: the option search
// does its real work, and the dialing menu connects at once to a board whose script the test
// chooses.
class StartingTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // The recording table with a real option search over the command line,
    // and a dialing menu that connects to the board of dialledScript.
    table_ = recordingOverlayTable();
    // Overlay numbers start at 1 and the entries at 0, hence the - 1.
    table_.entries[ovl::optionSearch - 1] = [](OverlayArgs& args) -> std::int16_t {
      return static_cast<std::int16_t>(findOption(args.text.str()));
    };
    // Leaves behind what a successful call would: the connection flags set and the current entry
    // filled in. The lambda captures nothing, so it can reach dialledScript only because that is
    // static.
    table_.entries[ovl::dialingMenu - 1] = [](OverlayArgs&) -> std::int16_t {
      connectPending = online = true;
      currentDirEntry.common.boardName = "Night Owl";
      currentDirEntry.common.scriptName = dialledScript;
      return 0;
    };
    useOverlayTable(&table_);
  }
  // The sample as a new home gets it.
  void installSample() {
    int count = 0;
    // Picks the sample out of the program's own default files by its DOS name, so the tests below
    // check the script that a new home really gets.
    const platform::DefaultFile* files = telvorDefaultFiles(&count);
    for (int i = 0; i < count; ++i)
      if (std::string_view(files[i].dosName) == "SCRIPT\\LOGON.SCR")
        writeFile("SCRIPT/LOGON.SCR", std::string(static_cast<const char*>(files[i].bytes), files[i].size));
  }
  // Being static, it keeps its value from one test to the next; set it before each dial.
  static inline std::string dialledScript;

 private:
  OverlayTable table_;
};

TEST_F(StartingTest, TheSampleLogonScriptLoadsAsItsCommentsSay) {
  installSample();
  scriptCount = loadScript("LOGON");
  EXPECT_EQ(listing(), "W(ogin:) S(%Ua^M) W(assword:) S(%Ub^M) W(ain Menu)") << "no comment is read as a statement";
  ASSERT_EQ(scriptGlobalCount, 2);
  EXPECT_EQ(scriptGlobals[1].match.view(), "More?");
  EXPECT_EQ(scriptGlobals[1].reply.view(), "^M");
  EXPECT_EQ(scriptGlobals[2].match.view(), "Press any key");
  EXPECT_EQ(scriptGlobals[2].reply.view(), "^M");
  EXPECT_EQ(scriptConstCount, 0);
}

TEST_F(StartingTest, TheSampleLogsInWithTheEntrysNameAndPassword) {
  installSample();
  currentDirEntry.common.userA = "Fred Caller";
  currentDirEntry.common.userB = "s3cret";
  scriptCount = loadScript("LOGON");
  std::string sent;
  const struct {
    const char* host;
    const char* answer;
  } dialogue[] = {
      {"Welcome to the Night Owl\r\n\r\nlogin: ", "Fred Caller\r"},
      {"\r\nPassword: ", "s3cret\r"},
      {"\r\nToday's news\r\nMore? ", "\r"},
      {"\r\nBulletin 1\r\nPress any key to go on", "\r"},
      {"\r\nMore? ", "\r"},
      {"\r\nMain Menu\r\nCommand: ", ""},
  };
  // A waiting byte takes one pass and the longest text here has 36, so 100 passes leave plenty for
  // the script's answer. The first two answers come from SEND statements, the next three from the
  // globals while the script still waits for "ain Menu".
  for (const auto& d : dialogue) {
    EXPECT_TRUE(scriptRunning) << d.host;
    hostSends(d.host);
    passes(100);
    const std::string answer = takeSent();
    EXPECT_EQ(answer, d.answer) << d.host;
    sent += answer;
  }
  // The name and the password each with their CR, then one CR for each of the three prompts the
  // globals answered.
  EXPECT_EQ(sent, "Fred Caller\rs3cret\r\r\r\r");
  EXPECT_FALSE(scriptRunning) << "the main menu ends it";
  // The same prompt was answered twice above; with the script ended, the globals must stay silent.
  hostSends("\r\nMore? ");
  passes(100);
  EXPECT_EQ(takeSent(), "");
}

TEST_F(StartingTest, TheLOptionStartsTheScriptAtStartUp) {
  installSample();
  // startSession makes this store itself, so the one already there is released before each of the
  // two starts.
  releaseScrollLineBuffer();
  commandLineParams = {"/L", "logon"};
  // The start also makes the scroll-back store, with boxes of its own.
  const auto scriptBoxes = [] {
    std::vector<std::string> shown;
    // The search is case-sensitive and finds the lower-case "script" in the loader's messages,
    // which leaves out the boxes about the store.
    for (const std::string& box : boxes())
      if (box.find("script") != std::string::npos) shown.push_back(box);
    return shown;
  };
  startSession();
  EXPECT_TRUE(scriptRunning);
  EXPECT_EQ(scriptCount, 5);
  EXPECT_TRUE(scriptBoxes().empty());

  releaseScrollLineBuffer();
  // The option works in lower case as well. The script from the first start is still loaded here,
  // so a count of 0 shows that the missing one cleared it.
  commandLineParams = {"/l", "NOSUCH"};
  startSession();
  EXPECT_FALSE(scriptRunning);
  EXPECT_EQ(scriptCount, 0);
  EXPECT_EQ(scriptBoxes(), std::vector<std::string>{"Could not locate script file / Disabling script"});
}

TEST_F(StartingTest, AConnectionStartsTheEntrysScriptInPlaceOfTheOneRunning) {
  installSample();
  // It waits for text that never comes, so it is certain to be still running when the connection
  // is made.
  load("WAIT(\"never\");\nWAIT(\"never\");\n", "OTHER");
  ASSERT_TRUE(scriptRunning);
  autoLogonArmed = true;
  dialledScript = "LOGON";
  dialWithConnectionSetup();
  EXPECT_TRUE(scriptRunning);
  EXPECT_EQ(scriptCount, 5);
  // The count and the first text are those of LOGON, so the old script's two statements were
  // replaced and not added to.
  EXPECT_EQ(scriptStatements[1].text.view(), "ogin:");
  EXPECT_FALSE(autoLogonArmed) << "the script does the logon";

  // An entry without a script stops the one running, and leaves the
  // auto-logon as the dialer set it.
  autoLogonArmed = true;
  dialledScript = "";
  dialWithConnectionSetup();
  EXPECT_FALSE(scriptRunning);
  EXPECT_EQ(scriptCount, 0);
  EXPECT_TRUE(autoLogonArmed);
  EXPECT_TRUE(boxes().empty());

  // A missing script differs from an empty name only in the box: both leave nothing running, but
  // this one says so.
  dialledScript = "GONE";
  dialWithConnectionSetup();
  EXPECT_FALSE(scriptRunning);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Could not locate script file / Disabling script"});
}

}  // namespace
