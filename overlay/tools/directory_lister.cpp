// Entry 38: the directory lister. The user names a folder inside the home
// directory ("\" is the home directory itself) and its entries are listed
// with their sizes and the date and time of their last change, a page at a
// time; Enter on a folder lists that one ("..", at the top, the one above),
// but never one outside the home directory.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "overlay/entries.h"
#include "overlay/tools/ask_name.h"
#include "overlay/tools/file_listing.h"
#include "overlay/tools/home_paths.h"
#include "overlay/tools/tool_screen.h"
#include "platform/dos/keyboard.h"
#include "ui/frames.h"

namespace fs = std::filesystem;

namespace {

namespace scan = platform::scan;

constexpr int kFirstRow = 4, kLastRow = 22;
// Rows 4 to 22 give 22 - 4 + 1 = 19 entries to a page; paging, scrolling and the page count all
// work from this number.
constexpr int kPageRows = kLastRow - kFirstRow + 1;
constexpr int kInside = 76;

struct Listing {
  fs::path folder;
  std::vector<FileListEntry> entries;  // ".." first below the home directory
  std::uintmax_t files = 0, bytes = 0;
};

// The folder is read into a local list first, so a failed read returns with l untouched and the
// screen goes on showing the old folder.
bool load(const fs::path& home, const fs::path& folder, Listing& l) {
  std::vector<FileListEntry> entries;
  if (!listFolder(folder, entries)) return false;
  l.folder = folder;
  l.entries.clear();
  l.files = l.bytes = 0;
  // Both paths have been resolved to their real form, so a plain comparison finds home, the one
  // folder that gets no ".." row.
  if (folder != home) l.entries.push_back({"..", true, 0, ""});
  for (FileListEntry& e : entries) {
    if (!e.folder) ++l.files, l.bytes += e.size;
    l.entries.push_back(std::move(e));
  }
  return true;
}

std::string entryLine(const FileListEntry& e) {
  char line[160];
  // A name is cut at 42 bytes so that a long one cannot push the size out of its column. The
  // temporary string from groupedNumber() lives until snprintf has returned, so its c_str() may be
  // passed here.
  std::snprintf(line, sizeof line, " %-42.42s %16s  %s", e.name.c_str(),
                e.folder ? "<DIR>" : groupedNumber(e.size).c_str(), e.when.c_str());
  return line;
}

void draw(const fs::path& home, const Listing& l, int top, int selected) {
  drawToolWindow(1, 1, 80, 25, concat({"Directory of ", homeRelativeName(home, l.folder)}),
                 "Enter opens a folder, PgUp/PgDn page, Esc leaves");
  char header[120];
  std::snprintf(header, sizeof header, " %-42s %16s  %s", "Name", "Size", "Changed");
  writeAt(fitted(header, kInside), 2, 3, toolColours::title());
  writeAt(std::string(kInside, '\xC4'), 3, 3, toolColours::frame());
  for (int r = 0; r < kPageRows; ++r) {
    const int i = top + r;
    const bool shown = i < static_cast<int>(l.entries.size());
    const std::string text = shown ? entryLine(l.entries[static_cast<std::size_t>(i)]) : std::string();
    writeAt(fitted(text, kInside), kFirstRow + r, 3, i == selected ? toolColours::bar() : toolColours::text());
  }
  // Rounded up: 19 entries make (19 + 18) / 19 = 1 page, 20 make 2, and an empty folder is still
  // page 1 of 1.
  const int pages = std::max(1, (static_cast<int>(l.entries.size()) + kPageRows - 1) / kPageRows);
  char footer[120];
  std::snprintf(footer, sizeof footer, " %ju file(s), %s bytes   page %d of %d", l.files, groupedNumber(l.bytes).c_str(),
                top / kPageRows + 1, pages);
  writeAt(fitted(footer, kInside), 24, 3, toolColours::text());
}

}  // namespace

std::int16_t entryDirectoryLister(OverlayArgs&) {
  const fs::path home = toolHome();
  if (home.empty()) {
    messageBox("Directory lister", "The home directory cannot be found");
    return 0;
  }
  ToolScreen saved;
  takeToolScreen(saved);
  std::string typed = "\\";
  Listing l;
  for (;;) {
    if (!askName("Directory lister", "Folder:", typed)) {
      giveToolScreenBack(saved);
      return 0;
    }
    fs::path folder;
    if (!resolveInsideHome(home, home, typed, folder)) messageBox("Not inside the home directory", typed);
    else if (!load(home, folder, l)) messageBox("No such folder", typed);
    else break;
  }
  int top = 0, selected = 0;
  for (;;) {
    const int count = static_cast<int>(l.entries.size());
    // The keys below may move selected past either end, so it is brought back here before it is
    // used as an index. The inner max matters for an empty list: std::clamp needs an upper bound
    // that is not below the lower.
    selected = std::clamp(selected, 0, std::max(count - 1, 0));
    // top moves by whole pages and stays a multiple of 19, which the page number in draw() counts
    // on: a step down from 18 to 19 sets it to 19 / 19 * 19 = 19, page 2.
    if (selected < top) top = selected / kPageRows * kPageRows;
    if (selected >= top + kPageRows) top = selected / kPageRows * kPageRows;
    draw(home, l, top, selected);
    const int key = readToolKey();
    if (key == kEscKey) break;
    if (key == extendedKey(scan::up)) --selected;
    else if (key == extendedKey(scan::down)) ++selected;
    else if (key == extendedKey(scan::pgUp)) selected -= kPageRows, top = std::max(0, top - kPageRows);
    else if (key == extendedKey(scan::pgDn)) {
      // With 45 entries, PgDn from 30 on the page at 19 gives top 38 and selected 49, cut to 44 on
      // the next round; on the last page nothing moves.
      if (top + kPageRows < count) top += kPageRows, selected += kPageRows;
    } else if (key == extendedKey(scan::home)) selected = 0;
    else if (key == extendedKey(scan::end)) selected = count - 1;
    else if (key == kEnterKey && count > 0 && l.entries[static_cast<std::size_t>(selected)].folder) {
      // name refers into l.entries, which a successful load() replaces; after the load it is read
      // only on failure, when the list is unchanged.
      const std::string& name = l.entries[static_cast<std::size_t>(selected)].name;
      const fs::path next = name == ".." ? l.folder.parent_path() : l.folder / name;
      fs::path real;
      // next is an absolute path, so it is resolved from the root and not from l.folder. A linked
      // folder that leads elsewhere inside home is listed under its real path, and its ".." then
      // goes to the real parent.
      if (!resolveInsideHome(home, l.folder, next.string(), real)) messageBox("Not inside the home directory", name);
      else if (!load(home, real, l)) messageBox("Cannot read the folder", name);
      else top = selected = 0;
    } else {
      offerToScreenTools(key);
    }
  }
  giveToolScreenBack(saved);
  return 1;
}
