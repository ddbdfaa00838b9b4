/*
 * Draws the help screen as an image of character and attribute pairs, working from the default key
 * bindings rather than the user's current ones. buildHelpScreen blanks the image, draws the frame,
 * and then writes the titles and key lists over it through put, so later writes win. The names of
 * keys and the meanings of macros come from two lookups that other code can call too; both fall
 * back to a readable text for codes and macros they do not know.
 */
#include "core/help_screen.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "ground/default_keys.h"
#include "platform/dos/keyboard.h"

namespace {

// 80 * 25 cells of two bytes make the 4000 of kHelpScreenBytes; the three must change together.
constexpr int kColumns = 80, kRows = 25;

// Colours: a light cyan double frame on blue, a yellow title, the keys in
// white and what they do in light grey.
constexpr std::uint8_t kFrameAttr = 0x1B, kTitleAttr = 0x1E, kKeyAttr = 0x1F, kTextAttr = 0x17;

// Code page 437 double-line box characters.
constexpr std::uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC;
constexpr std::uint8_t kHorizontal = 0xCD, kVertical = 0xBA;

constexpr int kKeyWidth = 10;   // "Ctrl-F10" and a space or two
constexpr int kTextWidth = 28;  // what fits before the next column
// The columns just fit: the left text covers 3 + 10 = 13 to 40, the right one 42 + 10 = 52 to 79,
// and column 80 is the frame.
constexpr int kLeftColumn = 3, kRightColumn = 42;

struct Meaning {
  const char* macro;
  const char* text;
};
// Found by exact comparison with the macro text. Meanings longer than kTextWidth, 28 characters,
// are cut on the screen.
constexpr Meaning kMeanings[] = {
    {"@DIAL_MENU", "Dialing directory"},     {"@DIR_LISTER", "List a directory"},
    {"@UPLOAD_FILE", "Upload a file"},       {"@DOWNLOAD_FILE", "Download a file"},
    {"@BINARY_READER", "View screen files"}, {"@MACRO_MENU", "Key macros"},
    {"@SETUP_TELVOR", "Setup"},              {"@HOST_MODE", "Host mode"},
    {"@CLRSCREEN", "Clear the screen"},      {"@SCREENDUMP", "Save the screen to a file"},
    {"@HANGUP", "Hang up"},                  {"@DOSSHELL", "Shell"},
    {"@CANCELAUTO", "Cancel the auto-logon"}, {"@CHANGEPARAMS", "Line settings"},
    {"@SCROLLBACK", "Scroll-back"},          {"@GRABTEXT", "Grab text off the screen"},
    {"@STAMPTEXT", "Send the grabbed text"}, {"@TEXTSEARCH", "Search for text"},
    {"@ASCIICHART", "ASCII chart"},          {"@HISTORY", "Session history"},
    {"@CAPTURETOGGLE", "Capture on or off"}, {"@BACKWARDSTEXT", "Backwards text"},
    {"@NOTEPAD", "Notepad"},                 {"@TOLLREPORTER", "Toll report"},
    {"@BACKGROUND", "Background"},           {"@BOARDHELP", "Board help"},
    {"@PRINTER", "Printer echo on or off"},  {"@CALCULATOR", "Calculator"},
    {"@MINIDOS", "Mini-DOS"},                {"@ENCRYPTMSG", "Encrypt a message"},
    {"@KEYLOCK", "Lock the keyboard"},       {"@ANTIOFF", "Keep-alive on or off"},
    {"@MODEMCOMMAND", "Modem command"},      {"@CHATMODE", "Chat mode"},
    {"@SENDBREAK", "Send a break"},          {"@WORLDTIME", "World time"},
    {"@EXITWINDOW", "Leave Telvor (asks first)"},  {"@LOADSCRIPT", "Run a script"},
    {"@RINGMONITOR", "Ring monitor"},        {"@BIGCLOCK", "Big clock"},
    {"@DOORWAY", "Doorway mode on or off"},
};

// Keys outside the regular ranges, by scan code.
struct KeyName {
  std::uint8_t code;
  const char* name;
};
// Consulted only after the letter and number ranges in helpKeyName, so an entry for a code inside
// one of those would never be used.
constexpr KeyName kKeyNames[] = {
    {0x47, "Home"},      {0x48, "Up"},         {0x49, "PgUp"},      {0x4B, "Left"},      {0x4D, "Right"},
    {0x4F, "End"},       {0x50, "Down"},       {0x51, "PgDn"},      {0x52, "Ins"},       {0x53, "Del"},
    {0x73, "Ctrl-Left"}, {0x74, "Ctrl-Right"}, {0x75, "Ctrl-End"},  {0x76, "Ctrl-PgDn"}, {0x77, "Ctrl-Home"},
    {0x84, "Ctrl-PgUp"}, {0x8D, "Ctrl-Up"},    {0x91, "Ctrl-Down"}, {0x92, "Ctrl-Ins"},  {0x93, "Ctrl-Del"},
    {0x82, "Alt--"},     {0x83, "Alt-="},      {0x85, "F11"},       {0x86, "F12"},       {0x87, "Shift-F11"},
    {0x88, "Shift-F12"}, {0x89, "Ctrl-F11"},   {0x8A, "Ctrl-F12"},  {0x8B, "Alt-F11"},   {0x8C, "Alt-F12"},
};

// The row must be 1 to 25 and the column at least 1; only the right edge is checked.
void put(std::uint8_t* out, int row, int column, std::string_view text, std::uint8_t attr) {  // 1-based
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = column + static_cast<int>(i);
    // Text too long for the row is cut here; without this it would run on into the next row.
    if (c > kColumns) return;
    // Two bytes a cell, the character first: row 2, column 3 is (80 + 2) * 2 = 164.
    const std::size_t at = static_cast<std::size_t>((row - 1) * kColumns + (c - 1)) * 2;
    out[at] = static_cast<std::uint8_t>(text[i]);
    out[at + 1] = attr;
  }
}

// An odd remainder leaves the spare column on the right: 25 characters start at 55 / 2 + 1 = 28
// and end at 52. The text must not be wider than the screen.
void putCentred(std::uint8_t* out, int row, std::string_view text, std::uint8_t attr) {
  put(out, row, (kColumns - static_cast<int>(text.size())) / 2 + 1, text, attr);
}

// The first binding in table order wins; an empty result lets the footer leave the phrase out.
std::string firstKeyFor(const char* macro) {
  for (int i = 0; i < defaultKeyMacroCount; ++i)
    if (std::strcmp(defaultKeyMacros[i].macro, macro) == 0) return helpKeyName(defaultKeyMacros[i].code);
  return {};
}

}  // namespace

std::string helpKeyName(std::uint8_t code) {
  // Alt-letter scan codes follow the rows of the keyboard, not the alphabet, so the letters are
  // tried in turn.
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (platform::altLetterScan(letter) == code) return std::string("Alt-") + letter;
  auto numbered = [](const char* prefix, int n) { return std::string(prefix) + std::to_string(n); };
  // The ranges count up from their first code: 0x3C is 0x3C - 0x3B + 1 = 2, "F2".
  if (code >= 0x3B && code <= 0x44) return numbered("F", code - 0x3B + 1);
  if (code >= 0x54 && code <= 0x5D) return numbered("Shift-F", code - 0x54 + 1);
  if (code >= 0x5E && code <= 0x67) return numbered("Ctrl-F", code - 0x5E + 1);
  if (code >= 0x68 && code <= 0x71) return numbered("Alt-F", code - 0x68 + 1);
  if (code >= 0x78 && code <= 0x80) return numbered("Alt-", code - 0x78 + 1);
  // On the keyboard 0 comes after 9, so its code follows Alt-9 (0x80) and does not fit the formula
  // above.
  if (code == 0x81) return "Alt-0";
  for (const KeyName& k : kKeyNames)
    if (k.code == code) return k.name;
  // An unknown code is still named, in decimal: 0x05 becomes "Key 5".
  return numbered("Key ", code);
}

std::string helpMacroMeaning(const char* macro) {
  for (const Meaning& m : kMeanings)
    if (std::strcmp(m.macro, macro) == 0) return m.text;
  const std::string_view text = macro;
  // Has to come before the general "#" test, which would make it "Exit with code 0".
  if (text == "#0") return "Exit Telvor";
  if (!text.empty() && text[0] == '#') return "Exit with code " + std::string(text.substr(1));
  if (!text.empty() && text[0] == '$') return "Send " + std::string(text.substr(1));
  if (!text.empty() && text[0] == '!') return "Run " + std::string(text.substr(1));
  // An "@" name without a row in kMeanings ends up here and is shown as it is.
  return std::string(text);
}

void buildHelpScreen(std::uint8_t out[kHelpScreenBytes]) {
  for (int i = 0; i < kColumns * kRows; ++i) {
    out[i * 2] = ' ';
    out[i * 2 + 1] = kTextAttr;
  }
  // 78 characters; the two corners make up the full 80.
  const std::string line(kColumns - 2, static_cast<char>(kHorizontal));
  put(out, 1, 1, std::string(1, static_cast<char>(kTopLeft)) + line + static_cast<char>(kTopRight), kFrameAttr);
  put(out, kRows, 1, std::string(1, static_cast<char>(kBottomLeft)) + line + static_cast<char>(kBottomRight),
      kFrameAttr);
  for (int row = 2; row < kRows; ++row) {
    put(out, row, 1, std::string(1, static_cast<char>(kVertical)), kFrameAttr);
    put(out, row, kColumns, std::string(1, static_cast<char>(kVertical)), kFrameAttr);
  }
  putCentred(out, 1, " Telvor: what the keys do ", kTitleAttr);

  // Keys that send text (the cursor keys) share one line at the foot; the
  // others are listed in their table's order, down the left column, then
  // the right, starting a row higher when the foot line needs the room.
  std::string sentKeys;
  std::vector<const DefaultKeyMacro*> listed;
  for (int i = 0; i < defaultKeyMacroCount; ++i) {
    const DefaultKeyMacro& binding = defaultKeyMacros[i];
    if (binding.macro[0] != '$') {
      listed.push_back(&binding);
      continue;
    }
    if (!sentKeys.empty()) sentKeys += ' ';
    sentKeys += helpKeyName(binding.code);
  }
  const int sentRow = kRows - 2;
  // Either way there are 21 rows: 3 to 23 without the foot line, 2 to 22 with it.
  const int firstRow = sentKeys.empty() ? 3 : 2, lastRow = sentKeys.empty() ? sentRow : sentRow - 1;
  const int count = static_cast<int>(listed.size());
  // The left column takes the odd one: 37 keys give 19 and 18. The limit of 21 rows means that at
  // most 42 keys are listed and later ones are dropped.
  const int perColumn = std::min((count + 1) / 2, lastRow - firstRow + 1);
  // With nothing to list perColumn is 0, but the loop then never runs, so the remainder below
  // cannot divide by zero.
  for (int n = 0; n < count && n < 2 * perColumn; ++n) {
    // With 19 to a column, n = 19 is back at firstRow, now in the right column.
    const int row = firstRow + n % perColumn;
    const int column = n < perColumn ? kLeftColumn : kRightColumn;
    put(out, row, column, helpKeyName(listed[n]->code), kKeyAttr);
    put(out, row, column + kKeyWidth, helpMacroMeaning(listed[n]->macro).substr(0, kTextWidth), kTextAttr);
  }
  if (!sentKeys.empty()) {
    put(out, sentRow, kLeftColumn, sentKeys, kKeyAttr);
    put(out, sentRow, kLeftColumn + static_cast<int>(sentKeys.size()), "  are sent to the board", kTextAttr);
  }

  // How to come back here: any key without a macro brings this screen.
  bool f1Free = true;
  // 0x3B is F1; a single default binding on it is enough to choose the other wording.
  for (int i = 0; i < defaultKeyMacroCount; ++i) f1Free = f1Free && defaultKeyMacros[i].code != 0x3B;
  putCentred(out, kRows - 1, f1Free ? "F1, like every key without a macro, shows this screen"
                                    : "Every key without a macro shows this screen",
             kTextAttr);

  // The help screen's own keys: grab and dump work on it, the rest close it.
  std::string footer = " ";
  if (const std::string grab = firstKeyFor("@GRABTEXT"); !grab.empty()) footer += grab + " grabs text, ";
  if (const std::string dump = firstKeyFor("@SCREENDUMP"); !dump.empty()) footer += dump + " saves this screen, ";
  // The footer starts as one space, so a size above 1 means that at least one key was named before
  // this.
  footer += footer.size() > 1 ? "any other key closes this screen " : "any key closes this screen ";
  putCentred(out, kRows, footer, kTitleAttr);
}
