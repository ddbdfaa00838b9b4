// Entry 32: the upload file picker. It lists the folder it is given (the
// upload folder) with its subfolders, lets the user walk into them and out
// again, and returns the file picked; uploadFileDir gets the folder it lies
// in. Esc returns "|ESC|", and the transfer then asks for the path instead.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "ground/session.h"
#include "overlay/entries.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "ui/frames.h"
#include "ui/screen.h"
#include "xfer/transfer.h"

namespace {

constexpr int kLeft = 8, kTop = 3, kRight = 73, kBottom = 22;
constexpr int kVisible = kBottom - kTop - 1;
constexpr int kInside = kRight - kLeft - 1;
// A folder with more entries shows the first ones; the rest can be typed.
constexpr std::size_t kMaxEntries = 4000;
// uploadFileDir is a PString<255>: a folder deeper than this is not entered.
constexpr std::size_t kMaxFolder = 250;

struct Entry {
  std::string name;
  bool folder = false;
  std::uint32_t size = 0;
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool lessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return lower(x) < lower(y); });
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The folder's DOS name with a file's name after it.
std::string joined(const std::string& folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && !isSeparator(out.back()) && out.back() != ':') out.push_back('\\');
  out.append(name);
  return out;
}

// One folder up, by the name: "UPLOAD\SUB" gives "UPLOAD", "UPLOAD" the
// current folder (""), which gives "..".
std::string parentOf(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && isSeparator(f.back())) f.pop_back();
  if (f.empty() || f == ".") return "..";
  if (f == "/" || (f.size() == 3 && f[1] == ':')) return folder;  // a root has no parent
  const std::size_t cut = f.find_last_of("\\/");
  const std::string last = cut == std::string::npos ? f : f.substr(cut + 1);
  if (last == "..") return joined(f, "..");
  if (cut == std::string::npos) return "";
  return cut == 0 ? "/" : f.substr(0, cut);
}

// Folders first ("..", then by name), then the files by name.
std::vector<Entry> listFolder(const std::string& folder) {
  std::vector<Entry> entries;
  entries.push_back({"..", true, 0});
  std::vector<Entry> folders, files;
  for (const platform::DosSearchEntry& e :
       platform::dosFindFiles(joined(folder, "*.*"), platform::dosAttr::directory)) {
    if (folders.size() + files.size() >= kMaxEntries) break;
    if (e.attributes & platform::dosAttr::directory) folders.push_back({e.name, true, 0});
    else files.push_back({e.name, false, e.size});
  }
  const auto byName = [](const Entry& a, const Entry& b) { return lessIgnoringCase(a.name, b.name); };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  entries.insert(entries.end(), folders.begin(), folders.end());
  entries.insert(entries.end(), files.begin(), files.end());
  return entries;
}

bool folderExists(const std::string& folder) {
  struct stat st {};
  return stat(platform::resolveDosName(folder.empty() ? "." : folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The host's name for the folder, for the frame: its end when it is long.
std::string shownFolder(const std::string& folder) {
  const std::string path = platform::resolveDosName(folder.empty() ? "." : folder);
  char real[PATH_MAX];
  std::string shown = realpath(path.c_str(), real) ? std::string(real) : path;
  const std::size_t room = kInside - 4;
  if (shown.size() > room) shown = std::string("...").append(shown, shown.size() - (room - 3));
  return shown;
}

std::string rowText(const Entry& e) {
  std::string text(1, ' ');
  const std::size_t nameRoom = kInside - 14;
  std::string name = e.name.size() > nameRoom ? e.name.substr(0, nameRoom - 1) + "~" : e.name;
  if (e.folder) name.push_back('\\');
  text.append(name);
  text.resize(nameRoom + 1, ' ');
  std::string right = e.folder ? std::string("<folder>") : std::to_string(e.size);
  if (right.size() < 12) right.insert(0, 12 - right.size(), ' ');
  text.append(right);
  text.resize(kInside, ' ');
  return text;
}

struct Colours {
  std::uint8_t frame, item, bar, title;
};

Colours pickerColours() {
  const std::uint8_t* c = setupRecord.protocolMenuColours;
  return {makeAttr(c[0], c[1]), makeAttr(c[2], c[1]), makeBarAttr(c[4], c[5]), makeAttr(c[3], c[1])};
}

void drawList(const std::string& folder, const std::vector<Entry>& entries, int current, int first,
              const Colours& colours) {
  drawFrame(colours.frame, kLeft, kTop, kRight, kBottom, frameSingle);
  std::string title(1, ' ');
  title.append(shownFolder(folder)).push_back(' ');
  writeAt(title, kTop, kLeft + 2, colours.title);
  writeAt(" Enter picks or opens  Backspace: up  Esc: type the name ", kBottom, kLeft + 4, colours.frame);
  for (int i = 0; i < kVisible; ++i) {
    const int n = first + i;
    if (n >= static_cast<int>(entries.size())) break;
    writeAt(rowText(entries[static_cast<std::size_t>(n)]), kTop + 1 + i, kLeft + 1,
            n == current ? colours.bar : colours.item);
  }
}

// The next entry after `from` whose name starts with the letter, round.
int findLetter(const std::vector<Entry>& entries, int from, char letter) {
  const int count = static_cast<int>(entries.size());
  for (int step = 1; step <= count; ++step) {
    const int n = (from + step) % count;
    const std::string& name = entries[static_cast<std::size_t>(n)].name;
    if (!name.empty() && lower(name[0]) == lower(letter)) return n;
  }
  return from;
}

}  // namespace

std::int16_t entryUploadPicker(OverlayArgs& args) {
  static ScreenImage saved;
  saveOrRestoreScreen(saved, true);
  const bool cursorWasHidden = platform::cursorHidden();
  showCursor(false);
  const Colours colours = pickerColours();

  std::string folder = args.text.str();
  args.result = kCancelledName;
  if (!folderExists(folder)) {
    // Not there: the walk starts where the program's files are.
    messageBox("No upload folder " + folder.substr(0, 18), "Showing the home folder");
    folder.clear();
  }
  std::vector<Entry> entries = listFolder(folder);
  int current = entries.size() > 1 ? 1 : 0, first = 0;
  for (bool done = false; !done;) {
    current = std::clamp(current, 0, static_cast<int>(entries.size()) - 1);
    if (current < first) first = current;
    if (current >= first + kVisible) first = current - kVisible + 1;
    drawList(folder, entries, current, first, colours);
    const std::uint8_t key = readKeyWithClock();
    std::string opened;
    bool open = false;
    if (key == 27) break;
    if (key == 13) {
      const Entry& e = entries[static_cast<std::size_t>(current)];
      if (!e.folder) {
        const std::string dir = joined(folder, "");
        uploadFileDir = std::string_view(dir);
        args.result = e.name;
        done = true;
        continue;
      }
      opened = e.name == ".." ? parentOf(folder) : joined(folder, e.name);
      open = true;
    } else if (key == 8) {
      opened = parentOf(folder);
      open = true;
    } else if (key > ' ' && key < 127) {
      current = findLetter(entries, current, static_cast<char>(key));
    } else if (key == 0) {
      const std::uint8_t scan = readKeyWithClock();
      if (scan == platform::scan::up) --current;
      else if (scan == platform::scan::down) ++current;
      else if (scan == platform::scan::pgUp) current -= kVisible;
      else if (scan == platform::scan::pgDn) current += kVisible;
      else if (scan == platform::scan::home) current = 0;
      else if (scan == platform::scan::end) current = static_cast<int>(entries.size()) - 1;
    }
    if (!open) continue;
    if (opened.size() > kMaxFolder) {
      messageBox("That folder lies too deep", "Type its path instead (Esc)");
      continue;
    }
    const std::string from = folder;
    folder = opened;
    entries = listFolder(folder);
    current = entries.size() > 1 ? 1 : 0;
    first = 0;
    // Coming up out of a folder puts the bar on it.
    if (opened.size() < from.size()) {
      for (std::size_t n = 0; n < entries.size(); ++n) {
        if (entries[n].folder && joined(folder, entries[n].name) == from) current = static_cast<int>(n);
      }
    }
  }
  saveOrRestoreScreen(saved, false);
  showCursor(!cursorWasHidden);
  return args.result == kCancelledName ? 0 : 1;
}
