// Host mode end to end: telvor in tmux answers calls on the virtual modem's
// listening port; callers over loopback TCP (telnet, as the modem speaks
// it) log in with a user the operator added in host mode's own window,
// download a file by ZMODEM with lrzsz's rz, fail three times, and ask for
// names outside the folder. The ZMODEM sender is reached through the
// overlay door: a stand-in Telvor.OVR (stand_in/) bridges entry 2 to sz
// while the built-in one is not in this tree.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "tests/support/needed_tools.h"
#include "tests/telvor_e2e/telnet_caller.h"
#include "tests/telvor_e2e/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class HostModeE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    TELVOR_NEED_PROGRAMS("tmux", "sz", "rz");
    char pattern[] = "/tmp/telvor-host-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    home = dir + "/home";
    fs::create_directories(home + "/FILES");
    fs::create_directories(dir + "/caller");
    fs::create_directories(dir + "/bin");
    // telvor loads the Telvor.OVR beside it: a copy of the program beside
    // the stand-in.
    const char* build = std::getenv("TELVOR_BUILD_DIR");
    buildDir = build ? build : ".";
    fs::copy_file(buildDir + "/telvor", dir + "/bin/telvor");
    fs::copy_file(HOST_E2E_OVERLAY, dir + "/bin/Telvor.OVR");
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
  std::string telvorCommand() const {
    return "TELVOR_HOME=" + shellQuote(home) + " TELVOR_REAL_OVERLAY=" + shellQuote(buildDir + "/Telvor.OVR") + " " +
           shellQuote(dir + "/bin/telvor") + "; echo $? > " + shellQuote(dir + "/exit") + "; sleep 60";
  }
  // A caller on the line, up to the main menu.
  static bool logIn(TelnetCaller& caller, std::uint16_t port) {
    return caller.connect(port) && caller.waitFor("Name: ") && (caller.send("alice\r"), caller.waitFor("Password: ")) &&
           (caller.send("secret\r"), caller.waitFor("Your choice: "));
  }

  std::string dir, home, buildDir;
};

TEST_F(HostModeE2E, CallersLogInDownloadByZmodemAndAreTurnedAway) {
  const std::uint16_t port = freeLoopbackPort();
  std::ofstream(home + "/TELVOR.CFG") << "com1_listen_port = " << port << "\n";
  std::string report(40'000, '\0');
  std::mt19937 random(7);
  for (char& c : report) c = static_cast<char>(random());  // every byte value, IAC and ZDLE among them
  std::ofstream(home + "/FILES/REPORT.BIN", std::ios::binary) << report;
  std::ofstream(home + "/SECRET.TXT") << "outside the folder\n";

  TmuxSession tmux;
  ASSERT_TRUE(tmux.start(telvorCommand()));
  ASSERT_TRUE(tmux.waitFor("Telvor Term", seconds(20))) << tmux.screen();

  // Alt-O: host mode; Alt-U: the operator adds alice.
  tmux.sendKeys("M-o");
  ASSERT_TRUE(tmux.waitFor("Telvor host mode - COM1, calls on 127.0.0.1:" + std::to_string(port))) << tmux.screen();
  EXPECT_TRUE(tmux.waitFor("no call is answered (Alt-U adds one)")) << tmux.screen();
  tmux.sendKeys("M-u");
  ASSERT_TRUE(tmux.waitFor("Add a user")) << tmux.screen();
  tmux.sendKeys("Enter");
  ASSERT_TRUE(tmux.waitFor("Name:")) << tmux.screen();
  tmux.sendLiteral("alice");
  tmux.sendKeys("Enter");
  ASSERT_TRUE(tmux.waitFor("Password for alice")) << tmux.screen();
  tmux.sendLiteral("secret");
  tmux.sendKeys("Enter");
  ASSERT_TRUE(tmux.waitFor("Once more:")) << tmux.screen();
  tmux.sendLiteral("secret");
  tmux.sendKeys("Enter");
  ASSERT_TRUE(tmux.waitFor("Host mode users", seconds(30))) << tmux.screen();
  tmux.sendKeys("Escape");
  ASSERT_TRUE(tmux.waitFor("Waiting for a call")) << tmux.screen();
  const std::string config = fileText(home + "/TELVOR.CFG");
  EXPECT_NE(config.find("host_user.1 = alice:$argon2id$"), std::string::npos) << config;
  EXPECT_EQ(config.find("secret"), std::string::npos) << "the password is never saved";

  // A caller downloads REPORT.BIN by ZMODEM and logs off.
  {
    TelnetCaller caller;
    ASSERT_TRUE(logIn(caller, port)) << caller.received() << "\n" << tmux.screen();
    EXPECT_TRUE(tmux.waitFor("On line: alice")) << tmux.screen();
    caller.send("d");
    ASSERT_TRUE(caller.waitFor("File to download (Enter: none): ")) << caller.received();
    caller.send("report.bin\r");
    ASSERT_TRUE(caller.waitFor("(Enter: Z): ")) << caller.received();
    caller.send("\r");
    ASSERT_TRUE(caller.waitFor("Start your download now.\r\n")) << caller.received();
    EXPECT_EQ(caller.runPeer({"rz", "-q"}, dir + "/caller"), 0);
    EXPECT_TRUE(fileText(dir + "/caller/REPORT.BIN") == report) << "the file arrives whole";
    ASSERT_TRUE(caller.waitFor("The download is done.")) << caller.sinceLastFound();
    ASSERT_TRUE(caller.waitFor("Your choice: ")) << caller.sinceLastFound();
    caller.send("g");
    EXPECT_TRUE(caller.waitFor("Goodbye, alice.")) << caller.sinceLastFound();
    EXPECT_TRUE(caller.waitClosed()) << "host mode hangs up";
  }

  // Three wrong tries end the call.
  {
    TelnetCaller caller;
    ASSERT_TRUE(caller.connect(port));
    for (const char* password : {"Secret", "secret!", "guess"}) {
      ASSERT_TRUE(caller.waitFor("Name: ")) << caller.received();
      caller.send("alice\r");
      ASSERT_TRUE(caller.waitFor("Password: ")) << caller.received();
      caller.send(std::string(password) + "\r");
    }
    EXPECT_TRUE(caller.waitFor("Three wrong tries: goodbye.")) << caller.received();
    EXPECT_TRUE(caller.waitClosed());
    EXPECT_EQ(caller.received().find("Main menu"), std::string::npos);
  }

  // Names that reach out of the folder find nothing, and nothing is sent.
  {
    TelnetCaller caller;
    ASSERT_TRUE(logIn(caller, port)) << caller.received();
    for (const std::string name : {"../SECRET.TXT", "..\\SECRET.TXT", "../FILES/REPORT.BIN"}) {
      caller.send("d");
      ASSERT_TRUE(caller.waitFor("File to download (Enter: none): ")) << caller.received();
      caller.send(name + "\r");
      EXPECT_TRUE(caller.waitFor("There is no file \"" + name + "\" here.")) << caller.sinceLastFound();
      ASSERT_TRUE(caller.waitFor("Your choice: "));
    }
    caller.send("g");
    EXPECT_TRUE(caller.waitClosed());
    EXPECT_EQ(caller.received().find("**\x18" "B"), std::string::npos) << "no ZMODEM header";
    EXPECT_EQ(caller.received().find("outside the folder"), std::string::npos);
  }

  // Esc leaves host mode; the notices tell what happened.
  ASSERT_TRUE(tmux.waitFor("Waiting for a call")) << tmux.screen();
  tmux.sendKeys("Escape");
  bool left = false;
  for (int i = 0; i < 200 && !left; ++i) {
    left = tmux.screen().find("Telvor host mode") == std::string::npos;
    if (!left) pauseFor(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(left) << tmux.screen();
  EXPECT_TRUE(tmux.waitFor("Ready to Dial")) << tmux.screen();
  const std::string log = fileText(home + "/TELVOR.LOG");
  for (const char* notice : {"Host: alice logged in", "Host: alice's download of REPORT.BIN by ZMODEM: done",
                             "Host: three wrong tries: the call ends", "asked for \"../SECRET.TXT\"",
                             "Host: the call of alice ended (logged off)", "Host mode ended"})
    EXPECT_NE(log.find(notice), std::string::npos) << notice << "\n" << log;
  tmux.sendKeys("M-x");
  EXPECT_TRUE(tmux.waitFor("Leave Telvor?")) << tmux.screen();
  tmux.sendLiteral("y");
  EXPECT_EQ(waitForFile(dir + "/exit", seconds(20)), "0\n");
}

}  // namespace
