// The dialing directory in a real terminal: a new home, Alt-D, an entry
// added for a loopback telnet board (inetutils telnetd running a board
// script of the test's), dialled through the virtual modem; the auto-logon
// answers the board's prompt from the entry's logon texts, the connect
// function runs, the status line names the board, Alt-H hangs up and the
// entry has its call counted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/needed_tools.h"
#include "tests/support/socat_host.h"
#include "tests/telvor_e2e/tmux_session.h"

namespace {

namespace fs = std::filesystem;

std::string buildDir() {
  const char* dir = std::getenv("TELVOR_BUILD_DIR");
  return dir ? dir : ".";
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class DialingE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    TELVOR_NEED_PROGRAMS("tmux", "socat");
    TELVOR_NEED(!test_tools::telnetdPath().empty(), "inetutils-telnetd is not installed (tools/install-deps test)");
    char pattern[] = "/tmp/telvor-dial-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    home = dir + "/home";
    fs::create_directories(home);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
  std::string dir, home;
};

TEST_F(DialingE2E, AnEntryAddedAndDialledLogsOnRunsItsFunctionAndIsCounted) {
  // The board asks for a name and a password. telnetd hangs up when its
  // program ends, so the program stays until the caller has gone.
  const std::string board = dir + "/board.sh";
  std::ofstream(board) << "#!/bin/sh\n"
                          "printf 'Welcome to the loopback board\\n'\n"
                          "printf 'Your name: '\n"
                          "read name\n"
                          "stty -echo\n"
                          "printf '\\nPassword: '\n"
                          "read pass\n"
                          "stty echo\n"
                          "if [ \"$pass\" = secret ]; then echo \"Hello $name, you are in\"; else echo \"Wrong password\"; fi\n"
                          "read bye\n";
  fs::permissions(board, fs::perms::owner_all);
  test_tools::Socat socat;
  ASSERT_TRUE(socat.start({"TCP-LISTEN:0,bind=127.0.0.1,reuseaddr,fork",
                           "EXEC:" + test_tools::telnetdPath() + " -h -E " + board + ",nofork"}));
  const std::uint16_t port = socat.listeningPort(30'000);
  ASSERT_NE(port, 0) << "socat does not say where it listens";

  // The logon record the entry's auto-logon uses: the prompt ends in ":",
  // the logon name and the password are sent.
  std::ofstream(home + "/TELVOR.CFG") << "logon.1.prompt = \"Your name\"\nlogon.1.prompt_char = \":\"\n"
                                         "logon.1.pause = 10\nlogon.1.send_ua = on\nlogon.1.send_ub = on\n";
  TmuxSession tmux;
  ASSERT_TRUE(tmux.start("TELVOR_HOME=" + shellQuote(home) + " " + shellQuote(buildDir() + "/telvor") + "; echo $? > " +
                         shellQuote(dir + "/exit") + "; sleep 60"));
  ASSERT_TRUE(tmux.waitFor("Ready to Dial")) << tmux.screen();

  tmux.sendKeys("M-d");
  ASSERT_TRUE(tmux.waitFor("No entries yet")) << tmux.screen();
  tmux.sendKeys("IC");
  ASSERT_TRUE(tmux.waitFor(" New entry ")) << tmux.screen();
  const std::string address = "127.0.0.1:" + std::to_string(port);
  for (const std::string& field : {std::string("Loopback Board"), address, std::string("sysop"), std::string("secret")}) {
    tmux.sendLiteral(field);
    tmux.sendKeys("Enter");
  }
  ASSERT_TRUE(tmux.waitFor("Password               %Ub  ******")) << tmux.screen();
  EXPECT_EQ(tmux.screen().find("secret"), std::string::npos) << "the password shows masked";
  for (int i = 0; i < 10; ++i) tmux.sendKeys("Down");
  ASSERT_TRUE(tmux.waitFor("Run after the connection as a key's macro")) << tmux.screen();
  tmux.sendLiteral("@ANTIOFF");
  ASSERT_TRUE(tmux.waitFor("Connect function            @ANTIOFF")) << tmux.screen();
  tmux.sendKeys("Escape");
  ASSERT_TRUE(tmux.waitFor("Keep this entry?")) << tmux.screen();
  tmux.sendLiteral("y");
  ASSERT_TRUE(tmux.waitFor("   1  Loopback Board")) << tmux.screen();

  // Enter dials the highlighted entry.
  tmux.sendKeys("Enter");
  EXPECT_TRUE(tmux.waitFor("Welcome to the loopback board", std::chrono::seconds(20))) << tmux.screen();
  EXPECT_TRUE(tmux.waitFor("Hello sysop, you are in", std::chrono::seconds(20))) << "the auto-logon answered: "
                                                                                   << tmux.screen();
  // The status line names the board; the connect function turned AntiOff
  // on, which its mode word says once the auto-logon is done.
  EXPECT_TRUE(tmux.waitFor("\xE2\x94\x82    Loopback Board     \xE2\x95\x9E")) << tmux.screen();
  EXPECT_TRUE(tmux.waitFor(" AntiOff ")) << tmux.screen();
  const std::string connected = tmux.screen();
  EXPECT_EQ(connected.find("CONNECT"), std::string::npos) << "the modem's words stay in the dialer: " << connected;

  tmux.sendKeys("M-h");
  EXPECT_TRUE(tmux.waitFor("Ready to Dial", std::chrono::seconds(20))) << tmux.screen();

  const std::string path = home + "/PHONE/TELVOR.DIR";
  const std::string directory = fileBytes(path);
  ASSERT_EQ(directory.size(), 723u);
  EXPECT_EQ(static_cast<unsigned char>(directory[586]) | static_cast<unsigned char>(directory[587]) << 8, 1)
      << "one call";
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  tmux.sendKeys("M-d");
  EXPECT_TRUE(tmux.waitFor("      1 Unknown")) << "the calls column: " << tmux.screen();
  tmux.sendKeys("Escape");
  EXPECT_TRUE(tmux.waitFor("Ready to Dial")) << tmux.screen();

  tmux.sendKeys("M-x");
  EXPECT_TRUE(tmux.waitFor("Leave Telvor?")) << tmux.screen();
  tmux.sendLiteral("y");
  EXPECT_EQ(waitForFile(dir + "/exit", std::chrono::seconds(20)), "0\n");
}

}  // namespace
