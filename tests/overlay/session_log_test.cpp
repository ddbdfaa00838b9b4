// The session notices on their way to TELVOR.LOG: repeats folded into a
// count, the log kept under log_limit with its older half in TELVOR.LO1,
// and a log that cannot be written told once, not once a line.
#include <filesystem>
#include <string>
#include <vector>

#include "ground/overlay_loader.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "tests/core/support/spine_fixture.h"

namespace {

// How many times the "Problem writing file" box came up.
int boxesShown;
// Whether the box stood on the screen at the watcher's last look. A box stays up through many
// waits, so the count rises only when a look finds it after one that did not.
bool boxUp;

class SessionLogTest : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    useOverlayTable(&telvorOverlayTable);
    resetSessionNotices();
    sessionLogLimit = kDefaultSessionLogLimit;
    boxesShown = 0;
    boxUp = false;
    // The source gives the wait nothing to poll; its dispatch is there to read screen rows 1 to 13
    // whenever the program waits. The lambdas capture nothing, so what they count is held in the
    // two variables above and not in the fixture.
    platform::WaitSource watcher;
    watcher.collect = [](void*, pollfd*, int, std::uint64_t*) { return 0; };
    watcher.dispatch = [](void*, const pollfd*, int) {
      bool shown = false;
      for (int row = 1; row <= 13 && !shown; ++row) shown = rowText(row).find("Problem writing file") != std::string::npos;
      if (shown && !boxUp) ++boxesShown;
      boxUp = shown;
    };
    watcher_ = platform::addWaitSource(watcher);
  }
  void TearDown() override {
    // Taken out before the base class tears down, so that a wait in there no longer reaches the
    // watcher.
    platform::removeWaitSource(watcher_);
    // The limit is a global that one test lowers to 4096; the tests after it need the default
    // back.
    sessionLogLimit = kDefaultSessionLogLimit;
    SpineTest::TearDown();
  }

  // The log's lines without their date and time, CR LF gone.
  std::vector<std::string> logLines(const std::string& name = "TELVOR.LOG") {
    std::vector<std::string> lines;
    const std::string text = readFile(name);
    for (std::size_t at = 0; at < text.size();) {
      // A tail without CR LF fails the test and must also end the loop: npos + 2 wraps round to 1,
      // and the reading would start over without end.
      const std::size_t end = text.find("\r\n", at);
      EXPECT_NE(end, std::string::npos) << name << ": a line cut short";
      if (end == std::string::npos) break;
      // The date and time take the first 21 characters of a line. With a line starting at 0 and
      // its CR LF at 30, the 9 characters from 21 on are kept.
      lines.push_back(text.substr(at + 21, end - at - 21));
      at = end + 2;
    }
    return lines;
  }
  // Puts a link to /dev/full in the log's place: it opens like a file, but writing to it fails as
  // on a full disk. Removing TELVOR.LOG later removes the link and not the device, so a test can
  // go back to a real file.
  void logOnDevFull() {
    std::filesystem::remove(home + "/TELVOR.LOG");
    std::filesystem::create_symlink("/dev/full", home + "/TELVOR.LOG");
  }

 private:
  int watcher_ = -1;
};

TEST_F(SessionLogTest, RepeatsAreCountedAndTheCountWrittenBeforeTheNextNotice) {
  struct Step {
    // Counted from the step before, not from the start of the case.
    std::uint64_t afterMs;
    const char* text;
  };
  // The last case in numbers: "a" is written at 0 and repeated at 20000 and 29999 ms, both folded.
  // At 30000 ms it is due again, so the count of 2 goes out first and then "a". One more repeat
  // follows, and "b" brings out "repeated once".
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> logged;
  } cases[] = {
      {"three repeats, then another notice",
       {{0, "  Carrier"}, {10, "  Carrier"}, {10, "  Carrier"}, {10, "  Carrier"}, {10, "  Other"}},
       {"  Carrier", "  The last notice repeated 3 times", "  Other"}},
      {"one repeat", {{0, "a"}, {0, "a"}, {0, "b"}}, {"a", "  The last notice repeated once", "b"}},
      {"something between: nothing to fold", {{0, "a"}, {0, "b"}, {0, "a"}}, {"a", "b", "a"}},
      {"half a minute after it was written a notice is written again",
       {{0, "a"}, {20000, "a"}, {9999, "a"}, {1, "a"}, {0, "a"}, {0, "b"}},
       {"a", "  The last notice repeated 2 times", "a", "  The last notice repeated once", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share their texts, so without this the "b" that ends one case could fold with what
    // the next one sends. The log is removed for the same reason: its lines are compared as a
    // whole.
    resetSessionNotices();
    std::filesystem::remove(home + "/TELVOR.LOG");
    for (const Step& s : c.steps) {
      platform::advanceVirtualClock(s.afterMs);
      callOverlayText(ovl::sessionNotice, s.text);
    }
    EXPECT_EQ(logLines(), c.logged);
    EXPECT_EQ(sessionNotices, c.logged) << "the history holds the same";
  }
}

TEST_F(SessionLogTest, AWaitingCountIsWrittenWhenTheHistoryOpensAndAtShutDown) {
  // The first notice is written and the other four wait as a count, which is why the log holds one
  // line here.
  for (int i = 0; i < 5; ++i) callOverlayText(ovl::sessionNotice, "  Marker received at 09:07:03");
  EXPECT_EQ(logLines().size(), 1u);
  // The history waits for a key, so an Esc is set to arrive 10 ms later; otherwise the call would
  // not come back.
  platform::keyboardPushAt(platform::monotonicMs() + 10, 27);
  callOverlay(ovl::history);
  EXPECT_EQ(sessionNotices.back(), "  The last notice repeated 4 times");

  // The same text once more: writing the count did not make the notice new. It is folded again,
  // and the count starts over from one.
  callOverlayText(ovl::sessionNotice, "  Marker received at 09:07:03");
  callOverlay(ovl::shutdownStep47);
  const std::vector<std::string> expected = {"  Marker received at 09:07:03", "  The last notice repeated 4 times",
                                             "  The last notice repeated once"};
  EXPECT_EQ(logLines(), expected);
  callOverlay(ovl::shutdownStep47);
  EXPECT_EQ(logLines().size(), 3u) << "nothing more to write";
}

TEST_F(SessionLogTest, TheLogStaysUnderItsLimitAndItsOlderHalfGoesToLo1) {
  sessionLogLimit = 4096;
  writeFile("TELVOR.LO1", "from an earlier run\r\n");
  std::vector<std::string> written;
  int trims = 0;
  std::uintmax_t before = 0;
  for (int i = 0; i < 400; ++i) {
    // Lines of different lengths, so that the middle falls inside a line.
    written.push_back("  notice " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), '*'));
    // The number in each text keeps it different from the one before, so no notice is folded and
    // one call gives one line.
    callOverlayText(ovl::sessionNotice, written.back());
    const std::uintmax_t size = std::filesystem::file_size(home + "/TELVOR.LOG");
    ASSERT_LE(size, 4096u) << i;
    // A log smaller than after the notice before shows that its older half was moved out.
    if (size < before) ++trims;
    before = size;

    // Every line whole and in its order: the older file, then the log, are
    // the latest lines written, none twice, none missing between them.
    if (trims == 0) continue;
    std::vector<std::string> kept = logLines("TELVOR.LO1");
    const std::vector<std::string> newer = logLines();
    ASSERT_FALSE(newer.empty());
    kept.insert(kept.end(), newer.begin(), newer.end());
    ASSERT_LE(kept.size(), written.size());
    // The two files read one after the other must equal the tail of what was sent. With 100
    // notices sent and 60 lines kept, the comparison starts at the 41st.
    ASSERT_TRUE(std::equal(kept.begin(), kept.end(), written.end() - static_cast<std::ptrdiff_t>(kept.size()))) << i;
    // The 200 bytes allow for the line that the middle falls in, which goes over whole.
    ASSERT_LE(std::filesystem::file_size(home + "/TELVOR.LO1"), 4096u / 2 + 200) << "the older half only";
  }
  EXPECT_GE(trims, 5);
  EXPECT_EQ(readFile("TELVOR.LO1").find("earlier run"), std::string::npos) << "the old TELVOR.LO1 was replaced";
  EXPECT_EQ(sessionNotices.size(), written.size()) << "the history keeps its own count";
}

TEST_F(SessionLogTest, ALogThatCannotBeWrittenIsToldOnceAndAgainAfterAWriteWentThrough) {
  logOnDevFull();
  const std::uint64_t start = platform::monotonicMs();
  for (int i = 0; i < 200; ++i) callOverlayText(ovl::sessionNotice, "  request " + std::to_string(i));
  EXPECT_EQ(boxesShown, 1);
  EXPECT_LT(platform::monotonicMs() - start, 2000u) << "one box of 1.5 s, not one a line";
  // 200 requests and the one message about the log, which stands right after the first request
  // that failed.
  ASSERT_EQ(sessionNotices.size(), 201u);
  EXPECT_EQ(sessionNotices[1], "  TELVOR.LOG cannot be written: the notices are kept here only");
  EXPECT_EQ(sessionNotices.back(), "  request 199");

  platform::pumpEvents();  // the watcher sees the box gone
  std::filesystem::remove(home + "/TELVOR.LOG");
  // This write goes through, which is what lets the next failure be told again.
  callOverlayText(ovl::sessionNotice, "  written");
  EXPECT_EQ(logLines(), std::vector<std::string>{"  written"});
  logOnDevFull();
  callOverlayText(ovl::sessionNotice, "  lost again");
  callOverlayText(ovl::sessionNotice, "  and again");
  // The two lost notices add one box between them, as the second failure follows the first with no
  // good write in between.
  EXPECT_EQ(boxesShown, 2);
}

}  // namespace
