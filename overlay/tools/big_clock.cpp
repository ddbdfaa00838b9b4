// Entry 15: the big clock. The time of day in digits seven rows high, each
// built of full blocks, with the date under it, on a screen of its own; it
// changes with every second of the clock, and any key goes back.
#include <cstdio>
#include <string>

#include "overlay/entries.h"
#include "overlay/tools/tool_screen.h"
#include "platform/dos/clock.h"
#include "ui/frames.h"

namespace {

constexpr int kGlyphRows = 7;
constexpr int kTopRow = 8;
constexpr char kBlock = '\xDB';

// A 5 x 7 font; each '#' is drawn two cells wide.
constexpr const char* kDigits[10][kGlyphRows] = {
    {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "},
    {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "},
    {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"},
    {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "},
    {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "},
    {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "},
    {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "},
    {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "},
    {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "},
    {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "},
};
constexpr const char* kColon[kGlyphRows] = {" ", " ", "#", " ", "#", " ", " "};

// The rows of the picture of "HH:MM:SS": digits one cell apart, two cells
// on each side of a colon.
std::string pictureRow(const char* time, int row) {
  std::string out;
  for (const char* c = time; *c; ++c) {
    const char* glyph = *c == ':' ? kColon[row] : kDigits[*c - '0'][row];
    if (*c == ':') out.append(2, ' ');
    else if (c != time && c[-1] != ':') out.push_back(' ');
    for (const char* p = glyph; *p; ++p) out.append(2, *p == '#' ? kBlock : ' ');
    if (*c == ':') out.append(2, ' ');
  }
  return out;
}

void drawTime(const platform::DosTime& t, const platform::DosDate& d) {
  char time[12];
  std::snprintf(time, sizeof time, "%02u:%02u:%02u", t.hour % 24u, t.minute % 60u, t.second % 60u);
  const std::uint8_t digits = makeAttr(11, 0);
  for (int row = 0; row < kGlyphRows; ++row) {
    const std::string line = pictureRow(time, row);
    writeAt(fitted(std::string((80 - line.size()) / 2, ' ') + line, 80), kTopRow + row, 1, digits);
  }
  static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  char date[48];
  std::snprintf(date, sizeof date, "%s, %u %s %u", kDays[d.dayOfWeek % 7], d.day, kMonths[(d.month + 11) % 12],
                d.year);
  writeAt(fitted("", 80), kTopRow + kGlyphRows + 2, 1, makeAttr(7, 0));
  writeCentredIn(date, kTopRow + kGlyphRows + 2, 1, 80, makeAttr(14, 0));
}

}  // namespace

std::int16_t entryBigClock(OverlayArgs&) {
  ToolScreen saved;
  takeToolScreen(saved);
  drawFrame(makeAttr(7, 0), 1, 1, 80, 25, frameBlank);
  writeCentredIn("Any key goes back", 25, 1, 80, makeAttr(8, 0));
  for (;;) {
    const platform::DosTime t = platform::dosTime();
    drawTime(t, platform::dosDate());
    const int untilNextSecond = 1000 - t.hundredths * 10;
    if (waitForToolKey(untilNextSecond > 0 ? untilNextSecond : 10)) break;
  }
  readToolKey();
  giveToolScreenBack(saved);
  return 0;
}
