// Entry 17: mini-DOS, a small command line inside the home directory:
// DIR, CD, TYPE, COPY, DEL, REN, MD, RD, CLS, HELP and EXIT, with the
// messages DOS gave. The home directory is its only drive, "\" its root:
// every name is resolved ("..", absolute paths and symbolic links
// followed) and refused when it leads outside. Up and Down bring back
// earlier commands; long output stops at every screenful.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "overlay/entries.h"
#include "overlay/tools/file_listing.h"
#include "overlay/tools/home_paths.h"
#include "overlay/tools/tool_screen.h"
#include "platform/dos/dos_files.h"
#include "platform/pc/text_page.h"
#include "ui/field_editor.h"
#include "ui/frames.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRows = 25, kColumns = 80;
// With 25 rows this is 23: a full page of new output leaves one older row above it for context and
// the bottom row for the "more" line.
constexpr int kMoreEvery = kRows - 2;
constexpr std::size_t kHistory = 20;
constexpr const char* kOutside = "Access denied: outside the home directory";
constexpr const char* kCopyTemp = "TELVOR.$CP";

// The state of one session, passed by reference to the commands. readCommand fills history and
// starts a new count of rows, run picks the command, and the command answers through say, which
// adds to lines. What is added shows at the next drawScreen, which comes with a "more" stop, a
// question or the next prompt. home stays as entryMiniDos set it; folder moves with cd and is the
// base that typed names are resolved against.
struct MiniDos {
  fs::path home, folder;
  std::vector<std::string> lines;  // the rows above the prompt
  int sinceInput = 0;              // rows written since the last key
  bool stopped = false;            // Esc at a "more" stop: the rest is not shown
  bool leave = false;
  std::vector<std::string> history;
};

// Redraws the whole page from lines. Rows past the end of lines are written as blanks, so nothing
// of an earlier, longer page stays behind.
void drawScreen(const MiniDos& d) {
  for (int r = 0; r < kRows; ++r) {
    const std::size_t i = static_cast<std::size_t>(r);
    writeAt(fitted(i < d.lines.size() ? std::string_view(d.lines[i]) : std::string_view(), kColumns), r + 1, 1,
            makeAttr(7, 0));
  }
}

// The oldest rows go first. lines holds at most 24 rows afterwards, so the prompt and the "more"
// line, both put at row lines.size() + 1, land on row 25 at the latest.
void pushRow(MiniDos& d, std::string row) {
  d.lines.push_back(std::move(row));
  // One row stays free for the prompt.
  while (static_cast<int>(d.lines.size()) > kRows - 1) d.lines.erase(d.lines.begin());
}

// A key at the bottom row; false when it was Esc.
bool more(MiniDos& d) {
  drawScreen(d);
  const int row = static_cast<int>(d.lines.size()) + 1;
  writeAt("-- More: a key goes on, Esc stops --", row, 1, makeAttr(15, 0));
  const int key = readToolKey();
  // The "more" line is not part of lines, so it is wiped from the screen by hand.
  writeAt(fitted("", kColumns), row, 1, makeAttr(7, 0));
  d.sinceInput = 0;
  return key != kEscKey;
}

// Adds text in pieces of 80 characters: 200 characters become rows of 80, 80 and 40. The loop
// tests at its end, so that an empty text still gives one blank row. Once Esc has been pressed at
// a stop, whatever else the command says is dropped until readCommand clears stopped.
void say(MiniDos& d, std::string_view text) {
  if (d.stopped) return;
  do {
    // The stop comes before the row that would be too many, not after a full page, so output of
    // exactly 23 rows ends without one.
    if (d.sinceInput >= kMoreEvery && !more(d)) {
      d.stopped = true;
      return;
    }
    pushRow(d, std::string(text.substr(0, kColumns)));
    ++d.sinceInput;
    text.remove_prefix(std::min<std::size_t>(text.size(), kColumns));
  } while (!text.empty());
}

// Waits for Y, N or Esc and passes over other keys; Esc counts as N. The answer is added to the
// question's row, so it stays readable when the page scrolls on.
bool askYes(MiniDos& d, std::string_view question) {
  say(d, question);
  drawScreen(d);
  const int row = static_cast<int>(d.lines.size());
  // setCursorPosition is given places counted from 0, while writeAt counts from 1. The question's
  // length is therefore the column just behind its last character.
  platform::setCursorPosition(row - 1, std::min(static_cast<int>(question.size()), kColumns - 1));
  showCursor(true);
  for (;;) {
    const int key = readToolKey();
    // Extended keys become 0 first; cut down to a char, one of them could otherwise pass for a Y
    // or an N.
    const char c = static_cast<char>(std::toupper(key < kExtendedKey ? key : 0));
    if (c == 'Y' || c == 'N' || key == kEscKey) {
      d.lines.back().append(c == 'Y' ? "Y" : "N");
      d.sinceInput = 0;
      return c == 'Y';
    }
  }
}

std::string prompt(const MiniDos& d) {
  // A name of 41 characters or more becomes "..." and its last 37, so the prompt with its ">"
  // takes at most 41 columns and readCommand has at least 39 left for typing.
  std::string text = homeRelativeName(d.home, d.folder);
  // A deep folder leaves room for typing.
  if (text.size() > 40) text = concat({"...", std::string_view(text).substr(text.size() - 37)});
  return text.append(1, '>');
}

// The words of a command line; double quotes keep a name with blanks.
std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  // any marks that a word has begun, even an empty one: a pair of quotes with nothing between them
  // still counts as a word. Quotes may also open inside a word, and one left open runs to the end
  // of the line.
  bool quoted = false, any = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) words.push_back(word), word.clear(), any = false;
    } else {
      word.push_back(c);
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

bool hasWildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// "SUB\*.TXT": the folder part and the mask.
void splitMask(const std::string& typed, std::string& folderPart, std::string& mask) {
  const std::size_t cut = typed.find_last_of("\\/:");
  // The separator stays with the folder part. "\*.TXT" thus gives "\", the root, and not an empty
  // name, which would lose the difference from a plain "*.TXT".
  folderPart = cut == std::string::npos ? std::string() : typed.substr(0, cut + 1);
  mask = cut == std::string::npos ? typed : typed.substr(cut + 1);
}

// Follows links, so a link to a folder counts as one. An error, such as a name that is not there,
// gives false rather than an exception.
bool isFolder(const fs::path& p) {
  std::error_code error;
  return fs::is_directory(p, error);
}
bool isFile(const fs::path& p) {
  std::error_code error;
  return fs::is_regular_file(p, error);
}
// Looks at the name itself without following a link, so a link that points to nothing still counts
// as taken. copy, ren and md rely on this before they put something under a name.
bool entryExists(const fs::path& p) {
  std::error_code error;
  return fs::exists(fs::symlink_status(p, error));
}

// The files (not folders) of folder whose names the mask matches.
std::vector<fs::path> matchingFiles(const fs::path& folder, const std::string& mask, bool entriesOnly) {
  std::vector<FileListEntry> entries;
  std::vector<fs::path> out;
  if (!listFolder(folder, entries)) return out;
  for (const FileListEntry& e : entries) {
    if (e.folder || !platform::dosMaskMatches(mask, e.name)) continue;
    const fs::path p = folder / e.name;
    if (entriesOnly || isFile(p)) out.push_back(p);
  }
  return out;
}

void listEntries(MiniDos& d, const fs::path& folder, const std::string& mask) {
  std::vector<FileListEntry> entries;
  if (!listFolder(folder, entries)) {
    say(d, "Path not found");
    return;
  }
  say(d, "");
  say(d, concat({" Directory of ", homeRelativeName(d.home, folder)}));
  say(d, "");
  // Totals cover the entries the mask lets through, not the whole folder. When both counts stay 0,
  // the heading is followed by "File not found" and no totals.
  std::uintmax_t files = 0, folders = 0, bytes = 0;
  for (const FileListEntry& e : entries) {
    if (!platform::dosMaskMatches(mask, e.name)) continue;
    char line[160];
    if (e.folder) {
      std::snprintf(line, sizeof line, "%-30s %14s  %s", e.name.c_str(), "<DIR>", e.when.c_str());
      ++folders;
    } else {
      // snprintf cuts a very long name to the size of line; what is still wider than the screen is
      // wrapped by say.
      std::snprintf(line, sizeof line, "%-30s %14s  %s", e.name.c_str(), groupedNumber(e.size).c_str(),
                    e.when.c_str());
      ++files, bytes += e.size;
    }
    say(d, line);
  }
  if (files + folders == 0) {
    say(d, "File not found");
    return;
  }
  char line[120];
  std::snprintf(line, sizeof line, "%10ju file(s) %16s bytes", files, groupedNumber(bytes).c_str());
  say(d, line);
  const std::int32_t free = platform::diskFree();
  // A negative diskFree means the space is not known and shows as "?". The test must come before
  // the cast, which would turn -1 into an enormous number.
  std::snprintf(line, sizeof line, "%10ju dir(s)  %16s bytes free", folders,
                free < 0 ? "?" : groupedNumber(static_cast<std::uintmax_t>(free)).c_str());
  say(d, line);
}

// A name without wildcards is first tried as a folder, listed whole, and then as a single entry,
// listed by using its own name as the mask on its parent. "SUB\*.TXT" is split, so SUB is resolved
// and "*.TXT" does the choosing.
void dir(MiniDos& d, const std::vector<std::string>& args) {
  const std::string typed = args.empty() ? std::string() : args[0];
  std::string folderPart = typed, mask = "*.*";
  if (hasWildcards(typed)) splitMask(typed, folderPart, mask);
  fs::path target;
  if (!resolveInsideHome(d.home, d.folder, folderPart, target)) return say(d, kOutside);
  if (isFolder(target)) return listEntries(d, target, mask);
  if (entryExists(target)) return listEntries(d, target.parent_path(), target.filename().string());
  say(d, "File not found");
}

void cd(MiniDos& d, const std::vector<std::string>& args) {
  if (args.empty()) return say(d, homeRelativeName(d.home, d.folder));
  fs::path target;
  if (!resolveInsideHome(d.home, d.folder, args[0], target)) return say(d, kOutside);
  if (!isFolder(target)) return say(d, "Invalid directory");
  // The resolved path is kept, not the typed one, so folder stays absolute and inside home. It
  // changes only after both checks; a failed CD leaves the user where they were.
  d.folder = target;
}

// Builds each line across buffer borders and hands it to say at the line feed. Carriage returns
// are dropped.
void type(MiniDos& d, const std::vector<std::string>& args) {
  if (args.empty()) return say(d, "Required parameter missing");
  fs::path target;
  if (!resolveInsideHome(d.home, d.folder, args[0], target)) return say(d, kOutside);
  if (isFolder(target)) return say(d, "Access denied");
  platform::DosFile file;
  const std::uint16_t error = file.open(target.string(), platform::DosOpenMode::read);
  if (error == platform::dosError::fileNotFound || error == platform::dosError::pathNotFound)
    return say(d, concat({"File not found - ", args[0]}));
  if (error) return say(d, "Access denied");
  std::string line;
  char buffer[4096];
  for (;;) {
    std::size_t got = 0;
    // A read error ends the text just as the end of the file does, and what came before it stays
    // shown.
    if (file.read(buffer, sizeof buffer, &got) || got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      const char c = buffer[i];
      // Ctrl-Z ends a text, as it did for DOS.
      if (c == '\x1A') got = 0;
      else if (c == '\n') say(d, line), line.clear();
      else if (c == '\t') line.append(8 - line.size() % 8, ' ');
      else if (c != '\r') line.push_back(c);
    }
    // After Esc at a "more" stop the rest of a long file need not be read.
    if (d.stopped || got == 0) break;
  }
  // A last line without a line feed is still waiting here.
  if (!line.empty()) say(d, line);
}

// Copies through a temporary file beside the target, so that a copy that
// fails leaves the target as it was.
bool copyFile(const fs::path& from, const fs::path& to) {
  platform::DosFile in, out;
  if (in.open(from.string(), platform::DosOpenMode::read)) return false;
  // The same folder as the target keeps both names on one file system, as a rename needs. The name
  // is fixed, so two copies into one folder must not run at the same time.
  const std::string temp = (to.parent_path() / kCopyTemp).string();
  if (out.create(temp)) return false;
  bool ok = true;
  char buffer[16384];
  for (;;) {
    std::size_t got = 0;
    if (in.read(buffer, sizeof buffer, &got)) ok = false;
    if (!ok || got == 0) break;
    if (out.write(buffer, got)) ok = false;
  }
  // The data is committed and the file closed before the rename, so the target's name does not
  // pass to a file that is not fully written. close stands first in its expression because it has
  // to run even when an earlier step failed.
  ok = ok && out.commit() == 0;
  ok = out.close() == 0 && ok;
  std::error_code error;
  if (ok) fs::rename(temp, to, error);
  if (!ok || error) {
    fs::remove(temp, error);
    return false;
  }
  return true;
}

// Gathers the sources first, then copies them one by one. A source that is refused or fails is
// reported and the others go on; the count at the end holds the finished copies only. A folder as
// source means the files directly in it, not its subfolders.
void copy(MiniDos& d, const std::vector<std::string>& args) {
  if (args.empty()) return say(d, "Required parameter missing");
  std::vector<fs::path> sources;
  std::string folderPart, mask;
  if (hasWildcards(args[0])) {
    splitMask(args[0], folderPart, mask);
    fs::path from;
    if (!resolveInsideHome(d.home, d.folder, folderPart, from)) return say(d, kOutside);
    sources = matchingFiles(from, mask, false);
  } else {
    fs::path from;
    if (!resolveInsideHome(d.home, d.folder, args[0], from)) return say(d, kOutside);
    if (isFolder(from)) sources = matchingFiles(from, "*.*", false);
    else if (isFile(from)) sources.push_back(from);
  }
  if (sources.empty()) return say(d, concat({"File not found - ", args[0]}));
  fs::path to;
  if (!resolveInsideHome(d.home, d.folder, args.size() > 1 ? args[1] : std::string(), to)) return say(d, kOutside);
  const bool intoFolder = isFolder(to);
  // COPY *.TXT ALL.TXT passes with one match and is refused with two, unless ALL.TXT is a folder.
  if (!intoFolder && sources.size() > 1) return say(d, "Cannot copy several files into one file");
  int copied = 0;
  for (const fs::path& source : sources) {
    fs::path target = intoFolder ? to / source.filename() : to;
    fs::path real;
    // The target checked again: a link of that name may lead elsewhere.
    if (!resolveInsideHome(d.home, d.folder, target.string(), real)) {
      say(d, kOutside);
      continue;
    }
    // Must come before the overwrite question, since a file copied onto itself exists and would be
    // asked about.
    if (real == source) {
      say(d, "File cannot be copied onto itself");
      continue;
    }
    if (entryExists(real) && !askYes(d, concat({"Overwrite ", homeRelativeName(d.home, real), " (Y/N)? "}))) continue;
    if (isFolder(real)) {
      say(d, concat({"Access denied - ", homeRelativeName(d.home, real)}));
      continue;
    }
    if (!copyFile(source, real)) {
      say(d, concat({"Cannot copy ", source.filename().string()}));
      continue;
    }
    say(d, homeRelativeName(d.home, source));
    ++copied;
  }
  say(d, concat({"        ", std::to_string(copied), " file(s) copied"}));
}

// A mask collects its matches and a plain name gives one victim; both end in the same loop, where
// a failure is reported and the rest still go. fs::remove takes away a link itself, not what it
// points to.
void del(MiniDos& d, const std::vector<std::string>& args) {
  if (args.empty()) return say(d, "Required parameter missing");
  std::vector<fs::path> victims;
  if (hasWildcards(args[0])) {
    std::string folderPart, mask;
    splitMask(args[0], folderPart, mask);
    fs::path folder;
    if (!resolveInsideHome(d.home, d.folder, folderPart, folder)) return say(d, kOutside);
    victims = matchingFiles(folder, mask, true);
    // Asked only when something matched and the mask is for all files, so "SUB\*.*" asks while
    // "*.TXT" deletes at once.
    if (!victims.empty() && (mask == "*.*" || mask == "*") &&
        !askYes(d, "All files in directory will be deleted! Are you sure (Y/N)? "))
      return;
  } else {
    fs::path victim;
    if (!resolveEntryInsideHome(d.home, d.folder, args[0], victim)) return say(d, kOutside);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(victim, error);
    // fs::remove would also delete an empty folder, so folders are turned away here and left to
    // rd.
    if (fs::is_directory(status)) return say(d, "Access denied - use RD for a directory");
    if (fs::exists(status)) victims.push_back(victim);
  }
  if (victims.empty()) return say(d, "File not found");
  for (const fs::path& victim : victims) {
    std::error_code error;
    // fs::remove returns false without an error when the name is already gone, so both results are
    // tested.
    if (!fs::remove(victim, error) || error) say(d, concat({"Access denied - ", homeRelativeName(d.home, victim)}));
  }
}

void ren(MiniDos& d, const std::vector<std::string>& args) {
  if (args.size() < 2) return say(d, "Required parameter missing");
  const std::string& newName = args[1];
  if (newName.find_first_of("\\/:*?") != std::string::npos || newName == "." || newName == "..")
    return say(d, "Invalid file name: the new name is a name alone, in the same folder");
  fs::path from;
  if (!resolveEntryInsideHome(d.home, d.folder, args[0], from)) return say(d, kOutside);
  // The new name is joined to the old one's parent, which keeps the entry in its folder; that is
  // why separators were refused above.
  const fs::path to = from.parent_path() / newName;
  // A rename can silently replace an existing file, so a taken name has to be caught beforehand.
  if (!entryExists(from) || entryExists(to)) return say(d, "Duplicate file name or file not found");
  std::error_code error;
  fs::rename(from, to, error);
  if (error) say(d, "Access denied");
}

void md(MiniDos& d, const std::vector<std::string>& args) {
  if (args.empty()) return say(d, "Required parameter missing");
  fs::path made;
  if (!resolveEntryInsideHome(d.home, d.folder, args[0], made)) return say(d, kOutside);
  std::error_code error;
  // create_directory makes one level: MD A\B needs A to exist. For a folder that is already there
  // it returns false without an error.
  if (entryExists(made) || !fs::create_directory(made, error) || error) say(d, "Unable to create directory");
}

void rd(MiniDos& d, const std::vector<std::string>& args) {
  if (args.empty()) return say(d, "Required parameter missing");
  fs::path gone;
  if (!resolveEntryInsideHome(d.home, d.folder, args[0], gone)) return say(d, kOutside);
  std::error_code error;
  // The link itself is looked at, so a link to a folder is refused here; del can remove it.
  if (!fs::is_directory(fs::symlink_status(gone, error))) return say(d, "Invalid path, not directory");
  // folder is just a stored path and would not stop the removal; without this test the prompt
  // could stand in a folder that no longer exists.
  if (liesInside(gone, d.folder)) return say(d, "Attempt to remove current directory");
  if (!fs::remove(gone, error) || error) say(d, "Invalid path, not directory, or directory not empty");
}

void help(MiniDos& d) {
  const char* const lines[] = {
      "DIR [name]        the files of a folder (* and ? match names)",
      "CD [folder]       change the folder (CD \\ goes to the home directory)",
      "TYPE file         show a text file",
      "COPY from [to]    copy files (* and ? match names)",
      "DEL name          delete files (* and ? match names)",
      "REN name new      rename a file or folder",
      "MD folder         make a folder",
      "RD folder         remove an empty folder",
      "CLS               clear the screen",
      "EXIT              back to Telvor",
      "Only the home directory can be reached; \\ is its top folder.",
  };
  // Eleven rows after a fresh command stay below kMoreEvery, so the list shows without a stop.
  for (const char* line : lines) say(d, line);
}

// The command word: the letters at the start, so that "CD.." and "CD\"
// work as they did.
void run(MiniDos& d, std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && line[at] == ' ') ++at;
  std::size_t end = at;
  while (end < line.size() && std::isalpha(static_cast<unsigned char>(line[end]))) ++end;
  // The word ends at the first character that is not a letter and the rest goes to splitWords:
  // "DIR*.TXT" runs DIR with "*.TXT", and "DIR2" runs DIR with "2".
  std::string word(line.substr(at, end - at));
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (word.empty() && end < line.size() && line[end] == '?') word.assign(1, '?'), ++end;
  const std::vector<std::string> args = splitWords(line.substr(end));
  // A blank line, or one that starts with something other than a letter or "?", does nothing and
  // gives no message.
  if (word.empty()) return;
  if (word == "DIR") dir(d, args);
  else if (word == "CD" || word == "CHDIR") cd(d, args);
  else if (word == "TYPE") type(d, args);
  else if (word == "COPY") copy(d, args);
  else if (word == "DEL" || word == "ERASE") del(d, args);
  else if (word == "REN" || word == "RENAME") ren(d, args);
  else if (word == "MD" || word == "MKDIR") md(d, args);
  else if (word == "RD" || word == "RMDIR") rd(d, args);
  else if (word == "CLS") d.lines.clear();
  else if (word == "EXIT") d.leave = true;
  else if (word == "HELP" || word == "?") help(d);
  else say(d, "Bad command or file name");
}

// The next command, typed at the prompt; Up and Down go through the earlier
// ones, Esc empties the line.
std::string readCommand(MiniDos& d) {
  drawScreen(d);
  const std::string p = prompt(d);
  const int row = static_cast<int>(d.lines.size()) + 1;
  writeAt(p, row, 1, makeAttr(7, 0));
  const int column = static_cast<int>(p.size()) + 1;
  // back is the place in history; history.size() stands for the new line. With three commands Up
  // goes from 3 to 2 and shows the last one, and Down goes back to 3 and empties the field.
  std::size_t back = d.history.size();
  PString<200> text;
  int cursor = 0;
  for (;;) {
    const std::uint8_t how = editField(makeAttr(7, 0), column, row, text, 200, kColumns + 1 - column, cursor);
    if (how == fieldEnter) break;
    if (how == fieldEscape) text.clear();
    else if (how == fieldUp && back > 0) text = d.history[--back];
    else if (how == fieldDown && back < d.history.size()) text = ++back < d.history.size() ? d.history[back] : "";
    else continue;
    // Reached only when the text was replaced, where the old cursor place no longer fits; other
    // keys that end editField keep it.
    cursor = 0;
  }
  // The typed line goes in as one row through pushRow, not say, so it neither wraps nor counts
  // towards the next "more" stop.
  pushRow(d, p + text.str());
  d.sinceInput = 0;
  d.stopped = false;
  // A command equal to the one before it is not stored again, while A, B, A gives three entries.
  // One call adds at most one, so a single erase keeps the limit.
  if (!text.empty() && (d.history.empty() || d.history.back() != text.view())) d.history.push_back(text.str());
  if (d.history.size() > kHistory) d.history.erase(d.history.begin());
  return text.str();
}

}  // namespace

std::int16_t entryMiniDos(OverlayArgs&) {
  MiniDos d;
  d.home = toolHome();
  // Checked before the screen is taken, so this early return has nothing to give back.
  if (d.home.empty()) {
    messageBox("Mini-DOS", "The home directory cannot be found");
    return 0;
  }
  d.folder = d.home;
  ToolScreen saved;
  takeToolScreen(saved);
  setFieldOptions(1, 1, 0, 1, 0, 0, 1);
  say(d, "Telvor mini-DOS. The home directory is its drive; HELP lists the commands,");
  say(d, "EXIT goes back to Telvor.");
  say(d, "");
  while (!d.leave) run(d, readCommand(d));
  giveToolScreenBack(saved);
  return 0;
}
