// The big clock (entry 15): the time in digits of blocks, a new picture
// every second, any key back to the screen as it was.
#include <string>
#include <vector>

#include "ground/overlay_loader.h"
#include "platform/dos/clock.h"
#include "tests/overlay/tool_fixture.h"

namespace {

class BigClockTest : public ToolTest {};

// Rows 8 to 14 of a picture, the blocks as '#'.
std::string digitsOf(const std::string& picture) {
  std::string rows;
  for (int r = 8; r <= 14; ++r) {
    std::string row = pictureText(picture, r, 1, 80);
    for (char& c : row) c = c == '\xDB' ? '#' : c;
    row.erase(row.find_last_not_of(' ') + 1);
    rows += row + "\n";
  }
  return rows;
}

TEST_F(BigClockTest, TheTimeInBigDigitsChangesEverySecondUntilAKey) {
  // The clock starts at 09:07:03; a key after 2.5 seconds.
  EXPECT_EQ(runTool(ovl::bigClock, {charKey('q')}), 0);
  EXPECT_TRUE(screenAsRemembered());
  EXPECT_EQ(platform::keyboardPending(), 0) << "the key that ends it is taken";

  remember();
  press({charKey(' ')}, 2500);
  callOverlay(ovl::bigClock);
  EXPECT_TRUE(screenAsRemembered());
  ASSERT_GE(watch.pictures().size(), 3u);
  const std::string first = digitsOf(watch.pictures()[0]);
  // 09:07:03, each '#' of the 5 x 7 font two cells wide.
  const std::string expected =
      "    ######     ######          ######   ##########        ######   ##########\n"
      "  ##      ## ##      ##      ##      ##         ##      ##      ##       ##\n"
      "  ##    #### ##      ##  ##  ##    ####       ##    ##  ##    ####     ##\n"
      "  ##  ##  ##   ########      ##  ##  ##     ##          ##  ##  ##       ##\n"
      "  ####    ##         ##  ##  ####    ##   ##        ##  ####    ##         ##\n"
      "  ##      ##       ##        ##      ##   ##            ##      ## ##      ##\n"
      "    ######     ####            ######     ##              ######     ######\n";
  EXPECT_EQ(first, expected) << first;
  EXPECT_NE(pictureRows(watch.pictures()[0]).find("Sunday, 3 July 1994"), std::string::npos);
  // A second later the last digit is a 4 ("   # " on top); the rest stays.
  const std::string second = digitsOf(watch.pictures()[1]);
  const auto rows = [](const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
      out.push_back(text.substr(at, nl - at));
    return out;
  };
  const std::vector<std::string> before = rows(first), after = rows(second);
  ASSERT_EQ(after.size(), 7u);
  for (std::size_t row = 0; row < 7; ++row) EXPECT_EQ(after[row].substr(0, 67), before[row].substr(0, 67)) << row;
  EXPECT_EQ(after[0].substr(67), "      ##") << second;
  EXPECT_EQ(after[4].substr(67), "##########") << second;
  EXPECT_EQ(watch.pictures().size(), 3u) << "09:07:03, :04, :05, and the key at 2.5 s";
}

}  // namespace
