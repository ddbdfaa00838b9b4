// The tools that talk to the line: chat mode (6), the modem command (13),
// the ring monitor (14) and backwards text (34).
#include <string>

#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "overlay/config/config.h"
#include "overlay/config/config_values.h"
#include "platform/dos/clock.h"
#include "serial/driver.h"
#include "tests/overlay/tool_fixture.h"

namespace {

class LineToolsTest : public ToolTest {};

// The rows of a picture from one row to another between two columns, each
// without the blanks at its ends; blank rows left out.
std::string rows(const std::string& picture, int from, int to, int left = 2, int right = 79) {
  std::string out;
  for (int r = from; r <= to; ++r) {
    std::string row = pictureText(picture, r, left, right);
    row.erase(0, row.find_first_not_of(' '));
    row.erase(row.find_last_not_of(' ') + 1);
    if (!row.empty()) out += row + "\n";
  }
  return out;
}

TEST_F(LineToolsTest, ChatShowsTheOtherSideAboveAndSendsTypingAsItGoes) {
  openRecordingLine();
  const std::string words = "the quick brown fox jumps over the lazy dog and runs far away into the green hills";
  hostSendsAt(platform::monotonicMs() + 5, "Hello\x1b[1;31m there\r\n" + words + "\r\n");
  remember();
  press(keysFor("hi ") + Keys{kBackspace} + keysFor("!\r") + keysFor(words + " again"), 50);
  press({kEsc}, 3000);
  EXPECT_EQ(callOverlay(ovl::chatMode), 1);
  EXPECT_TRUE(screenAsRemembered());
  const std::string last = pictureWith("Chat:");
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(takeSent(), "hi \b!\r" + words + " again") << "every key as it was typed";
  EXPECT_EQ(rows(last, 2, 12),
            "Hello there\n"
            "the quick brown fox jumps over the lazy dog and runs far away into the green\n"
            "hills\n")
      << "no escape sequence shows, and the line wraps at a word";
  EXPECT_EQ(rows(last, 15, 24),
            "hi!\n"
            "the quick brown fox jumps over the lazy dog and runs far away into the green\n"
            "hills again\n");
}

TEST_F(LineToolsTest, ChatSendsALineFeedAfterEnterWhereTheLineWantsOne) {
  openRecordingLine();
  terminalOptions.addLineFeed = true;
  runTool(ovl::chatMode, keysFor("a\r") + Keys{kEsc});
  EXPECT_EQ(takeSent(), "a\r\n");
}

TEST_F(LineToolsTest, TheModemAnswersTheCommandsTyped) {
  resetConfiguration();
  comPortNumber = 1;
  comConnection[0] = "modem";
  callOverlay(ovl::startupStep20);
  ASSERT_TRUE(portOpen);
  // The field starts with "AT": Enter sends it; then a register the modem
  // does not have, and Esc.
  EXPECT_EQ(runTool(ovl::modemCommand, keysFor("\r") + Keys{extKey(platform::scan::end)} + keysFor("S999?\r") +
                                           Keys{kEsc}),
            2);
  EXPECT_TRUE(screenAsRemembered());
  // Each command, the modem's echo of it, its answer.
  const std::string picture = pictureWith("> ATS999?");
  ASSERT_FALSE(picture.empty());
  EXPECT_EQ(rows(picture, 7, 14, 8, 74), "> AT\nAT\nOK\n> ATS999?\nATS999?\nERROR\n") << pictureRows(picture);
}

TEST_F(LineToolsTest, TheModemCommandWaitsAFewSecondsForAnAnswerAndNoLonger) {
  openRecordingLine(false);
  const std::uint64_t start = platform::monotonicMs();
  // The recording host does not answer; Esc after the wait.
  press(keysFor("\r"));
  press({kEsc}, 5000);
  remember();
  EXPECT_EQ(callOverlay(ovl::modemCommand), 1);
  EXPECT_EQ(takeSent(), "AT\r");
  EXPECT_TRUE(shown("(no answer)"));
  EXPECT_GE(platform::monotonicMs() - start, 3000u);
  EXPECT_TRUE(screenAsRemembered());
}

TEST_F(LineToolsTest, TheModemCommandTalksOnlyToAModemWithNoCallUp) {
  openRecordingLine(true);
  EXPECT_EQ(runTool(ovl::modemCommand, {}), 0);
  ASSERT_EQ(watch.boxes().size(), 1u);
  EXPECT_EQ(watch.boxes()[0].line1, "A call is up");
  resetConfiguration();
  comConnection[0] = "exec:exec sleep 30";
  callOverlay(ovl::startupStep20);
  watch.clear();
  EXPECT_EQ(runTool(ovl::modemCommand, {}), 0);
  ASSERT_EQ(watch.boxes().size(), 1u);
  EXPECT_EQ(watch.boxes()[0].line1, "COM1 is a direct line");
  EXPECT_EQ(takeSent(), "");
}

TEST_F(LineToolsTest, TheRingMonitorListsRingsWithTheTimeAndTheCallersNumber) {
  openRecordingLine(false);
  const std::uint64_t t = platform::monotonicMs();
  hostSendsAt(t + 1000, "\r\nRING\r\n");
  hostSendsAt(t + 2000, "\r\nDATE = 0703\r\nTIME = 0907\r\nNMBR = 6175550100\r\nNAME = JOHN SMITH\r\n");
  hostSendsAt(t + 7000, "\r\nRING\r\n");
  // A new call half a minute later, without caller ID.
  hostSendsAt(t + 37000, "RING\r");
  press({kEsc}, 40000);
  remember();
  EXPECT_EQ(callOverlay(ovl::ringMonitor), 3);
  EXPECT_TRUE(screenAsRemembered());
  const std::string picture = pictureWith("Rings: 3");
  // A new call after the pause: its number is not known. Other lines of
  // the modem are left out.
  EXPECT_EQ(rows(picture, 6, 21, 12, 70),
            "09:07:03  Waiting for calls\n"
            "09:07:04  RING\n"
            "09:07:05  Caller's number: 6175550100\n"
            "09:07:05  Caller's name: JOHN SMITH\n"
            "09:07:10  RING  from 6175550100 (JOHN SMITH)\n"
            "09:07:40  RING\n");
}

TEST_F(LineToolsTest, BackwardsTextGoesOutTheOtherWayRound) {
  openRecordingLine();
  EXPECT_EQ(runTool(ovl::backwardsText, keysFor("Hello, world\r")), 1);
  EXPECT_EQ(takeSent(), "dlrow ,olleH") << "as typed: no line end added";
  EXPECT_TRUE(screenAsRemembered());
  // Through the send table, as typed keys go.
  sendTable[static_cast<std::uint8_t>('a')] = 'A';
  runTool(ovl::backwardsText, keysFor("abc\r"));
  EXPECT_EQ(takeSent(), "cbA");
  EXPECT_EQ(runTool(ovl::backwardsText, keysFor("never") + Keys{kEsc}), 0);
  EXPECT_EQ(takeSent(), "") << "Esc sends nothing";
  EXPECT_TRUE(screenAsRemembered());
}

}  // namespace
