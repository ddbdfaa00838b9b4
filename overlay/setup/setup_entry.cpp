// Entry 21, the setup: every setting of TELVOR.CFG in menus. The menus of
// the plain settings are made from configItems, one for each group of
// rows, so a row added there is shown here. The protocol table, the logon
// records, the translation tables and the key macros get screens of their
// own, made from the keys the reader knows for them. Leaving asks nothing:
// what changed takes effect and is saved.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ground/session.h"
#include "overlay/config/config.h"
#include "overlay/config/config_items.h"
#include "overlay/entries.h"
#include "overlay/setup/setup_screen.h"
#include "platform/pc/text_page.h"
#include "ui/frames.h"
#include "ui/screen.h"
#include "ui/status_line.h"

namespace {

// The groups of configItems in the order their first rows come.
std::vector<const ConfigGroup*> groupsInOrder() {
  std::vector<const ConfigGroup*> groups;
  for (std::size_t i = 0; i < configItemCount; ++i) {
    const ConfigGroup* g = &configGroupOf(i);
    if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
  }
  return groups;
}

void openGroup(int index) {
  const std::vector<const ConfigGroup*> groups = groupsInOrder();
  const ConfigGroup* group = groups[static_cast<std::size_t>(index)];
  SetupScreen screen{group->title, {}};
  for (std::size_t i = 0; i < configItemCount; ++i)
    if (&configGroupOf(i) == group)
      screen.rows.push_back({SetupRowKind::setting, configLabelOf(configItems[i]), configItems[i].key});
  runSetupScreen(screen);
}

// The fields of a protocol ("protocol.a.name") and of a logon record
// ("logon.1.prompt") by the reader's names; a field the reader has and this
// table not is shown by its name.
struct FieldLabel {
  const char* field;
  const char* label;
};
constexpr FieldLabel kFieldLabels[] = {
    {"name", "Name"},
    {"command", "Command: //ZMODEM or a program"},
    {"upload", "Upload parameters"},
    {"download", "Download parameters"},
    {"autostart", "Auto-start text"},
    {"ask_name", "Ask for a name to download"},
    {"use_download_dir", "Download into its folder"},
    {"autostart_on", "Auto-start on"},
    {"prompt", "Prompt text"},
    {"prompt_char", "Prompt character"},
    {"pause", "Pause after a text (10 ms)"},
    {"send_ua", "Send %Ua and CR"},
    {"send_ub", "Send %Ub and CR"},
    {"send_uc", "Send %Uc and CR"},
};

std::string fieldLabel(std::string_view field) {
  for (const FieldLabel& f : kFieldLabels)
    if (field == f.field) return f.label;
  return std::string(field);
}

std::vector<std::string> keysStartingWith(std::string_view prefix) {
  std::vector<std::string> keys;
  for (std::string& key : configKeys())
    if (key.starts_with(prefix)) keys.push_back(std::move(key));
  return keys;
}

void openRecord(const std::string& title, const std::string& prefix) {
  SetupScreen screen{title, {}};
  for (const std::string& key : keysStartingWith(prefix))
    screen.rows.push_back({SetupRowKind::setting, fieldLabel(std::string_view(key).substr(prefix.size())), key});
  runSetupScreen(screen);
}

// --- The protocol table -----------------------------------------------------------
char protocolLetter(int i) { return static_cast<char>('A' + i); }
std::string protocolPrefix(int i) {
  std::string prefix = "protocol.";
  prefix += static_cast<char>('a' + i);
  return prefix += '.';
}
void openProtocol(int i) { openRecord(std::string("Protocol ") + protocolLetter(i), protocolPrefix(i)); }
std::string protocolSummary(int i) {
  const ProtocolEntry& entry = setupRecord.protocol(protocolLetter(i));
  std::string text = entry.name.str();
  if (!entry.command.empty()) text.append(text.empty() ? "" : "  ").append(entry.command.view());
  return text;
}
void openProtocolTable(int) {
  SetupScreen screen{"Transfer protocols", {}};
  for (int i = 0; i < kProtocolCount; ++i)
    screen.rows.push_back(
        {SetupRowKind::link, std::string("Protocol ") + protocolLetter(i), {}, i, openProtocol, protocolSummary});
  runSetupScreen(screen);
}

// --- The logon records --------------------------------------------------------------
std::string logonTitle(int i) { return std::string("Logon record ").append(std::to_string(i + 1)); }
void openLogon(int i) { openRecord(logonTitle(i), std::string("logon.").append(std::to_string(i + 1)) += '.'); }
std::string logonSummary(int i) { return logonRecords[i].promptText.str(); }
void openLogonRecords(int) {
  SetupScreen screen{"Auto-logon records", {}};
  for (int i = 0; i < kLogonRecordCount; ++i)
    screen.rows.push_back({SetupRowKind::link, logonTitle(i), {}, i, openLogon, logonSummary});
  runSetupScreen(screen);
}

// --- The translation tables ----------------------------------------------------------
const char* const kTranslationPrefixes[] = {"receive.", "send."};
const char* const kTranslationTitles[] = {"Received bytes", "Typed bytes"};

void openTranslation(int which) {
  SetupScreen screen{kTranslationTitles[which], {}};
  const std::string prefix = kTranslationPrefixes[which];
  char label[32];
  for (const std::string& key : keysStartingWith(prefix)) {
    int byte = 0;
    std::from_chars(key.data() + prefix.size(), key.data() + key.size(), byte);
    std::snprintf(label, sizeof label, "Byte %3d (%02Xh) %c", byte, byte, byte ? static_cast<char>(byte) : ' ');
    screen.rows.push_back({SetupRowKind::setting, label, key});
  }
  runSetupScreen(screen);
}
std::string translationSummary(int which) {
  const std::uint8_t* table = which ? sendTable : receiveTable;
  int replaced = 0;
  for (int i = 0; i < 256; ++i) replaced += table[i] != i;
  return replaced ? std::to_string(replaced).append(replaced == 1 ? " byte replaced" : " bytes replaced")
                  : std::string("none replaced");
}
void openTranslations(int) {
  SetupScreen screen{"Translation tables", {}};
  for (int which = 0; which < 2; ++which)
    screen.rows.push_back(
        {SetupRowKind::link, kTranslationTitles[which], {}, which, openTranslation, translationSummary});
  runSetupScreen(screen);
}

void openMacroMenu(int) { runMacroMenu(); }

SetupScreen mainMenu() {
  SetupScreen menu{"Setup", {}};
  const std::vector<const ConfigGroup*> groups = groupsInOrder();
  for (std::size_t g = 0; g < groups.size(); ++g)
    menu.rows.push_back({SetupRowKind::link, groups[g]->title, {}, static_cast<int>(g), openGroup});
  menu.rows.push_back({SetupRowKind::link, "Transfer protocols", {}, 0, openProtocolTable});
  menu.rows.push_back({SetupRowKind::link, "Auto-logon records", {}, 0, openLogonRecords});
  menu.rows.push_back({SetupRowKind::link, "Translation tables", {}, 0, openTranslations});
  menu.rows.push_back({SetupRowKind::link, "Key macros", {}, 0, openMacroMenu});
  return menu;
}

bool reopensLine(std::string_view key) {
  for (std::size_t i = 0; i < configItemCount; ++i)
    if (key == configItems[i].key) return configGroupOf(i).reopensLine;
  return false;
}

}  // namespace

void settingChangedInSetup(std::string_view key) {
  // The status line takes the bottom row from the terminal or gives it
  // back; the rows are saved with it, and the lines tell a host in a call.
  if (key == "statusline") {
    std::string ignored;
    setConfigValue("terminal_rows", statusLineShown ? "24" : "25", ignored);
  }
  if (key == "statusline" || key == "terminal_rows") setTerminalRows(terminalRows);
  // The status line below the setup shows its colours and settings as
  // they are set.
  refreshStatusLine();
}

void finishSettingsChange(const std::vector<std::string>& snapshot) {
  const std::vector<std::string> changed = configKeysChangedSince(snapshot);
  if (!changed.empty()) {
    // Re-opening empties the driver's rings: only what the driver or the
    // line takes at open is worth that.
    if (std::any_of(changed.begin(), changed.end(), reopensLine)) reopenLine();
    else applySettingsBesideTheLine();
    if (!saveConfigurationChangedSince(snapshot)) messageBox("Problem writing file", kConfigFile);
  }
  refreshStatusLine();
}

std::int16_t entrySetup(OverlayArgs&) {
  const ConfigSnapshot before = configSnapshot();
  static ScreenImage saved;
  saveOrRestoreScreen(saved, true);
  const bool cursorWasHidden = platform::cursorHidden();
  showCursor(false);
  runSetupScreen(mainMenu());
  saveOrRestoreScreen(saved, false);
  showCursor(!cursorWasHidden);
  finishSettingsChange(before);
  return 1;
}
