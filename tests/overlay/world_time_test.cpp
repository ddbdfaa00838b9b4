// The world time (entry 5): zones of the system's time-zone database, the
// cities as the user types them, the times at one moment, and the window
// with its list kept in TELVOR.CFG.
#include <cstdlib>
#include <string>

#include "ground/overlay_loader.h"
#include "overlay/config/config.h"
#include "overlay/config/config_values.h"
#include "overlay/tools/world_time.h"
#include "tests/overlay/tool_fixture.h"

namespace {

namespace scan = platform::scan;

// The program's own zone for the test: UTC, so that the virtual clock's
// 09:07:03 is 09:07:03 UTC.
class WorldTimeTest : public ToolTest {
 protected:
  // The old TZ is copied into a string because setenv may invalidate the pointer getenv returned.
  // tzset makes the C library take up the new zone.
  void SetUp() override {
    ToolTest::SetUp();
    if (const char* tz = std::getenv("TZ")) hadTz_ = true, tz_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
    resetConfiguration();
  }
  // A TZ that was not set is removed, not set to "": an empty TZ means UTC, not the system's own
  // zone.
  void TearDown() override {
    if (hadTz_) setenv("TZ", tz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    ToolTest::TearDown();
  }

 private:
  bool hadTz_ = false;
  std::string tz_;
};

// Names must match the database in case and name a zone, not a directory such as "Asia".
// "Asia/../Asia/Tokyo" would lead to a real zone file and is refused all the same, as are absolute
// paths and a slash at the end.
TEST_F(WorldTimeTest, OnlyZonesOfTheDatabaseAreKnown) {
  for (const char* zone : {"Asia/Tokyo", "America/New_York", "America/Argentina/Buenos_Aires", "UTC"})
    EXPECT_TRUE(timeZoneKnown(zone)) << zone;
  for (const char* zone : {"", "asia/tokyo", "Asia", "Mars/Olympus", "../../etc/passwd", "/etc/localtime",
                           "Asia/../Asia/Tokyo", "Asia/Tokyo/", "-Asia/Tokyo", "posix/../../../etc/passwd"})
    EXPECT_FALSE(timeZoneKnown(zone)) << zone;
}

// The search is looser than timeZoneKnown: case and outer blanks do not matter, a blank stands for
// the underscore, and the city alone is enough. What comes back is the database's own spelling,
// which timeZoneKnown accepts.
TEST_F(WorldTimeTest, ACityIsFoundAsTheUserTypesIt) {
  const struct {
    const char* typed;
    const char* zone;
  } cases[] = {{"tokyo", "Asia/Tokyo"},           {"new york", "America/New_York"},
               {"Europe/paris", "Europe/Paris"}, {"  LONDON ", "Europe/London"},
               {"asia/tokyo", "Asia/Tokyo"},      {"utc", "UTC"}};
  for (const auto& c : cases) {
    std::string zone;
    EXPECT_TRUE(findTimeZone(c.typed, zone)) << c.typed;
    EXPECT_EQ(zone, c.zone) << c.typed;
  }
  // A search that fails must leave the caller's zone as it was; one string serves all four tries
  // to show it.
  std::string zone = "untouched";
  for (const char* typed : {"Atlantis", "", "europe/atlantis", "../etc"}) EXPECT_FALSE(findTimeZone(typed, zone));
  EXPECT_EQ(zone, "untouched");
  EXPECT_EQ(cityOfZone("America/New_York"), "New York");
  EXPECT_EQ(cityOfZone("UTC"), "UTC");
}

// Each row is the same moment moved by its offset: 19800 seconds are 5:30, so 09:07 becomes 14:37
// in Kolkata, while 11 hours back from 09:07 is 22:07 on the day before in Pago Pago. July is
// summer time in New York, hence EDT, and winter in Sydney, hence AEST.
TEST_F(WorldTimeTest, TheTimesOfOneMomentInTheirZones) {
  const std::time_t now = clockNow();  // 1994-07-03 09:07:03 UTC
  EXPECT_EQ(now, 773226423);
  // Kiritimati was still east of the date line's far side in 1994: the
  // database knows the history of each zone.
  const struct {
    const char* zone;
    int hour, minute, day;
    long offset;
    const char* abbreviation;
  } cases[] = {{"Asia/Tokyo", 18, 7, 3, 9 * 3600, "JST"},
               {"America/New_York", 5, 7, 3, -4 * 3600, "EDT"},
               {"Australia/Sydney", 19, 7, 3, 10 * 3600, "AEST"},
               {"Pacific/Kiritimati", 23, 7, 2, -10 * 3600, "-10"},
               {"Asia/Kolkata", 14, 37, 3, 19800, "IST"},
               {"Pacific/Pago_Pago", 22, 7, 2, -11 * 3600, "SST"}};
  for (const auto& c : cases) {
    ZoneTime t;
    ASSERT_TRUE(timeInZone(c.zone, now, t)) << c.zone;
    EXPECT_EQ(t.local.tm_hour, c.hour) << c.zone;
    EXPECT_EQ(t.local.tm_min, c.minute) << c.zone;
    EXPECT_EQ(t.local.tm_mday, c.day) << c.zone;
    EXPECT_EQ(t.utcOffsetSeconds, c.offset) << c.zone;
    EXPECT_EQ(t.abbreviation, c.abbreviation) << c.zone;
  }
  ZoneTime t;
  EXPECT_FALSE(timeInZone("Mars/Olympus", now, t));
  EXPECT_STREQ(std::getenv("TZ"), "UTC") << "the program's own zone is put back";
  EXPECT_EQ(utcOffsetText(19800), "UTC+05:30");
  // The sign belongs to the whole offset: -12600 seconds are 3 hours and 30 minutes west, so the
  // minutes print as 30 and the hours are not rounded down to -04.
  EXPECT_EQ(utcOffsetText(-12600), "UTC-03:30");
  EXPECT_EQ(utcOffsetText(0), "UTC");
}

TEST_F(WorldTimeTest, TheWindowShowsEachCityAndKeepsTime) {
  // Esc comes only after 2.5 seconds, so the window has to redraw while it waits: it opens at
  // 09:07:03 and must reach second 05. runTool would press the key after 10 ms, so the steps are
  // done by hand here.
  press({kEsc}, 2500);
  remember();
  EXPECT_EQ(callOverlay(ovl::worldTime), 0);
  EXPECT_TRUE(screenAsRemembered());
  EXPECT_TRUE(shown("Here              Sun  3 Jul 1994  09:07:03  UTC    UTC"));
  EXPECT_TRUE(shown("Tokyo             Sun  3 Jul 1994  18:07:03  JST    UTC+09:00"));
  EXPECT_TRUE(shown("Los Angeles       Sun  3 Jul 1994  02:07:03  PDT    UTC-07:00"));
  EXPECT_TRUE(shown("Sydney            Sun  3 Jul 1994  19:07:05  AEST   UTC+10:00")) << "two seconds on";
  EXPECT_EQ(readFile("TELVOR.CFG"), "") << "nothing changed, nothing saved";
}

// The entry returns 1 when the list changed and 0 when it did not, as in the test before. Taking
// London off index 2 moves Berlin up into its place, and Paris goes in after the last city, at
// index 5. The keys in TELVOR.CFG count from 1, so these two are world_city_3 and world_city_6.
TEST_F(WorldTimeTest, CitiesAreAddedAndTakenOffAndTheListIsSaved) {
  // Down twice to Europe/London, Del; then Ins and "paris".
  EXPECT_EQ(runTool(ovl::worldTime, Keys{extKey(scan::down), extKey(scan::down), extKey(scan::del), extKey(scan::ins)} +
                                        keysFor("paris\r") + Keys{extKey(scan::ins)} + keysFor("Atlantis\r") +
                                        Keys{kEsc}),
            1);
  EXPECT_TRUE(screenAsRemembered());
  // The last digit of the seconds is left open, since it depends on when the window was drawn.
  EXPECT_TRUE(shown("Paris             Sun  3 Jul 1994  11:07:0"));
  ASSERT_FALSE(watch.boxes().empty());
  EXPECT_EQ(watch.boxes().back().line1, "No such city or zone");
  EXPECT_EQ(worldTimeZones[2].view(), "Europe/Berlin");
  EXPECT_EQ(worldTimeZones[5].view(), "Europe/Paris");
  EXPECT_TRUE(worldTimeZones[6].empty());
  const std::string saved = readFile("TELVOR.CFG");
  EXPECT_NE(saved.find("\nworld_city_3 = Europe/Berlin\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\nworld_city_6 = Europe/Paris\n"), std::string::npos);
  // Read again at the next start.
  resetConfiguration();
  std::vector<ConfigProblem> problems;
  ASSERT_TRUE(loadConfiguration(problems));
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(worldTimeZones[5].view(), "Europe/Paris");
}

// A bad zone is reported and leaves the default in its place, while an empty value clears the
// place without a problem.
TEST_F(WorldTimeTest, AZoneTheDatabaseLacksIsABadValue) {
  std::vector<ConfigProblem> problems;
  parseConfiguration("world_city_1 = Mars/Olympus\nworld_city_2 = ../../etc/passwd\nworld_city_3 =\n", problems);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].message.find("invalid value \"Mars/Olympus\" for world_city_1"), std::string::npos);
  EXPECT_EQ(worldTimeZones[0].view(), "America/Los_Angeles") << "the default stays";
  EXPECT_TRUE(worldTimeZones[2].empty()) << "an empty place is allowed";

  // A system without the database: names of a zone's form are kept, so
  // that a start does not report every city; other names are still bad.
  const char* tzdir = std::getenv("TZDIR");
  // Copied before setenv, which may invalidate the pointer; tzdir itself is only tested for null
  // afterwards.
  const std::string tzdirBefore = tzdir ? tzdir : "";
  setenv("TZDIR", (home + "/no-zoneinfo").c_str(), 1);
  problems.clear();
  parseConfiguration("world_city_1 = Mars/Olympus\nworld_city_2 = ../../etc/passwd\n", problems);
  // TZDIR is put back before the checks: a failed ASSERT returns at once and would leave later
  // tests without a database.
  if (tzdir) setenv("TZDIR", tzdirBefore.c_str(), 1);
  else unsetenv("TZDIR");
  // Only the path with dots is reported now. Mars/Olympus has the form of a zone name, so it is
  // kept and replaces the default.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].message.find("world_city_2"), std::string::npos);
  EXPECT_EQ(worldTimeZones[0].view(), "Mars/Olympus");
}

}  // namespace
