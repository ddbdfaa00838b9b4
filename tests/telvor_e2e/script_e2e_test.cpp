// A script started with "/L" logs in to a loopback board: telvor in tmux at
// 80 x 25 with a fresh home directory, COM1 a raw TCP line to the board.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/needed_tools.h"
#include "tests/telvor_e2e/loopback_host.h"
#include "tests/telvor_e2e/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

class ScriptE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    TELVOR_NEED_PROGRAMS("tmux");
    char pattern[] = "/tmp/telvor-script-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    home = dir + "/home";
    fs::create_directories(home + "/SCRIPT");
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
  std::string telvorCommand(const std::string& arguments) const {
    const char* build = std::getenv("TELVOR_BUILD_DIR");
    const std::string exe = std::string(build ? build : ".") + "/telvor";
    return "TELVOR_HOME=" + shellQuote(home) + " " + shellQuote(exe) + " " + arguments + "; echo $? > " +
           shellQuote(dir + "/exit") + "; sleep 60";
  }

  std::string dir, home;
};

TEST_F(ScriptE2E, AScriptFromTheCommandLineLogsInAndEnds) {
  LoopbackHost host;
  std::ofstream(home + "/TELVOR.CFG") << "com1 = tcp:127.0.0.1:" << host.port() << "\n";
  std::ofstream(home + "/SCRIPT/BOARD.SCR") << "; Logs in to the loopback board.\r\n"
                                               "GLOBAL=\"More?\",\"^M\";     Enter at every More?\r\n"
                                               "WAIT(\"login:\");\r\n"
                                               "SEND(\"sysop^M\");\r\n"
                                               "WAIT(\"password:\");\r\n"
                                               "SEND(\"s3cret^M\");\r\n"
                                               "WAIT(\"Command:\");\r\n"
                                               "PRINT(\"[logged in by BOARD.SCR]\");\r\n";
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start(telvorCommand("/L board")));
  ASSERT_TRUE(host.waitConnected(seconds(20))) << tmux.screen();

  host.send("Welcome to the loopback board\r\nlogin: ");
  ASSERT_TRUE(host.waitReceived("sysop\r", seconds(20))) << host.received();
  host.send("\r\npassword: ");
  ASSERT_TRUE(host.waitReceived("sysop\rs3cret\r", seconds(20))) << host.received();
  host.send("\r\nToday's news\r\nMore? ");
  ASSERT_TRUE(host.waitReceived("sysop\rs3cret\r\r", seconds(20))) << host.received();
  host.send("\r\nMain Menu\r\nCommand: ");
  // The step after the WAIT comes with the next byte, before that byte is
  // shown: the text stands where the cursor was after the colon.
  EXPECT_TRUE(tmux.waitFor("Command:[logged in by BOARD.SCR]", seconds(20))) << tmux.screen();

  // The script has ended: a later More? goes unanswered, and the keys are
  // the user's. The board saw exactly the script's bytes, in order, then
  // the key.
  host.send("\r\nMore? (after the script)");
  EXPECT_TRUE(tmux.waitFor("More? (after the script)", seconds(20))) << tmux.screen();
  tmux.sendLiteral("q");
  ASSERT_TRUE(host.waitReceived("q", seconds(20))) << host.received();
  pauseFor(milliseconds(300));
  EXPECT_EQ(host.received(), "sysop\rs3cret\r\rq");

  tmux.sendKeys("M-x");
  EXPECT_TRUE(tmux.waitFor("A call is up.", seconds(20))) << tmux.screen();
  tmux.sendLiteral("y");
  EXPECT_EQ(waitForFile(dir + "/exit", seconds(20)), "0\n");
}

TEST_F(ScriptE2E, AMissingScriptSaysSoAndTheTerminalGoesOn) {
  LoopbackHost host;
  std::ofstream(home + "/TELVOR.CFG") << "com1 = tcp:127.0.0.1:" << host.port() << "\n";
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start(telvorCommand("/L nosuch")));
  EXPECT_TRUE(tmux.waitFor("Could not locate script file", seconds(20))) << tmux.screen();
  EXPECT_TRUE(tmux.waitFor("Disabling script", seconds(20))) << tmux.screen();
  ASSERT_TRUE(host.waitConnected(seconds(20))) << tmux.screen();
  host.send("login: ");
  EXPECT_TRUE(tmux.waitFor("login:", seconds(20))) << tmux.screen();
  tmux.sendLiteral("me");
  EXPECT_TRUE(host.waitReceived("me", seconds(20))) << host.received();
  tmux.sendKeys("M-x");
  EXPECT_TRUE(tmux.waitFor("A call is up.", seconds(20))) << tmux.screen();
  tmux.sendLiteral("y");
  EXPECT_EQ(waitForFile(dir + "/exit", seconds(20)), "0\n");
}

}  // namespace
