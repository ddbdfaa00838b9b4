/*
 * Runs a list of settings or links as a framed, scrolling screen and edits the marked row. The
 * loop in runSetupScreen draws, reads one key and then moves, steps a value, opens a field or
 * calls a row's link, which may run another such screen inside this one. Rows hold only keys and
 * labels: values are read from the configuration at each draw, so a change shows on the next pass.
 * Stepped and typed values both go through setConfigValue, which can refuse them, and on success
 * through settingChangedInSetup. Saving is left to the caller that opened the first screen.
 */
#include "overlay/setup/setup_screen.h"

#include <algorithm>
#include <charconv>

#include "overlay/config/config.h"
#include "overlay/config/config_items.h"
#include "overlay/entries.h"
#include "platform/dos/keyboard.h"
#include "ui/field_editor.h"
#include "ui/frames.h"
#include "ui/screen.h"

namespace {

constexpr const char* kColourNames[16] = {
    "Black",     "Blue",       "Green",       "Cyan",       "Red",       "Magenta",       "Brown",  "Light grey",
    "Dark grey", "Light blue", "Light green", "Light cyan", "Light red", "Light magenta", "Yellow", "White"};

// The list's rows, the hint under them, and the columns of a row.
constexpr int kFirstRow = kSetupTop + 1, kLastRow = kSetupBottom - 3, kHintRow = kSetupBottom - 1;
constexpr int kVisibleRows = kLastRow - kFirstRow + 1;
constexpr int kLabelColumn = kSetupLeft + 2, kValueColumn = 37;
// The last value column is kSetupRight - 2, which keeps one blank cell between a value and the
// frame.
constexpr int kValueWidth = kSetupRight - 2 - kValueColumn + 1;
// The length of " Sample " as drawRow writes it; the two have to change together.
constexpr int kSampleWidth = 8;

std::uint8_t frameAttr() { return makeAttr(11, 1); }
std::uint8_t labelAttr() { return makeAttr(14, 1); }
std::uint8_t valueAttr() { return makeAttr(15, 1); }
std::uint8_t barAttr() { return makeBarAttr(0, 3); }
std::uint8_t fieldAttr() { return makeBarAttr(0, 7); }

// Runs of spaces count as one separator and spaces at either end give no empty word: " 1  7 "
// yields "1" and "7".
std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    if (j > i) out.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// from_chars leaves n alone when it finds no number or one too large for an int, so the fallback
// comes back in both cases. Text after the digits is ignored: "12x" gives 12.
int toNumber(std::string_view text, int fallback = 0) {
  int n = fallback;
  std::from_chars(text.data(), text.data() + text.size(), n);
  return n;
}

// Writes a colour list back in the form splitWords and toNumber read: 1, 7 and 12 become "1 7 12".
std::string joined(const std::vector<int>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ' ';
    out += std::to_string(values[i]);
  }
  return out;
}

// --- Colour samples -----------------------------------------------------------
// A colour is shown against the one it is drawn with: a foreground on its
// background ("status_mode" on "status_mode_back", "frame" on "back",
// "bar_fore" on "bar_back"), a background under its foreground
// ("status_back" under "status_text"), by the names of the colours that
// belong together. Without a partner, a background gets a readable text
// colour and a foreground black.
bool isBackground(std::string_view name) { return name == "back" || name.ends_with("_back"); }

// Candidates come in order of preference, and sampleAttrOf takes the first that exists.
// "status_mode" gives "status_mode_back", then "status_back"; "frame" gives "frame_back", then
// "back"; "status_back" gives "status", "status_fore" and "status_text".
std::vector<std::string> partnersOf(std::string_view name) {
  std::vector<std::string> out;
  if (!isBackground(name)) {
    out.emplace_back(std::string(name).append("_back"));
    const std::size_t cut = name.rfind('_');
    out.emplace_back(cut == std::string_view::npos ? std::string("back")
                                                    : std::string(name.substr(0, cut)).append("_back"));
    return out;
  }
  // Has to come before the cut below, which takes off the five characters of "_back"; this name
  // has only four, and the length would wrap around.
  if (name == "back") return out;
  const std::string base(name.substr(0, name.size() - 5));
  out.push_back(base);
  out.emplace_back(std::string(base).append("_fore"));
  out.emplace_back(std::string(base).append("_text"));
  return out;
}

// names[i] is the colour asked about; values the colours of all names.
std::uint8_t sampleAttrOf(const std::vector<std::string>& names, const std::vector<int>& values, std::size_t i) {
  const auto colour = static_cast<std::uint8_t>(values[i] & 15);
  int partner = -1;
  for (const std::string& wanted : partnersOf(names[i])) {
    const auto found = std::find(names.begin(), names.end(), wanted);
    if (found != names.end()) {
      // The position in names is used as the index into values, so both vectors must have the same
      // length and order, as colourFamily leaves them.
      partner = values[static_cast<std::size_t>(found - names.begin())] & 15;
      break;
    }
  }
  if (isBackground(names[i])) {
    // Without a partner, light cyan (11) counts as light and gets black text, while blue (1) gets
    // white (15).
    const bool light = colour == 7 || colour >= 10 || colour == 3 || colour == 2;
    return makeAttr(static_cast<std::uint8_t>(partner >= 0 ? partner : light ? 0 : 15), colour);
  }
  // Black without a partner is shown on light grey (7), since on black the sample could not be
  // seen.
  return makeAttr(colour, static_cast<std::uint8_t>(partner >= 0 ? partner : colour == 0 ? 7 : 0));
}

// The names and values of the colours a row belongs with: the single
// colour settings, or the colours of one list.
void colourFamily(const SetupRow& row, std::vector<std::string>& names, std::vector<int>& values,
                  std::size_t& self) {
  names.clear();
  values.clear();
  if (row.kind == SetupRowKind::listColour) {
    ConfigItem slot;
    if (!findConfigSlot(row.key, slot)) return;
    names = splitWords(slot.choices ? slot.choices : "");
    for (const std::string& v : splitWords(configValue(row.key))) values.push_back(toNumber(v));
    // Brings the names to the number of values. Colours beyond the named ones get empty names,
    // which match no partner but keep the indexes in step.
    names.resize(values.size());
    self = static_cast<std::size_t>(row.index);
    return;
  }
  for (std::size_t i = 0; i < configItemCount; ++i) {
    if (configItems[i].kind != ConfigKind::colour) continue;
    // Taken before the name is appended, so self is the position this colour is about to get.
    if (row.key == configItems[i].key) self = names.size();
    names.emplace_back(configItems[i].key);
    values.push_back(toNumber(configValue(configItems[i].key)));
  }
}

// --- What a row shows and takes -------------------------------------------------
struct RowValue {
  std::string text;
  bool hasSample = false;  // a colour: a sample after its name
  std::uint8_t sampleAttr = 0;
  std::vector<std::uint8_t> swatches;  // a colour list: one cell a colour
};

// What the user knows a value by, where the file's form is not that: the
// printer port is 0-based in the file and numbered from 1 everywhere else.
std::string valueNote(std::string_view key, std::string_view value) {
  if (key == "printer_port") return std::string("  (Port #").append(std::to_string(toNumber(value) + 1)) += ')';
  return {};
}

RowValue valueOf(const SetupRow& row) {
  RowValue v;
  if (row.kind == SetupRowKind::link) {
    if (row.summary) v.text = row.summary(row.index);
    return v;
  }
  ConfigItem slot;
  if (!findConfigSlot(row.key, slot)) return v;
  if (row.kind == SetupRowKind::listColour || slot.kind == ConfigKind::colour) {
    std::vector<std::string> names;
    std::vector<int> values;
    std::size_t self = 0;
    colourFamily(row, names, values, self);
    // A list row may have an index past the colours the setting now holds; its value then stays
    // blank.
    if (self >= values.size()) return v;
    v.text = colourName(static_cast<std::uint8_t>(values[self]));
    v.hasSample = true;
    v.sampleAttr = sampleAttrOf(names, values, self);
    return v;
  }
  v.text = configValue(row.key);
  // A printer_port of "0" is shown as "0  (Port #1)". The note is for display only: editing and
  // stepping read the setting again with configValue.
  v.text += valueNote(row.key, v.text);
  if (slot.kind == ConfigKind::byteList)
    for (const std::string& n : splitWords(v.text))
      v.swatches.push_back(makeAttr(static_cast<std::uint8_t>(toNumber(n) & 15), 0));
  return v;
}

std::string hintOf(const SetupRow& row) {
  if (row.kind == SetupRowKind::link) return std::string("Enter: ").append(row.label);
  ConfigItem slot;
  // A key the configuration does not know still gets a hint, its bare name, while valueOf leaves
  // its value blank.
  if (!findConfigSlot(row.key, slot)) return row.key;
  std::string hint = row.key;
  if (row.kind == SetupRowKind::listColour) {
    const std::vector<std::string> names = splitWords(slot.choices ? slot.choices : "");
    const auto i = static_cast<std::size_t>(row.index);
    hint.append(" (").append(i < names.size() ? names[i] : std::to_string(i + 1)).append("): a colour, 0 to 15");
    return hint;
  }
  return hint.append(": ").append(configValueRule(slot));
}

// Decides for Left and Right, and for Space as well.
bool steppedByArrows(const SetupRow& row, const ConfigItem& slot) {
  if (row.kind == SetupRowKind::listColour) return true;
  switch (slot.kind) {
    case ConfigKind::flag:
    case ConfigKind::byteFlag:
    case ConfigKind::choice:
    case ConfigKind::letter:
    case ConfigKind::colour:
      return true;
    case ConfigKind::byte:
    case ConfigKind::word:
    case ConfigKind::int16:
      // A plain number is stepped if it has listed choices or at most 16 values: 0 to 15
      // qualifies, 0 to 16 does not. Wider ranges have to be typed.
      return slot.choices != nullptr || slot.max - slot.min < 16;
    default:
      return false;
  }
}

// A value Enter opens a field for; Enter steps the others (a flag, a
// choice, a colour) as Space does.
bool typedIn(const SetupRow& row, const ConfigItem& slot) {
  // Short numeric ranges are both stepped and typed, so there Space steps and Enter opens the
  // field. A byteList is neither; runSetupScreen opens it as a list of its own.
  if (row.kind == SetupRowKind::listColour) return false;
  switch (slot.kind) {
    case ConfigKind::flag:
    case ConfigKind::byteFlag:
    case ConfigKind::choice:
    case ConfigKind::letter:
    case ConfigKind::colour:
    case ConfigKind::byteList:
      return false;
    default:
      return true;
  }
}

// The second remainder is needed because % keeps the sign in C++: from 0 back by 1 with count 16
// gives -1, then 15. count must not be 0.
int wrapped(int at, int delta, int count) { return ((at + delta) % count + count) % count; }

// The value one step on (delta 1) or back (-1) from the current one.
std::string steppedValue(const SetupRow& row, const ConfigItem& slot, int delta) {
  const std::string now = configValue(row.key);
  if (row.kind == SetupRowKind::listColour) {
    std::vector<int> values;
    for (const std::string& v : splitWords(now)) values.push_back(toNumber(v));
    const auto i = static_cast<std::size_t>(row.index);
    // Only the row's own colour moves, but the whole list is returned, because the list is one
    // setting: "1 7 12" with index 1 and delta 1 becomes "1 8 12".
    if (i < values.size()) values[i] = wrapped(values[i], delta, 16);
    return joined(values);
  }
  switch (slot.kind) {
    case ConfigKind::flag:
    case ConfigKind::byteFlag:
      return now == "on" ? "off" : "on";
    case ConfigKind::colour:
      return std::to_string(wrapped(toNumber(now), delta, 16));
    case ConfigKind::letter: {
      const std::string_view letters = slot.choices;
      const std::size_t at = letters.find(now.empty() ? '\0' : now[0]);
      // A value that is not among the letters counts as the first one, so a step on gives the
      // second and a step back the last. The choices below work the same way.
      const int i = at == std::string_view::npos ? 0 : static_cast<int>(at);
      return std::string(1, letters[static_cast<std::size_t>(wrapped(i, delta, static_cast<int>(letters.size())))]);
    }
    case ConfigKind::choice: {
      const std::vector<std::string> names = splitWords(slot.choices);
      const auto at = std::find(names.begin(), names.end(), now);
      const int i = at == names.end() ? 0 : static_cast<int>(at - names.begin());
      return names[static_cast<std::size_t>(wrapped(i, delta, static_cast<int>(names.size())))];
    }
    default: {
      const int n = toNumber(now, slot.min);
      // Wrapping is done on the distance from min: with a range of 1 to 8, a step on from 8 is
      // wrapped(7, 1, 8) = 0, which gives 1.
      if (!slot.choices) return std::to_string(slot.min + wrapped(n - slot.min, delta, slot.max - slot.min + 1));
      // A value between the listed ones steps from the one below it.
      std::vector<int> values;
      for (const std::string& v : splitWords(slot.choices)) values.push_back(toNumber(v));
      // Relies on the choices being listed in ascending order. With "300 1200 2400" and a current
      // value of 2000, at is 1, so a step on gives 2400 and a step back 300. A value below them
      // all counts as the first.
      int at = 0;
      for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] <= n) at = static_cast<int>(i);
      return std::to_string(values[static_cast<std::size_t>(wrapped(at, delta, static_cast<int>(values.size())))]);
    }
  }
}

void setValue(const std::string& key, std::string_view value, const ConfigItem& slot) {
  std::string problem;
  // settingChangedInSetup runs only once the value is accepted, since it acts on the stored
  // settings. A refused value is reported together with the rule for this setting.
  if (setConfigValue(key, value, problem)) {
    settingChangedInSetup(key);
    return;
  }
  messageBox(fittedProblem(problem), configValueRule(slot));
}

void editValue(const SetupRow& row, const ConfigItem& slot, int screenRow) {
  int maxLength = 12;
  // The cap of 255 is the capacity of the PString that editSettingInField edits in. Kinds other
  // than text, phone number and character keep the limit of 12.
  if (slot.kind == ConfigKind::text || slot.kind == ConfigKind::phoneNumber) maxLength = std::min(slot.max, 255);
  if (slot.kind == ConfigKind::character) maxLength = 1;
  editSettingInField(row.key, screenRow, kValueColumn, kValueWidth, maxLength);
}

// A colour list opens as one row a colour.
void openColourList(const SetupRow& row, const ConfigItem& slot) {
  SetupScreen list{row.label, {}};
  const std::vector<std::string> names = splitWords(slot.choices ? slot.choices : "");
  // For a colour list, slot.max is the number of colours. The rows share one key and differ in
  // index, which tells steppedValue which entry to change.
  for (int i = 0; i < slot.max; ++i) {
    std::string label = i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)] : std::to_string(i + 1);
    for (char& c : label)
      if (c == '_') c = ' ';
    // Together with the loop above this turns "bar_fore" into "Bar fore"; subtracting 32 makes a
    // small ASCII letter a capital.
    if (!label.empty()) label[0] = static_cast<char>(label[0] - (label[0] >= 'a' && label[0] <= 'z' ? 32 : 0));
    list.rows.push_back({SetupRowKind::listColour, label, row.key, i});
  }
  runSetupScreen(list);
}

// --- Drawing ------------------------------------------------------------------------
void drawRow(const SetupRow& row, int screenRow, bool current) {
  const std::uint8_t base = current ? barAttr() : valueAttr();
  // Blanks the whole row between the frame's sides first, so that nothing of a longer value stays
  // behind and the bar covers the full width.
  writeAt(std::string(static_cast<std::size_t>(kSetupRight - kSetupLeft - 1), ' '), screenRow, kSetupLeft + 1, base);
  std::string label = row.label.substr(0, static_cast<std::size_t>(kValueColumn - kLabelColumn - 1));
  writeAt(label, screenRow, kLabelColumn, current ? barAttr() : labelAttr());
  const RowValue v = valueOf(row);
  std::string text = v.text;
  // The longest colour name, "Light magenta", has 13 characters, so padding to 14 lines the
  // samples up below one another.
  if ((v.hasSample || !v.swatches.empty()) && text.size() < 14) text.resize(14, ' ');
  // A sample needs its eight cells and the blank before it, so a text cut to this room still lets
  // the sample end on the last value column.
  const std::size_t room = static_cast<std::size_t>(kValueWidth) - (v.hasSample ? kSampleWidth + 1 : 0);
  if (text.size() > room) text = text.substr(0, room - 1).append("\xAF");  // », the text goes on
  writeAt(text, screenRow, kValueColumn, base);
  int column = kValueColumn + static_cast<int>(text.size()) + 1;
  if (v.hasSample) writeAt(" Sample ", screenRow, column, v.sampleAttr);
  for (const std::uint8_t attr : v.swatches) {
    // A swatch is two cells and a gap. Those that would reach past the value area are left out, so
    // a long list may show only its first colours.
    if (column + 2 > kSetupRight - 1) break;
    writeAt("\xDB\xDB", screenRow, column, attr);
    column += 3;
  }
}

void drawScreen(const SetupScreen& screen, int current, int top) {
  drawFrame(frameAttr(), kSetupLeft, kSetupTop, kSetupRight, kSetupBottom, frameDouble);
  writeAt(std::string(1, ' ').append(screen.title) += ' ', kSetupTop, kSetupLeft + 3, frameAttr());
  // ╟───╢ between the list and the hint
  std::string rule(static_cast<std::size_t>(kSetupRight - kSetupLeft + 1), '\xC4');
  rule.front() = '\xC7';
  rule.back() = '\xB6';
  writeAt(rule, kHintRow - 1, kSetupLeft, frameAttr());
  const int count = static_cast<int>(screen.rows.size());
  for (int i = 0; i < kVisibleRows && top + i < count; ++i)
    drawRow(screen.rows[static_cast<std::size_t>(top + i)], kFirstRow + i, top + i == current);
  // The marks for more rows above or below lie on the frame itself, so they must be written after
  // drawFrame.
  if (top > 0) writeAt("\x18", kFirstRow, kSetupRight, frameAttr());
  if (top + kVisibleRows < count) writeAt("\x19", kLastRow, kSetupRight, frameAttr());
  std::string hint = count ? hintOf(screen.rows[static_cast<std::size_t>(current)]) : std::string();
  // Padding wipes a longer hint left from the row marked before; cutting keeps a long one off the
  // frame.
  hint.resize(static_cast<std::size_t>(kSetupRight - kSetupLeft - 3), ' ');
  writeAt(hint, kHintRow, kLabelColumn, makeAttr(7, 1));
  writeAt(" \x18\x19 choose  \x1B\x1A change  Enter edit or open  Esc back ", kSetupBottom, kSetupLeft + 3,
          frameAttr());
}

}  // namespace

// The mask keeps the index within the 16 names for any byte: 17 gives the name of colour 1.
std::string_view colourName(std::uint8_t colour) { return kColourNames[colour & 15]; }

namespace {
// The field editor's switches are everyone's: each caller sets its own and
// puts the others' back.
struct FieldSwitches {
  // The initialisers copy the switches at the moment an object is created, so it has to exist
  // before setFieldOptions is called. Nothing is put back until restore is called.
  bool letters = allowLetters, digits = allowDigits, punctuation = allowPunctuation, controls = allowControls,
       high = allowHighChars, upper = forceUpperCase, editKeys = allowEditKeys;
  void restore() const {
    allowLetters = letters, allowDigits = digits, allowPunctuation = punctuation, allowControls = controls;
    allowHighChars = high, forceUpperCase = upper, allowEditKeys = editKeys;
  }
};
}  // namespace

bool editSettingInField(const std::string& key, int row, int column, int width, int maxLength) {
  ConfigItem slot;
  // Leaves before the cursor or the field switches are touched, so there is nothing to put back.
  if (!findConfigSlot(key, slot)) return false;
  PString<255> text(configValue(key));
  const FieldSwitches theirs;
  setFieldOptions(1, 1, 0, 1, 1, 0, 1);
  int cursor = 0;
  bool changed = false;
  showCursor(true);
  for (;;) {
    // text is declared outside the loop, so after a refused value the field opens again with what
    // was typed, ready to be corrected. Escape leaves without setting anything.
    if (editField(fieldAttr(), column, row, text, maxLength, width, cursor) == fieldEscape) break;
    std::string problem;
    if (setConfigValue(key, text.view(), problem)) {
      settingChangedInSetup(key);
      // Tells that a value was accepted, even if it equals the old one.
      changed = true;
      break;
    }
    showCursor(false);
    messageBox(fittedProblem(problem), configValueRule(slot));
    showCursor(true);
  }
  // The cursor is left hidden, which is how the setup screens run; both ways out of the loop pass
  // here and through restore.
  showCursor(false);
  theirs.restore();
  return changed;
}

void runSetupScreen(const SetupScreen& screen) {
  const int count = static_cast<int>(screen.rows.size());
  int current = 0, top = 0;
  for (;;) {
    if (current < top) top = current;
    if (current >= top + kVisibleRows) top = current - kVisibleRows + 1;
    drawScreen(screen, current, top);
    const std::uint8_t key = readKeyWithClock();
    if (key == 27) return;
    // A screen without rows answers only to Esc; below this point current is a valid index.
    if (count == 0) continue;
    const SetupRow& row = screen.rows[static_cast<std::size_t>(current)];
    ConfigItem slot;
    // Also fills slot, which the branches below may use only when isValue is true.
    const bool isValue = row.kind != SetupRowKind::link && findConfigSlot(row.key, slot);
    if (key == 13 || key == ' ') {
      if (row.kind == SetupRowKind::link) {
        // Space does nothing on a link. The call returns when the opened screen is left, and this
        // loop goes on with the same row marked.
        if (key == 13 && row.open) row.open(row.index);
      } else if (isValue && steppedByArrows(row, slot) && (key == ' ' || !typedIn(row, slot))) {
        setValue(row.key, steppedValue(row, slot, 1), slot);
      } else if (isValue && key == 13 && slot.kind == ConfigKind::byteList) {
        openColourList(row, slot);
      } else if (isValue && key == 13) {
        // The field has to lie over the row as drawn, so the list index is turned into a screen
        // row by way of top.
        editValue(row, slot, kFirstRow + current - top);
      }
      continue;
    }
    // A key of 0 announces an extended key whose scan code is the next byte; it has to be read
    // here, or the next pass would take it for a plain key.
    if (key != 0) continue;
    const std::uint8_t code = readKeyWithClock();
    if (code == platform::scan::left || code == platform::scan::right) {
      if (isValue && steppedByArrows(row, slot))
        setValue(row.key, steppedValue(row, slot, code == platform::scan::right ? 1 : -1), slot);
      continue;
    }
    switch (code) {
      // Up and Down wrap around at the ends of the list, while PgUp and PgDn stop there.
      case platform::scan::up: current = current > 0 ? current - 1 : count - 1; break;
      case platform::scan::down: current = current + 1 < count ? current + 1 : 0; break;
      case platform::scan::pgUp: current = std::max(0, current - kVisibleRows); break;
      case platform::scan::pgDn: current = std::min(count - 1, current + kVisibleRows); break;
      case platform::scan::home: current = 0; break;
      case platform::scan::end: current = count - 1; break;
      default: break;
    }
  }
}
