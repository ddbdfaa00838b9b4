#pragma once
// Time in the cities of the world, from the system's time-zone database
// (/usr/share/zoneinfo, or $TZDIR) through the C library: the zone is set
// in TZ for the moment of one conversion and put back at once.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// True when zone names a zone file of the database ("Asia/Tokyo"); names
// that reach outside it ("../x", "/etc/passwd") never do.
bool timeZoneKnown(std::string_view zone);
// What TELVOR.CFG takes for a city: a zone of the database, or, on a system
// without the database, any name of a zone's form (the world time then
// says it has no such zone, rather than every start reporting the list).
bool timeZoneAcceptable(std::string_view zone);
// The zone a user typed, as the database spells it: in any letter case,
// with spaces for "_", and a city alone ("tokyo", "new york") found in the
// regions of the database. False when there is none.
bool findTimeZone(std::string_view typed, std::string& zone);
// "Tokyo" for "Asia/Tokyo", "New York" for "America/New_York".
std::string cityOfZone(std::string_view zone);

struct ZoneTime {
  std::tm local{};          // the time and date there
  long utcOffsetSeconds = 0;
  std::string abbreviation;  // "JST", "CEST"
};
// The moment of the platform clock (local date and time) as seconds since
// 1970, read in the program's own zone.
std::time_t clockNow();
// The moment in the zone; false when the conversion fails.
bool timeInZone(std::string_view zone, std::time_t when, ZoneTime& out);
// The moment in the program's own zone.
bool timeHere(std::time_t when, ZoneTime& out);
// "UTC+09:00", "UTC-03:30", "UTC".
std::string utcOffsetText(long seconds);
