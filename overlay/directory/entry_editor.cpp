/*
 * Edits one directory record in place through a scrolling form. A list of items ties each row to a
 * byte offset in the record; the item's kind picks how its value is shown and which editor takes
 * the keys. Each editor writes to the record itself and returns how the field was left, and
 * editDirEntry turns that into the next row or, on Esc, into the question about keeping. A copy
 * made at the start decides whether anything changed and undoes it all when the answer is No.
 */
#include "overlay/directory/entry_editor.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ground/dir_entry.h"
#include "ground/session.h"
#include "overlay/directory/board_settings.h"
#include "overlay/directory/directory_ui.h"
#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "ui/field_editor.h"
#include "ui/frames.h"
#include "ui/screen.h"

namespace {

// Decides both the display and the editor: text and address use the shared field editor, secret
// the masked one, and the other kinds are single bytes stepped through by editChoice.
enum class Kind : std::uint8_t { text, secret, address, selector, protocol, toll, flag };

// The offset also serves as the item's identity: formItems uses it to spot texts already listed,
// and hintOf and warnAboutBoardTexts to pick out 620 and 629.
struct Item {
  Kind kind;
  std::uint16_t offset;  // of the text field, or of the byte a choice sits in
  const char* label;     // for the choices; texts take theirs from dirTextFields
  const char* hint;
};

// The fields in the order of the form; the texts not named here follow in
// the order of dirTextFields, so that every text of an entry can be edited.
const Item kLeadingItems[] = {
    {Kind::text, 0, nullptr, "The name the status line, the notices and %Ba show"},
    {Kind::address, 24, "Number or address",
     "host[:port] (telnet), tcp:host:port, ssh:user@host[:port], or a telephone number"},
    {Kind::text, 342, nullptr, "%Ua: the first text the auto-logon sends"},
    {Kind::secret, 394, nullptr, "%Ub: the second text the auto-logon sends, shown as *"},
    {Kind::text, 415, nullptr, "%Uc: the third text the auto-logon sends"},
    {Kind::selector, 594, "Auto-logon", "The logon record (logon.N in TELVOR.CFG) that answers the prompt"},
    {Kind::text, 602, nullptr, "Started on connection: SCRIPT\\NAME.SCR (the name alone)"},
    {Kind::flag, 601, "Capture on connection", "Opens CAPTURE\\ and the capture file name below"},
    {Kind::text, 638, nullptr, "The capture file of this board, in CAPTURE\\"},
    {Kind::flag, 599, "Notepad on connection", "Opens the notepad with the notepad text below"},
    {Kind::text, 647, nullptr, "Handed to the notepad"},
    {Kind::protocol, 595, "Default protocol", "The transfer protocol offered first for this board"},
    {Kind::text, 629, nullptr, nullptr},
    {Kind::text, 620, nullptr, nullptr},
    {Kind::text, 682, nullptr, "Run after the connection as a key's macro: @ANTIOFF, $text^M, ..."},
    {Kind::toll, 681, "Toll class", "Unknown, Non-toll or Toll call"},
};

// Starts with the fixed rows, then appends each text field whose offset no row has yet. A field
// added to dirTextFields thus gets a row at the end without a change here.
std::vector<Item> formItems() {
  std::vector<Item> items(std::begin(kLeadingItems), std::end(kLeadingItems));
  for (std::size_t i = 0; i < dirTextFieldCount; ++i) {
    const DirTextField& f = dirTextFields[i];
    const bool listed = std::any_of(items.begin(), items.end(), [&](const Item& it) { return it.offset == f.offset; });
    if (!listed) items.push_back({f.secret ? Kind::secret : Kind::text, f.offset, nullptr, nullptr});
  }
  return items;
}

// Offsets count raw bytes from the start of the record, so the numbers in kLeadingItems hold only
// as long as the layout of DirRecord85 does.
std::uint8_t* byteAt(DirRecord85& entry, std::uint16_t offset) {
  return reinterpret_cast<std::uint8_t*>(static_cast<void*>(&entry)) + offset;
}

// Only for items of kind text or secret, whose offset has to be one that dirTextFields knows; the
// choices and the address have no such field to rely on.
const DirTextField& textField(const Item& item) { return *dirTextFieldAt(item.offset); }

std::string labelOf(const Item& item) {
  if (item.kind == Kind::text || item.kind == Kind::secret) return textField(item).label;
  return item.label;
}

std::string codeOf(const Item& item) {
  if (item.kind == Kind::text || item.kind == Kind::secret) return textField(item).code;
  return item.kind == Kind::address ? "%Bb" : "";
}

// Items without a hint of their own are the two connection texts, 629 and 620, and the rows
// formItems appended; the last get a general hint led by their code.
std::string hintOf(const Item& item) {
  if (item.hint) return item.hint;
  if (item.offset == 629) return std::string("Entry 50 at a connection: ") + kTerminalTextHint;
  if (item.offset == 620) return std::string("Entry 49 at a connection: ") + kLineTextHint;
  return std::string(codeOf(item)) + ": a text for macros, scripts and command lines";
}

// What the form writes for no logon record. On reading, any value from kLogonRecordCount up counts
// as none.
constexpr std::uint8_t kNoLogon = 0xFF;

// The byte counts records from 0 and the text from 1: a stored 0 shows as "Record 1".
std::string selectorText(std::uint8_t selector) {
  if (selector >= kLogonRecordCount) return "None";
  const LogonRecord& r = logonRecords[selector];
  std::string text = "Record " + std::to_string(selector + 1);
  if (r.promptText.empty() && r.promptCharacter == 0) return text + ": not set up";
  text.append(": prompt \"").append(r.promptText.view()).append("\"");
  if (r.promptCharacter) text.append(" at \"").append(1, static_cast<char>(r.promptCharacter)).append("\"");
  return text;
}

std::string protocolText(std::uint8_t letter) {
  // The range is checked before the lookup, so a stray byte from the file shows as None and is
  // never used to pick a protocol.
  if (letter < 'A' || letter > 'J') return "None";
  const ProtocolEntry& p = setupRecord.protocol(static_cast<char>(letter));
  std::string text(1, static_cast<char>(letter));
  return text.append(" ").append(p.name.empty() ? std::string_view("(not set up)") : p.name.view());
}

std::string valueText(const DirRecord85& entry, const Item& item) {
  // Read for every kind, but it means something only for the single-byte ones; the texts and the
  // address fetch their own value below.
  const std::uint8_t value = reinterpret_cast<const std::uint8_t*>(static_cast<const void*>(&entry))[item.offset];
  switch (item.kind) {
    case Kind::text: return std::string(fieldText(entry, textField(item)));
    // As many stars as the text has characters, so the row shows its length and nothing else of
    // it.
    case Kind::secret: return std::string(fieldText(entry, textField(item)).size(), '*');
    case Kind::address: return entryAddress(entry);
    case Kind::selector: return selectorText(value);
    case Kind::protocol: return protocolText(value);
    case Kind::toll: return std::string(tollClassName(value));
    case Kind::flag: return value ? "Yes" : "No";
  }
  return {};
}

// One step through a choice's values.
void changeChoice(DirRecord85& entry, const Item& item, int step) {
  // A reference into the record: the step takes effect at once, and only the restore at the end of
  // editDirEntry takes it back.
  std::uint8_t& value = *byteAt(entry, item.offset);
  switch (item.kind) {
    case Kind::selector: {  // None, then records 1..10
      const int at = value >= kLogonRecordCount ? 0 : value + 1;
      // One count more than the records, for None at 0. Adding the modulus keeps a step back from
      // going negative: from None, (0 - 1 + 11) % 11 is 10, stored as 9, the tenth record.
      const int next = (at + step + kLogonRecordCount + 1) % (kLogonRecordCount + 1);
      value = next == 0 ? kNoLogon : static_cast<std::uint8_t>(next - 1);
      break;
    }
    case Kind::protocol: {  // None, then A..J
      // Here None is stored as 0 and the rest as letters. From J, place 10, a step on gives (10 +
      // 1 + 11) % 11 = 0, which is None again.
      const int at = value >= 'A' && value <= 'J' ? value - 'A' + 1 : 0;
      const int next = (at + step + kProtocolCount + 1) % (kProtocolCount + 1);
      value = next == 0 ? 0 : static_cast<std::uint8_t>('A' + next - 1);
      break;
    }
    // A byte above 2 is taken as 2 first, so a value out of range comes back among 0 to 2 with the
    // first step; from 0 a step back gives 2.
    case Kind::toll: value = static_cast<std::uint8_t>((std::min<int>(value, 2) + step + 3) % 3); break;
    case Kind::flag: value = value ? 0 : 1; break;
    default: break;
  }
}

constexpr int kFirstRow = 3, kRows = 19, kLabelColumn = 3, kCodeColumn = 26, kValueColumn = 31, kValueWidth = 47;
constexpr int kHintRow = kFirstRow + kRows, kHelpRow = 24;

std::string padded(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Holds a reference, so the caller's record has to outlive it and sees each edit directly. current
// is the item being edited, top the item on the first row.
struct Form {
  DirRecord85& entry;
  std::vector<Item> items = formItems();
  int current = 0;
  int top = 0;

  int count() const { return static_cast<int>(items.size()); }

  void draw(std::string_view title) {
    drawFrame(dirFrameAttr(), 1, 1, 80, 25, frameDouble);
    writeAt(' ' + std::string(title) + ' ', 1, 4, dirFrameAttr());
    writeAt(padded(" Enter \x18\x19 next field  PgUp PgDn page  Space \x1B\x1A change a choice  Esc done", 78),
            kHelpRow, 2, dirHelpAttr());
    drawRows();
  }

  void drawRows() {
    // Scrolls just as far as needed to keep the current item in the window: with current 19 and
    // top 0 the lower limit is 1, so top becomes 1 and the item sits on the last row. The editors
    // rely on this through rowOf.
    top = std::clamp(top, std::max(0, current - kRows + 1), current);
    for (int r = 0; r < kRows; ++r) {
      const int i = top + r;
      const int row = kFirstRow + r;
      if (i >= count()) {
        writeAt(std::string(78, ' '), row, 2, dirValueAttr());
        continue;
      }
      const Item& item = items[static_cast<std::size_t>(i)];
      writeAt(padded(labelOf(item), kCodeColumn - kLabelColumn), row, kLabelColumn, dirLabelAttr());
      writeAt(padded(codeOf(item), kValueColumn - kCodeColumn), row, kCodeColumn, dirHelpAttr());
      writeAt(padded(valueText(entry, item), kValueWidth), row, kValueColumn,
              i == current ? dirBarAttr() : dirValueAttr());
    }
    writeAt(padded(hintOf(items[static_cast<std::size_t>(current)]), 76), kHintRow, 3, dirHelpAttr());
  }

  // Right only after drawRows has settled top for the current item.
  int rowOf(int i) const { return kFirstRow + i - top; }

  // How the user left the field: the field editor's exit codes.
  std::uint8_t editText(const Item& item) {
    // The address is read and written through entryAddress and setEntryAddress, with a capacity of
    // its own; otherwise it is edited like a text.
    const bool address = item.kind == Kind::address;
    PString<255> text = address ? std::string_view(entryAddress(entry)) : fieldText(entry, textField(item));
    const int capacity = address ? static_cast<int>(kDirAddressCapacity) : textField(item).capacity;
    int cursor = 0;
    showCursor(true);
    const std::uint8_t how = editField(makeAttr(0, 3), kValueColumn, rowOf(current), text, capacity, kValueWidth, cursor);
    showCursor(false);
    // Esc leaves the form with what was typed: the question about keeping
    // the changes covers this field too. A text left as it was keeps its
    // bytes, those after it included; the field editor takes blanks off
    // its end, which alone is no change.
    const std::string before = address ? entryAddress(entry) : std::string(fieldText(entry, textField(item)));
    if (text.view() == withoutTrailingBlanks(before)) return how;
    if (address) setEntryAddress(entry, text.view());
    else setFieldText(entry, textField(item), text.view());
    return how;
  }

  // The password: typed characters show as *; Backspace takes the last
  // back, Ctrl-Home clears it.
  std::uint8_t editSecret(const Item& item) {
    // Typing changes this copy; the record is written once, on leaving, and only when the text
    // differs, so merely passing through the field leaves its bytes alone.
    std::string text(fieldText(entry, textField(item)));
    const std::size_t capacity = textField(item).capacity;
    const int row = rowOf(current);
    showCursor(true);
    std::uint8_t how = 0;
    while (how == 0) {
      writeAt(padded(std::string(text.size(), '*'), kValueWidth), row, kValueColumn, makeAttr(0, 3));
      // writeAt counts rows and columns from 1, the cursor call from 0. After three characters the
      // column is 33, the cell just behind the third star.
      platform::setCursorPosition(row - 1, kValueColumn - 1 + static_cast<int>(std::min(text.size(), capacity)));
      const std::uint8_t key = readKeyWithClock();
      // The key code itself is the exit code here, as in editChoice, so fieldEnter has to be 13
      // and fieldEscape 27 for editDirEntry to understand it.
      if (key == 13 || key == 27) how = key;
      else if (key == 8) {
        if (!text.empty()) text.pop_back();
      } else if (key >= 32 && text.size() < capacity) {
        text.push_back(static_cast<char>(key));
      } else if (key == 0) {
        const std::uint8_t code = readKeyWithClock();
        if (code == platform::scan::up) how = fieldUp;
        else if (code == platform::scan::down) how = fieldDown;
        else if (code == platform::scan::pgUp) how = fieldPageUp;
        else if (code == platform::scan::pgDn) how = fieldPageDown;
        else if (code == platform::scan::ctrlHome) text.clear();
      }
    }
    showCursor(false);
    if (text != fieldText(entry, textField(item))) setFieldText(entry, textField(item), text);
    std::fill(text.begin(), text.end(), '\0');
    return how;
  }

  std::uint8_t editChoice(const Item& item) {
    for (;;) {
      // Redrawn before each key, so the value just changed by Space or an arrow is on the screen.
      drawRows();
      const std::uint8_t key = readKeyWithClock();
      if (key == 13 || key == 27) return key;
      if (key == ' ') changeChoice(entry, item, 1);
      // Only a 0 is followed by a scan code; reading on after any other key would swallow the
      // user's next one.
      if (key != 0) continue;
      const std::uint8_t code = readKeyWithClock();
      if (code == platform::scan::up) return fieldUp;
      if (code == platform::scan::down) return fieldDown;
      if (code == platform::scan::pgUp) return fieldPageUp;
      if (code == platform::scan::pgDn) return fieldPageDown;
      if (code == platform::scan::right) changeChoice(entry, item, 1);
      if (code == platform::scan::left) changeChoice(entry, item, -1);
    }
  }

  // Called for each text field as it is left, whichever key did it, but only the two connection
  // texts are checked. It warns and no more: the text stays in the record, and the parsed results
  // are dropped.
  void warnAboutBoardTexts(const Item& item) {
    const std::string_view text = fieldText(entry, textField(item));
    if (text.empty()) return;
    std::uint8_t kind = 0;
    BoardLineSettings line;
    if (item.offset == 629 && !terminalKindFromText(text, kind)) messageBox("Not a terminal: ANSI, VT100,", "AVATAR or RAW");
    if (item.offset == 620 && !lineSettingsFromText(text, line)) messageBox("Not line settings: a speed,", "7E1, or both");
  }
};

}  // namespace

std::string_view tollClassName(std::uint8_t code) {
  switch (code) {
    case tollUnknown: return "Unknown";
    case tollNonToll: return "Non-toll";
    case tollToll: return "Toll call";
    default: return "?";
  }
}

bool editDirEntry(DirRecord85& entry, std::string_view title, bool newEntry) {
  // Serves both the comparison on Esc and the restore on No, so it has to be taken before any
  // field is edited.
  const DirRecord85 original = entry;
  const ScreenTakeover takeover;
  // The field editor's options are shared by all who use it. They are saved in the order
  // setFieldOptions takes them and put back at the end, which is why the loop is left by break and
  // not by return.
  const bool options[7] = {allowLetters, allowEditKeys, allowControls, allowDigits, allowHighChars, forceUpperCase,
                           allowPunctuation};
  setFieldOptions(1, 1, 0, 1, 1, 0, 1);
  showCursor(false);
  Form form{entry};
  form.draw(title);
  bool kept = false;
  for (;;) {
    form.drawRows();
    const Item item = form.items[static_cast<std::size_t>(form.current)];
    std::uint8_t how;
    if (item.kind == Kind::text || item.kind == Kind::address) how = form.editText(item);
    else if (item.kind == Kind::secret) how = form.editSecret(item);
    else how = form.editChoice(item);
    if (item.kind == Kind::text) form.warnAboutBoardTexts(item);
    const int last = form.count() - 1;
    // Enter and the arrows wrap round the ends of the list, while the page keys stop there: from
    // item 5 a page down goes to 24, or to the last item if that comes sooner.
    if (how == fieldEnter || how == fieldDown) form.current = form.current < last ? form.current + 1 : 0;
    else if (how == fieldUp) form.current = form.current > 0 ? form.current - 1 : last;
    else if (how == fieldPageDown) form.current = std::min(last, form.current + kRows);
    else if (how == fieldPageUp) form.current = std::max(0, form.current - kRows);
    if (how != fieldEscape) continue;
    const bool unnamed = entry.common.boardName.empty() && entryAddress(entry).empty();
    // A new entry with neither name nor address is dropped unasked, whatever else was filled in.
    // An existing one is compared byte by byte, so a logon byte of 12 stepped right and back left,
    // now 0xFF, counts as a change although both show None.
    if (newEntry ? unnamed : std::memcmp(&entry, &original, sizeof entry) == 0) break;
    const Answer answer = newEntry ? askYesNo("Keep this entry?", "No throws it away; Esc goes back", true)
                                   : askYesNo("Keep the changes to this entry?", "No throws them away; Esc goes back", true);
    if (answer == Answer::back) continue;
    // Only an existing entry gets here unnamed, since a new one has already left the loop; the
    // user goes back to the form with the edits still in place.
    if (answer == Answer::yes && unnamed) {
      messageBox("An entry needs a name", "or an address");
      continue;
    }
    kept = answer == Answer::yes;
    break;
  }
  // The list names an entry: one without a name has its address.
  if (kept && entry.common.boardName.empty()) setFieldText(entry, *dirTextFieldAt(0), entryAddress(entry));
  // Puts back the whole record, so a false result means the caller's entry is just as it was
  // passed in.
  if (!kept) entry = original;
  setFieldOptions(options[0], options[1], options[2], options[3], options[4], options[5], options[6]);
  return kept;
}
