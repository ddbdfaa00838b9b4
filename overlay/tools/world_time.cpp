// Entry 5: the world time. The cities of TELVOR.CFG (world_city_1 to 8)
// with their date, time, zone abbreviation and distance from UTC, under
// the local time, brought up to date every second. Ins (or A) adds a city
// typed by its name or zone, Del (or D) takes the highlighted one off the
// list; a changed list is saved when the window closes.
#include "overlay/tools/world_time.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "overlay/config/config.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "overlay/tools/tool_screen.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "ui/field_editor.h"
#include "ui/frames.h"

namespace fs = std::filesystem;

namespace {

// TZDIR is read anew on each call, and one that is set but empty counts as not set.
fs::path zoneDirectory() {
  const char* dir = std::getenv("TZDIR");
  return dir && *dir ? fs::path(dir) : fs::path("/usr/share/zoneinfo");
}

// Links to zone files count too, since is_regular_file follows them. The first four bytes decide,
// so text tables lying beside the zones are refused, as is a file shorter than four bytes.
bool isZoneFile(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  char magic[4] = {};
  const bool zone = std::fread(magic, 1, 4, file) == 4 && std::memcmp(magic, "TZif", 4) == 0;
  std::fclose(file);
  return zone;
}

// The cast matters: isalnum is undefined for negative values, which a plain char above 127 can be.
// The dot is not accepted, so ".." can never be part of a name that passes.
bool nameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '+' || c == '/';
}

// Both sides of a comparison go through this, so "new york" and "New_York" meet as "new_york".
std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The folders of the database that hold copies of the same zones, or
// files that are no zones.
bool skippedFolder(const std::string& name) { return name == "posix" || name == "right" || name == "Etc"; }

// The entry of dir whose name folds to wanted.
std::optional<std::string> entryFolded(const fs::path& dir, const std::string& wanted) {
  // A folder that is missing or can't be read sets error, which ends the loop, and the caller gets
  // nullopt as if nothing matched.
  std::error_code error;
  std::vector<std::string> names;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  // Directories are listed in no fixed order; sorting makes the same entry win each time when
  // several names fold alike.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    if (folded(name) == wanted) return name;
  return std::nullopt;
}

// The TZ environment as it was, put back after each conversion.
struct TzSwitch {
  // Tells an unset TZ from an empty one, which the C library treats differently: unset means the
  // system's own zone, empty means UTC.
  bool had = false;
  std::string value;
  // A null zone leaves TZ alone and only has the library read it again. The tzset call is needed
  // because localtime_r need not look at TZ by itself. TZ belongs to the whole process, so nothing
  // else may convert times while one of these lives.
  explicit TzSwitch(const char* zone) {
    if (const char* tz = std::getenv("TZ")) had = true, value = tz;
    if (zone) setenv("TZ", zone, 1);
    tzset();
  }
  ~TzSwitch() {
    if (had) setenv("TZ", value.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  // A copy would put TZ back a second time, perhaps in the middle of another conversion.
  TzSwitch(const TzSwitch&) = delete;
  TzSwitch& operator=(const TzSwitch&) = delete;
};

// out is written only once the conversion has worked, so a failure leaves the caller's value as it
// was.
bool convert(std::time_t when, ZoneTime& out) {
  std::tm tm{};
  if (!localtime_r(&when, &tm)) return false;
  out.local = tm;
  out.utcOffsetSeconds = tm.tm_gmtoff;
  // Copied into a string while the zone is still set, because tm_zone points at storage of the
  // library that a later tzset may change.
  out.abbreviation = tm.tm_zone ? tm.tm_zone : "";
  return true;
}

}  // namespace

namespace {
// A zone's form: parts of letters, digits, "_", "-" and "+", none starting
// with "." or "-", between single slashes.
bool zoneNameForm(std::string_view zone) {
  if (zone.empty() || zone.size() > 40 || zone.front() == '/' || zone.back() == '/') return false;
  if (!std::all_of(zone.begin(), zone.end(), nameCharacter)) return false;
  // "Asia/Tokyo" gives "Asia" (at 0, slash 4), then "Tokyo" (at 5, slash taken as the size, 10),
  // and at becomes 11, which ends the loop. "a//b" gives an empty part and is refused.
  for (std::size_t at = 0; at <= zone.size();) {
    const std::size_t slash = std::min(zone.find('/', at), zone.size());
    const std::string_view part = zone.substr(at, slash - at);
    if (part.empty() || part.front() == '.' || part.front() == '-') return false;
    at = slash + 1;
  }
  return true;
}
}  // namespace

// The form is checked first, so that only a relative name without ".." is ever joined to the
// folder.
bool timeZoneKnown(std::string_view zone) {
  return zoneNameForm(zone) && isZoneFile(zoneDirectory() / std::string(zone));
}

bool timeZoneAcceptable(std::string_view zone) {
  if (!zoneNameForm(zone)) return false;
  std::error_code error;
  // When the folder exists but lacks the zone, the answer is false; the form alone is enough only
  // without a database.
  return timeZoneKnown(zone) || !fs::is_directory(zoneDirectory(), error);
}

// Tries the narrowest reading first: the exact name, then a path in any case, then a city within a
// region, then a top-level name. zone is written only on success.
bool findTimeZone(std::string_view typed, std::string& zone) {
  std::string text(typed);
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty() || text.size() > 40) return false;
  if (timeZoneKnown(text)) return zone = text, true;
  const fs::path root = zoneDirectory();
  if (text.find('/') != std::string::npos) {
    // Each part as the database spells it.
    fs::path at = root;
    std::string spelled;
    for (std::size_t from = 0; from <= text.size();) {
      // "america/new york" finds "America" in the root, then "New_York" inside it, and spelled
      // ends as "America/New_York". Each part is looked up in the folder the one before it led to.
      const std::size_t slash = std::min(text.find('/', from), text.size());
      const auto part = entryFolded(at, folded(text.substr(from, slash - from)));
      if (!part) return false;
      at /= *part;
      spelled.append(spelled.empty() ? "" : "/").append(*part);
      from = slash + 1;
    }
    // The parts may all exist and still name a folder, as "america/indiana" does, so the result
    // must prove to be a zone file.
    if (!timeZoneKnown(spelled)) return false;
    return zone = spelled, true;
  }
  // A city alone: the first region that has it.
  const std::string wanted = folded(text);
  std::error_code error;
  std::vector<std::string> regions;
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // An error code of its own, so that one entry whose kind can't be told is passed over without
    // ending the loop through error.
    std::error_code kind;
    if (it->is_directory(kind) && !skippedFolder(name)) regions.push_back(name);
  }
  // Sorted so that a city found in two regions always resolves to the same one.
  std::sort(regions.begin(), regions.end());
  for (const std::string& region : regions) {
    // Looks one level deep only: a city in a subfolder, such as America/Indiana/Knox, has to be
    // typed with its path. A match that is itself a folder fails timeZoneKnown and the next region
    // is tried.
    const auto city = entryFolded(root / region, wanted);
    if (city && timeZoneKnown(region + '/' + *city)) return zone = region + '/' + *city, true;
  }
  // A zone of the top level ("UTC", "Japan").
  const auto top = entryFolded(root, wanted);
  if (top && timeZoneKnown(*top)) return zone = *top, true;
  return false;
}

std::string cityOfZone(std::string_view zone) {
  // The last slash counts, so "America/Indiana/Knox" shows as "Knox"; a name without one, such as
  // "UTC", is kept whole.
  const std::size_t slash = zone.rfind('/');
  std::string city(slash == std::string_view::npos ? zone : zone.substr(slash + 1));
  std::replace(city.begin(), city.end(), '_', ' ');
  return city;
}

// mktime reads the fields in whatever zone TZ holds at that moment, so this must not be called
// while a TzSwitch has another zone set.
std::time_t clockNow() {
  const platform::DosDate date = platform::dosDate();
  const platform::DosTime time = platform::dosTime();
  std::tm tm{};
  tm.tm_year = date.year - 1900;
  tm.tm_mon = date.month - 1;
  tm.tm_mday = date.day;
  tm.tm_hour = time.hour;
  tm.tm_min = time.minute;
  tm.tm_sec = time.second;
  // Lets mktime work out whether summer time applies on that date.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

bool timeInZone(std::string_view zone, std::time_t when, ZoneTime& out) {
  // Must come before the switch: the C library doesn't report an unknown TZ but falls back to UTC,
  // which would pass for a real answer.
  if (!timeZoneKnown(zone)) return false;
  // setenv needs a terminated string, which a string_view doesn't promise.
  const std::string name(zone);
  const TzSwitch tz(name.c_str());
  return convert(when, out);
}

bool timeHere(std::time_t when, ZoneTime& out) {
  const TzSwitch tz(nullptr);
  return convert(when, out);
}

std::string utcOffsetText(long seconds) {
  if (seconds == 0) return "UTC";
  // Zones lie within a day of UTC.
  const int minutes = static_cast<int>(((seconds < 0 ? -seconds : seconds) / 60) % (24 * 60));
  char text[16];
  std::snprintf(text, sizeof text, "UTC%c%02d:%02d", seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return text;
}

namespace {

constexpr int kLeft = 8, kRight = 73, kTop = 5;
// The rows between the top and the list hold the local time, a rule and the column heads.
constexpr int kFirstCityRow = kTop + 4;
// Leaves one free row between the last city and the frame, where addCity puts its field.
constexpr int kBottom = kFirstCityRow + kWorldTimeCities + 1;

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "Los Angeles       Sun  3 Jul 1994  00:07:03  PDT    UTC-07:00"
std::string cityLine(std::string_view name, const ZoneTime& t) {
  char text[96];
  // The name is cut as well as padded to 17 cells, so that a long one can't push the later columns
  // out from under their heads.
  std::snprintf(text, sizeof text, "%-17.17s %s %2d %s %04d  %02d:%02d:%02d  %-6.6s %s",
                std::string(name).c_str(), kDays[t.local.tm_wday % 7], t.local.tm_mday, kMonths[t.local.tm_mon % 12],
                t.local.tm_year + 1900, t.local.tm_hour, t.local.tm_min, t.local.tm_sec, t.abbreviation.c_str(),
                utcOffsetText(t.utcOffsetSeconds).c_str());
  return text;
}

// Stops at the first empty place, so it is right only while the list has no gaps; closeUp runs on
// opening and after each removal to keep it so.
int cityCount() {
  int n = 0;
  while (n < kWorldTimeCities && !worldTimeZones[n].empty()) ++n;
  return n;
}

// Empty places closed up, so that the list has no gaps.
void closeUp() {
  // Works in place because to never runs ahead of from: no entry is overwritten before it has been
  // read. "A", empty, "B" becomes "A", "B", empty.
  int to = 0;
  for (int from = 0; from < kWorldTimeCities; ++from)
    if (!worldTimeZones[from].empty()) worldTimeZones[to++] = worldTimeZones[from].view();
  for (; to < kWorldTimeCities; ++to) worldTimeZones[to].clear();
}

void drawTimes(int selected) {
  // Read once for all rows, so that they show the same moment even if the second changes while
  // drawing.
  const std::time_t now = clockNow();
  ZoneTime t;
  const std::uint8_t text = toolColours::text();
  writeAt(fitted(timeHere(now, t) ? cityLine("Here", t) : "Here: the local time is not known", kRight - kLeft - 3),
          kTop + 1, kLeft + 2, toolColours::title());
  for (int i = 0; i < kWorldTimeCities; ++i) {
    const int row = kFirstCityRow + i;
    std::string line;
    if (!worldTimeZones[i].empty()) {
      const std::string_view zone = worldTimeZones[i].view();
      line = timeInZone(zone, now, t) ? cityLine(cityOfZone(zone), t)
                                      : cityOfZone(zone).append(": no such zone in the time-zone database");
    }
    // Empty places are written too, as blanks, which wipes a city that was just removed. A
    // selected of -1 matches no row, so no bar is drawn.
    writeAt(' ' + fitted(line, kRight - kLeft - 3), row, kLeft + 1, i == selected ? toolColours::bar() : text);
  }
}

void drawWindow() {
  drawToolWindow(kLeft, kTop, kRight, kBottom, "World time", "Ins adds, Del takes off, Esc leaves");
  writeAt(std::string(kRight - kLeft - 3, '\xC4'), kTop + 2, kLeft + 2, toolColours::frame());
  char header[80];
  // The widths follow cityLine: the name takes 17 cells and a space, the date 15 and two, the time
  // 8 and two.
  std::snprintf(header, sizeof header, "%-18s%-17s%-10s%s", "City", "Date", "Time", "Zone");
  writeAt(header, kTop + 3, kLeft + 2, toolColours::frame());
}

// A city typed in the row under the list; false when none was added.
bool addCity() {
  if (cityCount() >= kWorldTimeCities) {
    messageBox("The list is full", "Take a city off first");
    return false;
  }
  const int row = kBottom - 1;
  const std::string label = " City or zone: ";
  writeAt(fitted(label, kRight - kLeft - 1), row, kLeft + 1, toolColours::text());
  // These switches are shared with other fields; giveToolScreenBack restores the earlier ones when
  // the window closes.
  setFieldOptions(1, 1, 0, 1, 0, 0, 1);
  PString<40> typed;
  int cursor = 0;
  std::uint8_t how = 0;
  const int column = kLeft + 1 + static_cast<int>(label.size());
  // editField can return for other reasons than Enter and Esc; the loop then goes on with the same
  // text and cursor place.
  while (how != fieldEnter && how != fieldEscape)
    how = editField(toolColours::field(), column, row, typed, 40, kRight - column, cursor);
  showCursor(false);
  writeAt(fitted("", kRight - kLeft - 1), row, kLeft + 1, toolColours::text());
  if (how == fieldEscape || typed.empty()) return false;
  std::string zone;
  if (!findTimeZone(typed.view(), zone)) {
    messageBox("No such city or zone", typed.view());
    return false;
  }
  // With no gaps, the count is also the index of the first free place; the check for a full list
  // above keeps it in range.
  worldTimeZones[cityCount()] = zone;
  return true;
}

}  // namespace

std::int16_t entryWorldTime(OverlayArgs&) {
  ToolScreen saved;
  takeToolScreen(saved);
  // Needed before the first cityCount, which would miss cities behind a gap. Closing gaps here
  // doesn't by itself count as a change to save.
  closeUp();
  drawWindow();
  bool changed = false;
  int selected = 0;
  for (;;) {
    const int count = cityCount();
    // After the last city in the list is removed, the bar moves up to the new last one. The inner
    // max keeps the upper bound from falling to -1 on an empty list.
    selected = std::clamp(selected, 0, std::max(count - 1, 0));
    drawTimes(count ? selected : -1);
    // Up to date at every change of the clock's second.
    const platform::DosTime shown = platform::dosTime();
    // At 37 hundredths this waits 1000 - 370 = 630 ms. When the time runs out without a key, the
    // loop starts over and redraws.
    const int untilNextSecond = 1000 - shown.hundredths * 10;
    if (!waitForToolKey(std::max(untilNextSecond, 10))) continue;
    const int key = readToolKey();
    if (key == kEscKey) break;
    if (key == extendedKey(platform::scan::up)) selected = std::max(selected - 1, 0);
    else if (key == extendedKey(platform::scan::down)) selected = std::min(selected + 1, std::max(count - 1, 0));
    else if (key == extendedKey(platform::scan::ins) || key == 'a' || key == 'A') {
      if (addCity()) changed = true, selected = cityCount() - 1;
    } else if ((key == extendedKey(platform::scan::del) || key == 'd' || key == 'D') && count > 0) {
      worldTimeZones[selected].clear();
      closeUp();
      changed = true;
    } else {
      offerToScreenTools(key);
    }
  }
  // The screen goes back before saving, so that a message about a failed write stands over the
  // user's own page.
  giveToolScreenBack(saved);
  if (changed && !saveConfiguration()) messageBox("Problem writing file", kConfigFile);
  return changed ? 1 : 0;
}
