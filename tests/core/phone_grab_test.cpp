// "@TOLLREPORTER" on its key: the hint, the grab from the screen, the
// number edited, the digits the lookup (entry 45) is given in the directory
// entry's phone field, the report, and everything put back.
#include "core/phone_grab.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/key_dispatch.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/pc/text_page.h"
#include "tests/core/support/spine_fixture.h"
#include "ui/screen.h"
#include "ui/text_grab.h"

namespace {

namespace scan = platform::scan;

constexpr std::uint8_t kKey = 0x5F;  // Ctrl-F2
constexpr std::uint16_t kEsc = 27, kEnter = 13;
constexpr std::uint16_t extended(std::uint8_t code) { return platform::biosKey(code, 0); }

// The stand-in for entry 45: what the phone field held when it was called,
// and the answer it gives.
std::vector<std::string> lookedUp;
std::string answerCity;
std::int16_t answerCode = 0;

std::int16_t lookupStandIn(OverlayArgs& args) {
  lookedUp.push_back(currentDirEntry.common.phoneNumber.str());
  args.result = answerCity;
  return answerCode;
}

using Page = std::array<std::uint8_t, kScreenImageBytes>;

// A page as it showed while the function waited at a moment.
struct Picture {
  std::uint64_t dueMs = 0;
  bool taken = false;
  Page page{};
  std::uint8_t ch(int row, int column) const { return page[cellOffset(row, column)]; }
  std::uint8_t attr(int row, int column) const { return page[cellOffset(row, column) + 1]; }
  std::string text(int row, int from, int to) const {
    std::string out;
    for (int c = from; c <= to; ++c) out.push_back(static_cast<char>(ch(row, c)));
    return out;
  }
};
std::vector<Picture> pictures;

class TollReporterTest : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    table_ = recordingOverlayTable();
    table_.entries[ovl::tollLookup - 1] = lookupStandIn;
    useOverlayTable(&table_);
    lookedUp.clear();
    answerCity = "Springfield";
    answerCode = 1;
    pictures.clear();
    platform::WaitSource watcher;
    watcher.collect = [](void*, pollfd*, int, std::uint64_t*) { return 0; };
    // The clock has reached the key's moment before any source is
    // dispatched, and nothing has drawn since the wait began.
    watcher.dispatch = [](void*, const pollfd*, int) {
      for (Picture& p : pictures) {
        if (p.taken || platform::monotonicMs() < p.dueMs) continue;
        std::memcpy(p.page.data(), platform::textPage, kScreenImageBytes);
        p.taken = true;
      }
    };
    watcher_ = platform::addWaitSource(watcher);
    KeyMacroTable[kKey] = "@TOLLREPORTER";
    currentDirEntry.common.phoneNumber = "555-0199";
    // A terminal screen to come back to, the cursor in it.
    for (int row = 1; row <= 25; ++row)
      writeAt(std::string(80, static_cast<char>('a' + row - 1)), row, 1, static_cast<std::uint8_t>(row));
    platform::setCursorPosition(2, 6);
    showCursor(true);
    keepPageAsBefore();
  }
  void TearDown() override {
    platform::removeWaitSource(watcher_);
    SpineTest::TearDown();
  }

  // Runs the function: `first` arrive while the hint shows (the first of
  // them ends it and becomes the grab's first key), `last` once the report
  // has been shown a while. The pictures are of the hint and the report.
  void run(const std::vector<std::uint16_t>& first, const std::vector<std::uint16_t>& last) {
    const std::uint64_t now = platform::monotonicMs();
    pictures = {Picture{now + 1000}, Picture{now + 5000}};
    for (const std::uint16_t k : first) platform::keyboardPushAt(now + 1000, k);
    for (const std::uint16_t k : last) platform::keyboardPushAt(now + 5000, k);
    dispatchKey(kKey);
  }
  const Picture& hint() const { return pictures[0]; }
  const Picture& report() const { return pictures[1]; }

  // The page the function must leave as it found it.
  void keepPageAsBefore() { std::memcpy(before_.data(), platform::textPage, kScreenImageBytes); }
  bool screenAsBefore() const { return std::memcmp(before_.data(), platform::textPage, kScreenImageBytes) == 0; }
  void expectAllPutBack() const {
    EXPECT_TRUE(screenAsBefore());
    EXPECT_EQ(platform::cursorRow(), 2);
    EXPECT_EQ(platform::cursorColumn(), 6);
    EXPECT_FALSE(platform::cursorHidden());
    EXPECT_EQ(currentDirEntry.common.phoneNumber.view(), "555-0199") << "the entry's own number";
    EXPECT_EQ(platform::keyboardPending(), 0);
  }

 private:
  OverlayTable table_{};
  int watcher_ = -1;
  Page before_{};
};

std::vector<std::uint16_t> typed(const std::string& text) {
  std::vector<std::uint16_t> keys;
  for (const char c : text) keys.push_back(static_cast<std::uint8_t>(c));
  return keys;
}

TEST_F(TollReporterTest, TheLookupIsGivenTheDigitsWithTheLongDistanceOne) {
  const struct {
    const char* typed;
    const char* lookedUp;
  } cases[] = {
      {"(617) 555-0100", "16175550100"},   // ten digits: a "1" in front
      {"555-0100", "5550100"},             // seven: none
      {"1-617-555-0100", "16175550100"},   // a leading 1 gets no second
      {"12345678", "12345678"},
      {"2345 6789", "123456789"},          // eight digits are more than seven
      {"+44 20 7946 0000", "1442079460000"},
      {"011 44 20 7946 0000 99", "1011442079460000"},  // 18 digits with the 1: the first 16
      {"call 555 0100 now", "5550100"},    // only the digits count
      {"", ""},                            // nothing grabbed, nothing typed
  };
  for (const auto& c : cases) {
    lookedUp.clear();
    // Esc ends the grab at once: before any grab the field starts empty.
    std::vector<std::uint16_t> keys = {kEsc};
    for (const std::uint16_t k : typed(c.typed)) keys.push_back(k);
    keys.push_back(kEnter);
    run(keys, {'x'});
    ASSERT_EQ(lookedUp.size(), 1u) << c.typed;
    EXPECT_EQ(lookedUp[0], c.lookedUp) << c.typed;
    EXPECT_EQ(grabSlot, 0) << c.typed;
    expectAllPutBack();
  }
}

TEST_F(TollReporterTest, ANumberGrabbedOffTheScreenIsEditedLookedUpAndReported) {
  writeAt("(617) 555-0100", 5, 10, 0x07);
  keepPageAsBefore();
  answerCity = "Boston, MA";
  answerCode = 1;
  commandSlot() = "@HISTORY";  // a function text being run
  // From the middle of the screen: up to row 5, to column 10, mark to 23.
  std::vector<std::uint16_t> keys(7, extended(scan::up));
  keys.push_back(extended(scan::home));
  keys.insert(keys.end(), 9, extended(scan::right));
  keys.push_back(' ');
  keys.insert(keys.end(), 13, extended(scan::right));
  keys.push_back(kEnter);
  // In the editor: a blank after the area code's ")" goes, Enter.
  keys.insert(keys.end(), 5, extended(scan::right));
  keys.push_back(extended(scan::del));
  keys.push_back(kEnter);
  run(keys, {'x'});

  ASSERT_EQ(lookedUp.size(), 1u);
  EXPECT_EQ(lookedUp[0], "16175550100");
  EXPECT_EQ(grabRing[grabSlot].view(), "(617) 555-0100");
  EXPECT_EQ(commandSlot().view(), "@HISTORY");

  ASSERT_TRUE(hint().taken);
  EXPECT_EQ(hint().ch(12, 40), 0x12);
  EXPECT_EQ(hint().attr(12, 40), makeBarAttr(1, 3) + 0x80) << "blinking";
  EXPECT_EQ(hint().text(24, 2, 79),
            " Use \x11\xC4\x18\x19\xC4\x10 (to position grab cursor) to capture telephone number from screen ");
  EXPECT_EQ(hint().attr(24, 2), makeAttr(12, 0));
  EXPECT_EQ(hint().attr(24, 79), makeAttr(12, 0));
  EXPECT_EQ(hint().text(23, 1, 3), "\xDA\xC4\xC4") << "a single-line frame";
  EXPECT_EQ(hint().text(25, 78, 80), "\xC4\xC4\xD9");
  EXPECT_EQ(hint().text(5, 10, 23), "(617) 555-0100") << "the screen is there to grab from";

  ASSERT_TRUE(report().taken);
  EXPECT_EQ(report().text(24, 2, 17), " phone number : ");
  EXPECT_EQ(report().attr(24, 2), makeAttr(11, 0));
  EXPECT_EQ(report().text(24, 18, 57), "(617)555-0100" + std::string(27, ' '));
  EXPECT_EQ(report().attr(24, 18), makeAttr(3, 0));
  EXPECT_EQ(report().text(24, 58, 79), std::string(22, ' ')) << "the label's blanks";
  EXPECT_EQ(report().text(19, 1, 2), "\xDA\xC4");
  EXPECT_EQ(report().text(22, 42, 43), "\xC4\xD9");
  EXPECT_EQ(report().text(20, 2, 42), " city name    : Boston, MA" + std::string(15, ' '));
  EXPECT_EQ(report().text(21, 2, 42), " toll report  : Non-toll " + std::string(16, ' '));
  EXPECT_EQ(report().attr(20, 3), makeAttr(12, 0));
  EXPECT_EQ(report().attr(21, 3), makeAttr(14, 0));
  EXPECT_EQ(report().attr(20, 18), makeAttr(15, 0));
  EXPECT_EQ(report().attr(21, 18), makeAttr(15, 0));
  EXPECT_EQ(report().text(10, 1, 80), std::string(80, 'j')) << "the terminal screen around it";

  expectAllPutBack();
}

TEST_F(TollReporterTest, TheReportShowsTheCityAndTheTollTextOfTheAnswer) {
  const struct {
    const char* city;
    std::int16_t code;
    const char* cityShown;
    const char* tollShown;
  } cases[] = {
      {"London", 2, "London                  ", "Toll call"},
      {"", 0, "                        ", "Unknown  "},
      {"Joint Base Andrews Naval Air Facility, MD", 1, "Joint Base Andrews Naval", "Non-toll "},
      {"Nowhere", 7, "Nowhere                 ", "Unknown  "},  // a code no lookup gives
  };
  for (const auto& c : cases) {
    answerCity = c.city;
    answerCode = c.code;
    run({kEsc, '5', '5', '5', '1', '2', '3', '4', kEnter}, {'x'});
    ASSERT_TRUE(report().taken) << c.city;
    EXPECT_EQ(report().text(20, 18, 41), c.cityShown);
    EXPECT_EQ(report().text(21, 18, 26), c.tollShown);
    EXPECT_EQ(report().ch(20, 42), ' ') << "inside the frame";
    expectAllPutBack();
  }
}

TEST_F(TollReporterTest, EscapeInTheEditorEndsWithoutALookup) {
  run({kEsc, '5', '5', '5', kEsc}, {});
  EXPECT_TRUE(lookedUp.empty());
  expectAllPutBack();
}

TEST_F(TollReporterTest, AGrabEndedWithEscapeOffersTheLatestGrabToEdit) {
  grabRing[3] = "212 555 1234";
  grabSlot = 3;
  run({kEsc, kEnter}, {'x'});
  ASSERT_EQ(lookedUp.size(), 1u);
  EXPECT_EQ(lookedUp[0], "12125551234");
  EXPECT_EQ(grabSlot, 3) << "no new grab";
  expectAllPutBack();
}

}  // namespace
