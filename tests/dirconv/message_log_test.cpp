// The message log: where each line goes, its colour, wrapping, scrolling,
// and the in-place line that counts entries.
#include "dirconv/message_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dirconv/converter_state.h"
#include "platform/dos/console.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "tests/dirconv/dirconv_fixture.h"

namespace {

using Rows = std::vector<std::string>;

using MessageLogTest = DirconvTest;

TEST_F(MessageLogTest, LinesFollowEachOtherInTheirColours) {
  logMessage("first", true);
  logMessage("second", false);
  EXPECT_EQ(logRows(), (Rows{"first", "second"}));
  EXPECT_EQ(logRowAttr(1), kOkAttr);
  EXPECT_EQ(logRowAttr(2), kErrorAttr);
  EXPECT_EQ(messageLine, 3);
  // Nothing outside the window was written, and the writer has the whole
  // screen again.
  EXPECT_EQ(rowText(2).substr(0, 44), std::string(44, ' '));
  EXPECT_EQ(rowText(2).substr(79), " ");
  const platform::ConsoleWindow window = platform::consoleWindow();
  EXPECT_EQ(window.left, 1);
  EXPECT_EQ(window.top, 1);
  EXPECT_EQ(window.right, 80);
  EXPECT_EQ(window.bottom, 25);
}

TEST_F(MessageLogTest, ALongLineWrapsInsideTheWindow) {
  logMessage(std::string(35, 'a') + "bc", true);
  EXPECT_EQ(logRows(), (Rows{std::string(35, 'a'), "bc"}));
  EXPECT_EQ(messageLine, 3);
}

TEST_F(MessageLogTest, AFullLogScrollsAndTheCountLineStaysInPlace) {
  // Each line ends with a line feed, so once the window is full its last
  // row is the blank one the next line goes to.
  for (int n = 1; n <= 20; ++n) logMessage("line " + std::to_string(n), true);
  Rows expected;
  for (int n = 5; n <= 20; ++n) expected.push_back("line " + std::to_string(n));
  EXPECT_EQ(logRows(), expected);
  EXPECT_EQ(messageLine, 17);

  // The count written over in place at the bottom, then kept by a step down.
  logMessage("wrote entry 1      ", true);
  --messageLine;
  logMessage("wrote entry 2      ", true);
  --messageLine;
  ++messageLine;
  logMessage("temp file found", true);
  Rows rows = logRows();
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(Rows(rows.end() - 3, rows.end()), (Rows{"line 20", "wrote entry 2", "temp file found"}));
  EXPECT_EQ(messageLine, 17);

  // A step below the window's last row scrolls the log instead of sending
  // the line to the window's top.
  ++messageLine;
  logMessage("kept", true);
  rows = logRows();
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows.front(), "line 9");
  EXPECT_EQ(Rows(rows.end() - 3, rows.end()), (Rows{"temp file found", "", "kept"}));
  EXPECT_EQ(messageLine, 17);
}

// The attribute of every log row when the question waited for its answer.
std::vector<std::uint8_t> attrsWhenAsked;
std::uint16_t answer;

void answerWhenAsked() {
  if (platform::keyboardPending() != 0 || !attrsWhenAsked.empty()) return;
  for (int row = 1; row <= kLogBottom - kLogTop + 1; ++row) attrsWhenAsked.push_back(logRowAttr(row));
  platform::keyboardPush(answer);
}

TEST_F(MessageLogTest, AQuestionAtTheFootOfAFullLogScrollsAndGivesWayToTheAnswer) {
  const struct {
    const char* what;
    int linesBefore;
    std::uint16_t key;
    bool yes;
  } cases[] = {
      {"fresh log, N", 2, platform::biosKey(0x31, 'n'), false},
      {"fresh log, Y", 2, platform::biosKey(0x15, 'Y'), true},
      {"full log, Esc", 16, platform::biosKey(0x01, 0x1B), false},
      {"full log, Enter on no", 16, platform::biosKey(0x1C, 0x0D), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearMessageLog();
    for (int n = 1; n <= c.linesBefore; ++n) logMessage("line " + std::to_string(n), true);
    attrsWhenAsked.clear();
    answer = c.key;
    platform::setBeforeWaitHook(answerWhenAsked);
    EXPECT_EQ(askInLog(" N  no", " Y  yes"), c.yes);
    platform::setBeforeWaitHook(nullptr);

    // The items stood on the two rows after the last line, scrolled up as
    // far as needed, the bar on the first.
    const int firstItem = c.linesBefore + 2 <= 17 ? c.linesBefore + 1 : 15;
    ASSERT_EQ(attrsWhenAsked.size(), 17u);
    EXPECT_EQ(attrsWhenAsked[static_cast<std::size_t>(firstItem - 1)], 0x70);
    EXPECT_EQ(attrsWhenAsked[static_cast<std::size_t>(firstItem)], kOkAttr);
    EXPECT_EQ(messageLine, firstItem);
    const Rows rows = logRows();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(firstItem - 1));
    EXPECT_EQ(rows.back(), "line " + std::to_string(c.linesBefore));
  }
}

TEST_F(MessageLogTest, ClearingBlanksTheInsideOfTheFrameOnly) {
  for (int n = 1; n <= 17; ++n) logMessage("line " + std::to_string(n), true);
  clearMessageLog();
  EXPECT_TRUE(logRows().empty());
  EXPECT_EQ(messageLine, 1);
  for (int row = 2; row <= 18; ++row) {
    EXPECT_EQ(rowText(row).substr(43, 36), std::string(36, ' ')) << "row " << row;
    EXPECT_EQ(attrAt(row, 44), 0x07) << "row " << row;
  }
  EXPECT_EQ(rowText(1), std::string(80, ' '));  // the frame's rows are not touched
  EXPECT_EQ(rowText(19), std::string(80, ' '));
}

}  // namespace
