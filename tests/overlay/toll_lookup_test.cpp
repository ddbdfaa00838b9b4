// The toll lookup (entry 45) on the real numbering plan and geocoder: the
// digits the number grab leaves in the directory entry's phone field, seen
// from an own number set in TELVOR.CFG.
#include <string>
#include <vector>

#include "ground/dir_layouts.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "overlay/config/config.h"
#include "overlay/config/config_values.h"
#include "tests/core/support/spine_fixture.h"

namespace {

// The own number and the directory entry are globals that outlive a test, so each test sets what
// it needs: the configuration goes back to its defaults in SetUp, and the own number comes in
// through setOwnNumber.
class TollLookupTest : public SpineTest {
 protected:
  // The reset leaves ownPhoneNumber empty, which the test without an own number relies on. The
  // overlay table must be in place before expectLookups calls the entry.
  void SetUp() override {
    SpineTest::SetUp();
    resetConfiguration();
    useOverlayTable(&telvorOverlayTable);
  }
  // The number goes through the TELVOR.CFG parser, so its check applies here too. A failed ASSERT
  // leaves only this helper: the calling test runs on with an empty own number, and its lookups
  // then fail as well.
  void setOwnNumber(const std::string& number) {
    std::vector<ConfigProblem> problems;
    parseConfiguration("own_number = " + number + "\n", problems);
    ASSERT_TRUE(problems.empty()) << problems[0].message;
  }
};

// One lookup: the digits put into the phone field, the class the entry must return and the place
// name it must leave in the result.
struct Case {
  const char* what;
  const char* digits;  // as the phone field holds them
  TollClass toll;
  const char* city;
};

// Each case runs the whole entry through callOverlay, with the phone field as its input.
// SCOPED_TRACE adds the case's description to every failure in its pass.
void expectLookups(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    currentDirEntry.common.phoneNumber = c.digits;
    OverlayArgs args;
    // Old text stands in the result beforehand, so a case that expects "" shows that the lookup
    // clears it and does not just leave it alone.
    args.result = "left from before";
    EXPECT_EQ(callOverlay(ovl::tollLookup, args), c.toll) << c.digits;
    EXPECT_EQ(args.result.view(), c.city) << c.digits;
    EXPECT_EQ(currentDirEntry.common.phoneNumber.view(), c.digits) << "the lookup only reads the field";
  }
}

// Most numbers carry a 1 in front of what was on the screen: 1442079460000 is 1, then 44 20 7946
// 0000, and 1011442079460000 is 1, 011, then the same number. Seven digits take the 617 of the own
// number. A toll-free number is no toll call despite its other area code, and is named by country.
// In the Gaspé case the comma ends the \x82 escape, so no later character is drawn into it.
TEST_F(TollLookupTest, SeenFromBoston) {
  setOwnNumber("+1 617 555 0100");
  expectLookups({
      {"ten digits with the 1 in front", "16172271234", tollNonToll, "Boston, MA"},
      {"seven digits: a number of the own area code", "2271234", tollNonToll, "Boston, MA"},
      {"another town of the same area code", "16172531000", tollNonToll, "Cambridge, MA"},
      {"another area code", "12125551234", tollToll, "New York, NY"},
      {"toll-free", "18005551234", tollNonToll, "United States"},
      {"London with its country code, the + lost", "1442079460000", tollToll, "London"},
      {"London after 011", "1011442079460000", tollToll, "London"},
      {"London after 00", "100442079460000", tollToll, "London"},
      {"a name in code page 437", "14182691234", tollToll, "Gasp\x82, QC"},
      {"a name cut to 24 characters", "12408571234", tollToll, "Joint Base Andrews Naval"},
      {"a directory entry's number as written", "+44 20 7946 0000", tollToll, "London"},
      {"nothing", "", tollUnknown, ""},
      {"too short", "123", tollUnknown, ""},
      {"no such area code", "19999999999", tollUnknown, ""},
      {"no digits at all", "garbage", tollUnknown, ""},
  });
}

// Here the digits after the 1 follow the national form: 102079460123 is 1, then 020 7946 0123, and
// 179460123 is 1, then the local 7946 0123. Yet 16172271234 must still come out as Boston, with or
// without 00 before it.
TEST_F(TollLookupTest, SeenFromLondon) {
  setOwnNumber("+44 20 7946 0000");
  expectLookups({
      {"London as dialled in the country", "102079460123", tollNonToll, "London"},
      {"a local number", "179460123", tollNonToll, "London"},
      {"London with the country code", "1442079460123", tollNonToll, "London"},
      {"Manchester", "101614960000", tollToll, "Manchester"},
      {"a mobile", "107400123456", tollToll, "United Kingdom"},
      {"Boston", "16172271234", tollToll, "Boston, MA"},
      {"Boston after 00", "10016172271234", tollToll, "Boston, MA"},
  });
}

// 10301234567 has the length of a North American number with its 1, but must be read as 1, then
// 030 1234567. The own number supplies the country, 49, and the area, 30, that make this a local
// call.
TEST_F(TollLookupTest, SeenFromBerlinElevenDigitsWithALeadingOneNeedNotBeNorthAmerican) {
  setOwnNumber("4930 1234567");  // the + left out
  expectLookups({
      {"030 1234567 with the 1 in front", "10301234567", tollNonToll, "Berlin"},
      {"Berlin with the country code after 00", "1004930123456", tollNonToll, "Berlin"},
      {"Munich", "1089123456", tollToll, "Munich"},
  });
}

// The place follows from the number alone, the class only from comparing it with the own number.
// Seven digits need the own number even for the place, so both stay unknown.
TEST_F(TollLookupTest, WithoutAnOwnNumberThePlaceIsNamedButTheClassIsUnknown) {
  expectLookups({
      {"Boston", "16172271234", tollUnknown, "Boston, MA"},
      {"London", "1442079460000", tollUnknown, "London"},
      {"a local number has no area to belong to", "2271234", tollUnknown, ""},
  });
}

TEST_F(TollLookupTest, OwnNumberIsReadWithItsCountryCodeAndAnUnusableOneIsReported) {
  EXPECT_TRUE(ownPhoneNumber.empty()) << "empty by default";
  const struct {
    const char* value;
    bool usable;
  } cases[] = {
      {"+1 617 555 0100", true},
      {"1 (617) 555-0100", true},
      {"+44 20 7946 0000", true},
      {"617 555 0100", false},   // no country code: +61 7... is no Australian number
      {"555 0100", false},
      {"+1 999 555 0100", false},  // no such area code
      {"call me", false},
      {"+1                           617 555 0100", false},  // a good number in 41 characters
  };
  for (const auto& c : cases) {
    resetConfiguration();
    std::vector<ConfigProblem> problems;
    parseConfiguration(std::string("baud = 1200\nown_number = ") + c.value + "\n", problems);
    if (c.usable) {
      EXPECT_TRUE(problems.empty()) << c.value;
      EXPECT_EQ(ownPhoneNumber.view(), c.value);
    } else {
      ASSERT_EQ(problems.size(), 1u) << c.value;
      EXPECT_EQ(problems[0].message, std::string("TELVOR.CFG line 2: invalid value \"") + c.value + "\" for own_number");
      EXPECT_TRUE(ownPhoneNumber.empty()) << c.value << ": the default stays";
    }
  }
  std::vector<ConfigProblem> problems;
  // The later line of the same key wins, and an empty value is accepted without a problem, unlike
  // a malformed one.
  parseConfiguration("own_number = +1 617 555 0100\nown_number =\n", problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_TRUE(ownPhoneNumber.empty()) << "an empty value takes it back";
}

TEST_F(TollLookupTest, OwnNumberIsSavedAndReadBack) {
  setOwnNumber("+44 20 7946 0000");
  const std::string text = configurationText();
  EXPECT_NE(text.find("\nown_number = +44 20 7946 0000\n"), std::string::npos);
  // Without this reset the number set above would still be there, and the check after reading
  // would pass even if the parser had ignored the line.
  resetConfiguration();
  std::vector<ConfigProblem> problems;
  parseConfiguration(text, problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(ownPhoneNumber.view(), "+44 20 7946 0000");
  resetConfiguration();
  EXPECT_NE(configurationText().find("\nown_number = \n"), std::string::npos) << "a new file shows the key";
}

}  // namespace
