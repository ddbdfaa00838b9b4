// The setup in a real terminal, with Telvor.OVR as built: the speed, the
// terminal kind and a colour changed with the keys, saved in TELVOR.CFG,
// and shown again at the next start.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "tests/support/needed_tools.h"
#include "tests/telvor_e2e/tmux_session.h"

namespace {

namespace fs = std::filesystem;

class SetupE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    TELVOR_NEED_PROGRAMS("tmux");
    char pattern[] = "/tmp/telvor-setup-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    home = dir + "/home";
    fs::create_directories(home);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
  std::string telvorCommand() const {
    const char* build = std::getenv("TELVOR_BUILD_DIR");
    const std::string exe = std::string(build ? build : ".") + "/telvor";
    std::string command("TELVOR_HOME=");
    command.append(shellQuote(home)).append(" ").append(shellQuote(exe)).append("; echo $? > ");
    return command.append(shellQuote(dir + "/exit")).append("; sleep 60");
  }
  std::string config() const {
    std::ifstream in(home + "/TELVOR.CFG");
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  std::string dir, home;
};

// Waits until the screen is no longer `before`; false at the deadline.
bool waitForChange(const TmuxSession& tmux, const std::string& before) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (tmux.screen() != before) return true;
    pauseFor(std::chrono::milliseconds(20));
  }
  return false;
}

// A key, and the wait for what it changes: keys sent faster than the
// terminal answers would run together (an Esc and the next arrow's
// sequence read as Alt and the arrow).
bool press(const TmuxSession& tmux, const std::string& key) {
  const std::string before = tmux.screen();
  tmux.sendKeys(key);
  return waitForChange(tmux, before);
}

// Down until the hint under the setup's list begins with `hint`.
bool selectRow(const TmuxSession& tmux, const std::string& hint) {
  for (int i = 0; i < 40; ++i) {
    if (tmux.screen().find(std::string("\u2551 ").append(hint)) != std::string::npos) return true;
    if (!press(tmux, "Down")) return false;
  }
  return false;
}

TEST_F(SetupE2E, TheLineTheTerminalAndAColourSetAreThereAtTheNextStart) {
  {
    TmuxSession tmux;
    ASSERT_TRUE(tmux.start(telvorCommand()));
    ASSERT_TRUE(tmux.waitFor("Ready to Dial")) << tmux.screen();
    tmux.sendKeys("M-s");
    ASSERT_TRUE(tmux.waitFor("Enter: Ports and connections")) << tmux.screen();

    ASSERT_TRUE(selectRow(tmux, "Enter: Line settings")) << tmux.screen();
    ASSERT_TRUE(press(tmux, "Enter"));
    ASSERT_TRUE(selectRow(tmux, "baud:")) << tmux.screen();
    ASSERT_TRUE(press(tmux, "Right"));
    EXPECT_TRUE(tmux.waitFor("57600")) << tmux.screen();
    ASSERT_TRUE(press(tmux, "Escape"));

    ASSERT_TRUE(selectRow(tmux, "Enter: Terminal")) << tmux.screen();
    ASSERT_TRUE(press(tmux, "Enter"));
    ASSERT_TRUE(selectRow(tmux, "terminal:")) << tmux.screen();
    ASSERT_TRUE(press(tmux, "Right"));
    EXPECT_TRUE(tmux.waitFor("vt100")) << tmux.screen();
    ASSERT_TRUE(press(tmux, "Escape"));

    ASSERT_TRUE(selectRow(tmux, "Enter: Colours")) << tmux.screen();
    ASSERT_TRUE(press(tmux, "Enter"));
    ASSERT_TRUE(selectRow(tmux, "status_frame:")) << tmux.screen();
    ASSERT_TRUE(press(tmux, "Right"));
    EXPECT_TRUE(tmux.waitFor("Light red")) << tmux.screen();
    ASSERT_TRUE(press(tmux, "Escape"));
    ASSERT_TRUE(press(tmux, "Escape"));  // out of the setup: it saves

    const std::string saved = config();
    for (const char* line : {"\nbaud = 57600\n", "\nterminal = vt100\n", "\nstatus_frame = 12\n"})
      EXPECT_NE(saved.find(line), std::string::npos) << line;
    tmux.sendKeys("M-x");
    ASSERT_TRUE(tmux.waitFor("Leave Telvor?")) << tmux.screen();
    tmux.sendLiteral("y");
    EXPECT_EQ(waitForFile(dir + "/exit"), "0\n");
  }
  fs::remove(dir + "/exit");

  TmuxSession tmux;
  ASSERT_TRUE(tmux.start(telvorCommand()));
  ASSERT_TRUE(tmux.waitFor("Ready to Dial")) << tmux.screen();
  tmux.sendKeys("M-s");
  ASSERT_TRUE(tmux.waitFor("Enter: Ports and connections")) << tmux.screen();
  for (const auto& [menu, shown] : {std::pair{"Enter: Line settings", "57600"}, std::pair{"Enter: Terminal", "vt100"},
                                    std::pair{"Enter: Colours", "Light red"}}) {
    ASSERT_TRUE(selectRow(tmux, menu)) << tmux.screen();
    ASSERT_TRUE(press(tmux, "Enter"));
    EXPECT_TRUE(tmux.waitFor(shown)) << menu << "\n" << tmux.screen();
    ASSERT_TRUE(press(tmux, "Escape"));
  }
  ASSERT_TRUE(press(tmux, "Escape"));
  tmux.sendKeys("M-x");
  ASSERT_TRUE(tmux.waitFor("Leave Telvor?")) << tmux.screen();
  tmux.sendLiteral("y");
  EXPECT_EQ(waitForFile(dir + "/exit"), "0\n");
}

}  // namespace
