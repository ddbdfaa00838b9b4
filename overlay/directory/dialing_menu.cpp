// Entry 44, the dialing menu: the directory as a list that fills the
// screen, with type-to-find, a search through every text of the entries,
// tags for dialling several in turn, and the keys that add, edit, copy,
// delete, move and import entries. A call that comes up fills the current
// entry and the session flags, so that the connection set-up runs.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ground/dir_entry.h"
#include "ground/dir_import.h"
#include "ground/session.h"
#include "overlay/directory/board_settings.h"
#include "overlay/directory/dialer.h"
#include "overlay/directory/directory_state.h"
#include "overlay/directory/directory_ui.h"
#include "overlay/directory/entry_editor.h"
#include "overlay/entries.h"
#include "overlay/session/pick_list.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/line/line_port.h"
#include "platform/pc/text_page.h"
#include "serial/driver.h"
#include "ui/frames.h"
#include "ui/macros.h"
#include "ui/screen.h"

namespace {

// The list takes rows 3 to 22 of a 25-row frame: the headings are in row 2, the help lines in rows
// 23 and 24, the border in rows 1 and 25. A larger kRows would run into the help lines.
constexpr int kFirstRow = 3, kRows = 20, kHelpRow1 = 23, kHelpRow2 = 24;
// Scan codes, not characters: they arrive as the second byte of a key whose first byte is 0.
constexpr std::uint8_t kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F, kF7 = 0x41;
// Letters typed within this long of each other find a name together.
constexpr std::uint64_t kFindPauseMs = 1500;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string padded(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string rightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The name starts with what was typed, letter case and blanks aside.
bool nameStartsWith(std::string_view name, std::string_view typed) {
  // i counts the typed letters matched so far. With "theb" typed, "The Board" matches T, h and e,
  // skips the blank, matches B, and the next character finds i at 4 and ends the loop. Blanks are
  // skipped in the name alone, which is enough because the space bar tags and never gets into the
  // find text.
  std::size_t i = 0;
  for (char c : name) {
    if (i == typed.size()) return true;
    if (c == ' ') continue;
    if (lower(c) != lower(typed[i])) return false;
    ++i;
  }
  return i == typed.size();
}

bool containsText(std::string_view text, std::string_view wanted) {
  // An empty text would match at the very first place, so it is refused here and finds nothing.
  if (wanted.empty() || wanted.size() > text.size()) return false;
  for (std::size_t at = 0; at + wanted.size() <= text.size(); ++at) {
    std::size_t k = 0;
    while (k < wanted.size() && lower(text[at + k]) == lower(wanted[k])) ++k;
    if (k == wanted.size()) return true;
  }
  return false;
}

// Whether any text of the entry holds the words (the password aside).
bool entryHolds(const DirRecord85& entry, std::string_view wanted) {
  // The whole address is searched, also the part that the list cuts off after 20 columns.
  if (containsText(entryAddress(entry), wanted)) return true;
  for (std::size_t i = 0; i < dirTextFieldCount; ++i)
    if (!dirTextFields[i].secret && containsText(fieldText(entry, dirTextFields[i]), wanted)) return true;
  return false;
}

std::string lastCallText(const DirRecord85& entry) {
  DirDate date;
  if (!lastCallOf(entry, date)) return {};
  // Two digits with a leading zero: 7 gives "07". The year comes in already cut, 2024 as 24.
  const auto two = [](int n) {
    std::string t(1, static_cast<char>('0' + n / 10 % 10));
    t.push_back(static_cast<char>('0' + n % 10));
    return t;
  };
  const std::string sep(dateSeparator.view());
  return two(date.month) + sep + two(date.day) + sep + two(date.year % 100);
}

// The state of the open list. The handlers change it and draw nothing themselves; drawRows puts
// current and top back in range, so a handler may leave current past the end. find and notice end
// with the list, while the entries, the tags and the two prompt texts are globals that outlast it.
struct ListScreen {
  int current = 0;
  int top = 0;
  std::string find;
  std::uint64_t lastFindMs = 0;
  PString<255>& search = dialSearchText;
  PString<255>& importName = dialImportName;
  std::string notice;  // shown in the bottom border until the next key

  std::vector<DirRecord85>& entries() { return dialDirectory.entries; }
  int count() { return static_cast<int>(dialDirectory.entries.size()); }

  void draw() {
    drawFrame(dirFrameAttr(), 1, 1, 80, 25, frameDouble);
    const std::size_t tagged = taggedEntries().size();
    std::string title = " Dialing directory: " + std::to_string(count()) + (count() == 1 ? " entry" : " entries");
    if (tagged) title.append(", ").append(std::to_string(tagged)).append(" tagged");
    writeAt(title + ' ', 1, 4, dirFrameAttr());
    writeAt(padded("    #  Board name              Number or address    Last call Calls Toll", 78), 2, 2,
            dirLabelAttr());
    writeAt(padded(" Enter dial  Space tag  Ins add  F2 edit  F3 copy  Del delete  Ctrl-\x18\x19 move", 78),
            kHelpRow1, 2, dirHelpAttr());
    writeAt(padded(" F4 search  F5 search again  F7 import a list  letters find a name  Esc leave", 78), kHelpRow2, 2,
            dirHelpAttr());
    drawRows();
  }

  std::string rowText(int i) {
    const DirRecord85& e = entries()[static_cast<std::size_t>(i)];
    // The widths must add up as the heading in draw does: 1 for the tag, 4 + 2 for the number, 23
    // + 1 for the name, 20 + 1 for the address, 9 + 1 for the last call, 5 + 1 for the calls and 9
    // for the toll, 77 in all.
    std::string row(1, i < static_cast<int>(dialTags.size()) && dialTags[static_cast<std::size_t>(i)] ? '\x10' : ' ');
    row += rightAligned(std::to_string(i + 1), 4) + "  ";
    row += padded(e.common.boardName.view(), 23) + ' ';
    row += padded(entryAddress(e), 20) + ' ';
    row += padded(lastCallText(e), 9) + ' ';
    const std::uint16_t calls = callCountOf(e);
    row += rightAligned(calls ? std::to_string(calls) : std::string(), 5) + ' ';
    row += padded(tollClassName(e.tollClass), 9);
    return row;
  }

  void drawRows() {
    if (count() == 0) {
      current = top = 0;
      for (int r = 0; r < kRows; ++r) writeAt(std::string(78, ' '), kFirstRow + r, 2, dirValueAttr());
      writeAt("  No entries yet: Ins adds one, F7 imports a list of boards.", kFirstRow, 2, dirValueAttr());
    } else {
      current = std::clamp(current, 0, count() - 1);
      // Scrolls no further than it must to keep the bar in view. With current at 25, top may be 6
      // to 25, so a top of 0 becomes 6 and the bar stands in the last row.
      top = std::clamp(top, std::max(0, current - kRows + 1), current);
      for (int r = 0; r < kRows; ++r) {
        const int i = top + r;
        const std::uint8_t attr = i == current ? dirBarAttr() : dirValueAttr();
        writeAt(i < count() ? padded(rowText(i), 78) : std::string(78, ' '), kFirstRow + r, 2, attr);
      }
    }
    std::string foot = "\xCD";
    // The find text goes before a notice, as it has to follow each letter typed.
    if (!find.empty()) foot = " Find: " + find + ' ';
    else if (!notice.empty()) foot = ' ' + notice + ' ';
    // The padding wipes the old text with blanks, then the double line is drawn over them: a foot
    // of 10 characters fills columns 4 to 13 and the line goes on from 14.
    writeAt(padded(foot, 74), 25, 4, dirFrameAttr());
    writeAt(std::string(74 - std::min<std::size_t>(foot.size(), 74), '\xCD'),
            25, 4 + static_cast<int>(std::min<std::size_t>(foot.size(), 74)), dirFrameAttr());
  }

  void typed(char c) {
    const std::uint64_t now = platform::monotonicMs();
    // After a pause of more than 1500 ms the letter begins a new name. The search starts at the
    // first entry each time, so "b" and then "bo" may move on to a later one; with no match the
    // bar stays where it is.
    if (now - lastFindMs > kFindPauseMs) find.clear();
    lastFindMs = now;
    find.push_back(c);
    for (int i = 0; i < count(); ++i)
      if (nameStartsWith(entries()[static_cast<std::size_t>(i)].common.boardName.view(), find)) {
        current = i;
        return;
      }
  }

  void searchFrom(int start) {
    if (search.empty() || count() == 0) return;
    for (int k = 0; k < count(); ++k) {
      // Wraps past the end. With 5 entries and the bar on the last, start is 5 and the first one
      // tried is 5 % 5 = 0; the entry under the bar comes last, so a sole match is found again
      // instead of being reported as missing.
      const int i = (start + k) % count();
      if (entryHolds(entries()[static_cast<std::size_t>(i)], search.view())) {
        current = i;
        return;
      }
    }
    notice = '"' + search.str() + "\" is in no entry";
  }

  void changed() {
    // There must be one tag for each entry. add and remove shift the tags themselves; an import
    // leaves it to this line, which gives the new entries a tag of 0.
    if (dialTags.size() != entries().size()) dialTags.resize(entries().size(), 0);
    saveDialDirectory();
  }

  void add(const DirRecord85& entry, int at, std::string_view title) {
    if (count() >= static_cast<int>(kMaxDirEntries)) {
      messageBox("The directory is full", "");
      return;
    }
    // The editor gets a copy, so nothing is inserted or saved when it returns false. For F3 the
    // entry passed in is an element of the vector that is about to grow.
    DirRecord85 edited = entry;
    if (!editDirEntry(edited, title, true)) return;
    entries().insert(entries().begin() + at, edited);
    // The tag goes in at the same index as the entry. Resizing at the end alone would leave the
    // later tags one entry off.
    dialTags.insert(dialTags.begin() + std::min<int>(at, static_cast<int>(dialTags.size())), 0);
    current = at;
    changed();
  }

  void edit() {
    if (count() == 0) return;
    // Unlike add, this hands the editor the stored entry itself; the file is written only when it
    // returns true.
    DirRecord85& entry = entries()[static_cast<std::size_t>(current)];
    if (editDirEntry(entry, "Entry " + std::to_string(current + 1), false)) changed();
  }

  void remove() {
    if (count() == 0) return;
    const std::string name(entries()[static_cast<std::size_t>(current)].common.boardName.view());
    if (askYesNo("Delete " + name + "?", "The entry goes from the directory", false) != Answer::yes) return;
    entries().erase(entries().begin() + current);
    // Taking out the same index keeps the later tags with their entries. current is left alone: it
    // now points at the following entry, or drawRows clamps it if the last one went.
    if (current < static_cast<int>(dialTags.size())) dialTags.erase(dialTags.begin() + current);
    changed();
  }

  void move(int step) {
    const int to = current + step;
    if (count() == 0 || to < 0 || to >= count()) return;
    std::swap(entries()[static_cast<std::size_t>(current)], entries()[static_cast<std::size_t>(to)]);
    // The larger of the two indices decides, so both tags are known to exist before they change
    // places with the entries.
    if (std::max(current, to) < static_cast<int>(dialTags.size()))
      std::swap(dialTags[static_cast<std::size_t>(current)], dialTags[static_cast<std::size_t>(to)]);
    current = to;
    changed();
  }

  void importList() {
    if (!promptLine("Import a list of boards", "File: ", importName, 200) || importName.empty()) return;
    std::string name = importName.str();
    // With HOME as /home/me, "~/lists/a.txt" becomes "/home/me/lists/a.txt"; substr(1) keeps the
    // slash. Without HOME the name stays as typed.
    if (name.size() >= 2 && name[0] == '~' && name[1] == '/')
      if (const char* homeDir = std::getenv("HOME")) name = std::string(homeDir) + name.substr(1);
    ImportReport report;
    // The count before the import is also the index of the first entry after the old ones, where
    // the bar goes.
    const std::size_t before = entries().size();
    const bool read = importDialingListFile(name, entries(), report);
    if (read && report.added) {
      changed();
      current = static_cast<int>(before);
    }
    for (const std::string& p : report.problems) addSessionNotice("Import of " + name + ": " + p);
    std::vector<std::string> lines = report.problems;
    // At most 19 lines are shown. With 25 problems the first 18 stay and the last line says that 7
    // more are in the history, where all 25 were put above.
    if (lines.size() > 19) {
      const std::size_t more = lines.size() - 18;
      lines.resize(18);
      lines.push_back("... and " + std::to_string(more) + " more in the history");
    }
    if (!read) {
      messageBox("Nothing imported", report.problems.empty() ? std::string() : report.problems.front());
    } else if (lines.empty()) {
      messageBox(importSummary(report), report.iniList ? "from an INI dialing list" : "from a list of boards");
    } else {
      // The pick list only serves to show the lines; what is picked in it is not used.
      pickFromList(importSummary(report), lines, 0, 3, 3);
    }
  }
};

// Asks before a call that is up is hung up for a new one.
bool lineReadyToDial() {
  // A direct line is refused because dialCommand would make an ATDT command for it too, and the
  // far end would get that as text.
  const DialLine line = dialLineKind();
  const std::string port = "COM" + std::to_string(comPortNumber);
  if (line == DialLine::direct) {
    messageBox(port + " is a direct line:", "set it to modem to dial");
    return false;
  }
  if (line == DialLine::none || !portOpen) {
    messageBox(port + " has no modem to dial", platform::lastLineNotice(comPortNumber));
    return false;
  }
  // No dial may start with the carrier up: dialOnce takes a carrier that lasts 500 ms as a
  // connection, so the old call would pass for the new one. That is why the carrier is looked at
  // again after the hang-up.
  if (!carrierDetect()) return true;
  if (askYesNo("A call is up.", "Hang it up and dial?", false) != Answer::yes) return false;
  OverlayArgs args;
  entryHangUp(args);
  if (carrierDetect()) {
    messageBox("The call is still up", "");
    return false;
  }
  return true;
}

// The call reached the entry: it becomes the current entry, and the flags
// tell the connection set-up to run.
void connectedTo(std::size_t index) {
  // A copy, so later changes to the list do not reach the entry of the running call.
  currentDirEntry = dialDirectory.entries[index];
  // Counts from 0 and is kept in full. The number below counts from 1: index 254 gives 255, index
  // 255 and up give 0.
  connectedIndex = static_cast<int>(index);
  // The session block and the capture's default name keep one byte for it.
  connectedEntryNumber = index + 1 <= 255 ? static_cast<std::uint8_t>(index + 1) : 0;
  connectPending = true;
  online = true;
  const std::uint8_t selector = currentDirEntry.common.logonSelector;
  // A selector out of range, or a record with neither a prompt character nor a prompt text, gives
  // no record, and the automatic logon stays off. A record that is set up must also have something
  // to send.
  const bool recordSetUp = selector < kLogonRecordCount && (logonRecords[selector].promptCharacter != 0 ||
                                                            !logonRecords[selector].promptText.empty());
  const LogonRecord* r = recordSetUp ? &logonRecords[selector] : nullptr;
  autoLogonArmed = r && (r->sendFirst || r->sendSecond || r->sendThird);
  if (index < dialTags.size()) dialTags[index] = 0;  // the rest of the tagged stay for the next time
}

// The list until Esc, or until a call comes up: the entry it reached.
int runDirectoryList() {
  const ScreenTakeover takeover;
  ListScreen list;
  for (;;) {
    // Each turn draws the whole list anew, which also covers the dialer's box and the prompts. The
    // notice is cleared after the key, so it has been on the screen once.
    list.draw();
    const std::uint8_t key = readKeyWithClock();
    list.notice.clear();
    // Enter, Esc, the space bar and other control keys end the find text. Backspace shortens it,
    // and a 0 is only the first half of a key, whose second half clears it below.
    if (key != 0 && key != 8 && (key <= ' ' || key == 127)) list.find.clear();
    if (key == 27) return -1;
    if (key == 13 && list.count() > 0) {
      // Tagged entries go before the one under the bar, which is dialled only when there are no
      // tags.
      std::vector<std::size_t> queue = taggedEntries();
      if (queue.empty()) queue.push_back(static_cast<std::size_t>(list.current));
      if (!lineReadyToDial()) continue;
      const int reached = dialInTurn(queue);
      if (reached >= 0) return reached;
      continue;
    }
    if (key == ' ' && list.count() > 0) {
      std::uint8_t& tag = dialTags[static_cast<std::size_t>(list.current)];
      tag = tag ? 0 : 1;
      list.current = std::min(list.current + 1, list.count() - 1);
      continue;
    }
    if (key == 8) {
      // The bar does not move on a shortened text; the next letter searches again.
      if (!list.find.empty()) list.find.pop_back();
      continue;
    }
    if (key > ' ' && key != 127) {
      list.typed(static_cast<char>(key));
      continue;
    }
    if (key != 0) continue;
    const std::uint8_t code = readKeyWithClock();
    list.find.clear();
    switch (code) {
      case platform::scan::up: list.current = std::max(0, list.current - 1); break;
      // In an empty list this gives -1, which drawRows turns back to 0 before the next key is
      // read.
      case platform::scan::down: list.current = std::min(list.count() - 1, list.current + 1); break;
      case platform::scan::pgUp: list.current = std::max(0, list.current - kRows); break;
      case platform::scan::pgDn: list.current = std::min(list.count() - 1, list.current + kRows); break;
      case platform::scan::home: list.current = 0; break;
      case platform::scan::end: list.current = list.count() - 1; break;
      case platform::scan::ins: list.add(newDirEntry(), list.count(), "New entry"); break;
      case platform::scan::del: list.remove(); break;
      case platform::scan::ctrlUp: list.move(-1); break;
      case platform::scan::ctrlDown: list.move(1); break;
      case kF2: list.edit(); break;
      case kF3:
        if (list.count() > 0)
          list.add(list.entries()[static_cast<std::size_t>(list.current)], list.current + 1, "Copy of the entry");
        break;
      case kF4:
        // Starts below the bar, so F5 with the same text goes on to the next match.
        if (promptLine("Search every entry", "Search for: ", list.search, 60)) list.searchFrom(list.current + 1);
        break;
      case kF5: list.searchFrom(list.current + 1); break;
      case kF7: list.importList(); break;
      default: break;
    }
  }
}

}  // namespace

// 44: the dialing menu. A direct line that is down comes up again instead
// (the line notices say which key does it).
std::int16_t entryDialingMenu(OverlayArgs&) {
  // Tested before the directory is loaded: a direct line has nothing to dial, so no list is shown
  // for it.
  if (!carrierDetect() && platform::lineIsDirect(comPortNumber)) {
    reopenLine(true);
    return 0;
  }
  if (!carrierDetect()) givePerBoardSettingsBack();
  if (!openDialDirectory()) return 0;
  const int reached = runDirectoryList();
  if (reached < 0) return 0;
  // The index still fits, as the entries do not change between the dial and this call. 1 is
  // returned only when a call came up, 0 in every other case.
  connectedTo(static_cast<std::size_t>(reached));
  return 1;
}
