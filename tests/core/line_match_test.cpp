/*
 * Checks the search for a run of bytes among the last 60 received from the line. Each test feeds
 * bytes through storeLineMatchByte and then asks lineContains, which has to match exactly, in
 * order of arrival and across the point where storage starts again at position 1. lineMatchPos
 * counts from 1 and names the newest byte, so 65 bytes leave it at 5.
 */
#include "core/remote_triggers.h"
#include "ground/line_match.h"

#include <string>

#include "ground/session.h"
#include "tests/core/support/spine_fixture.h"

namespace {

class LineMatchTest : public SpineTest {
 protected:
  void store(const std::string& bytes) {
    // char may be signed; the cast keeps bytes from 128 up as 128..255.
    for (char c : bytes) storeLineMatchByte(static_cast<std::uint8_t>(c));
  }
};

TEST_F(LineMatchTest, FindsEveryRunOfTheHeldBytesAndNothingLonger) {
  store("abc");
  const struct {
    const char* text;
    bool found;
  } cases[] = {{"b", true}, {"bc", true}, {"abc", true}, {"a", true}, {"abcd", false},
               {"ac", false}, {"ABC", false}, {"", false}, {"cb", false}};
  for (const auto& c : cases) EXPECT_EQ(lineContains(c.text), c.found) << c.text;
}

TEST_F(LineMatchTest, After65BytesOnlyTheLast60AreHeldAcrossTheWrapPoint) {
  // Bytes 1..65: "ABCDE" then 60 bytes; the last 60 run from "F" on.
  std::string line = "ABCDE";
  for (int i = 0; i < 60; ++i) line += static_cast<char>('a' + i % 26);
  store(line);
  EXPECT_TRUE(lineMatchWrapped);
  EXPECT_EQ(lineMatchPos, 5);
  EXPECT_FALSE(lineContains("ABCDE")) << "the first five are gone";
  EXPECT_FALSE(lineContains("Ea")) << "a run that began in them is gone";
  // Positions 56..60 and 1..5 hold bytes 56..65: a run across the wrap point.
  EXPECT_TRUE(lineContains(line.substr(55, 10)));
  EXPECT_TRUE(lineContains(line.substr(5)) ) << "all 60 held bytes, oldest first";
  EXPECT_FALSE(lineContains(line.substr(4))) << "61 bytes are never found";
  EXPECT_TRUE(lineContains(line.substr(60, 5))) << "the newest bytes";
}

TEST_F(LineMatchTest, AfterTheWrapATextLongerThanThePositionIsStillFound) {
  std::string line(58, '.');
  line += "wxyz";  // 62 bytes: lineMatchPos is 2, "wxyz" spans the wrap
  store(line);
  ASSERT_EQ(lineMatchPos, 2);
  // The six bytes end at position 2, so the run starts at position 57 (2 - 6 + 1 + 60). A search
  // that looked back from the position without adding 60 would miss it.
  EXPECT_TRUE(lineContains("..wxyz"));
}

TEST_F(LineMatchTest, ATextThatOccursTwiceIsFound) {
  store("ring ring");
  EXPECT_TRUE(lineContains("ring"));
  EXPECT_TRUE(lineContains("g r"));
}

TEST_F(LineMatchTest, AResetEmptiesTheBuffer) {
  store("CONNECT");
  resetLineMatch();
  EXPECT_FALSE(lineContains("C"));
  store("ECT");
  EXPECT_FALSE(lineContains("CONNECT")) << "old bytes are not read after a reset";
  EXPECT_TRUE(lineContains("ECT"));
}

}  // namespace
