#include "overlay/config/config.h"

#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "ground/default_keys.h"
#include "ground/session.h"
#include "overlay/config/config_items.h"
#include "overlay/config/config_values.h"
#include "overlay/config/key_names.h"
#include "overlay/tools/keyboard_lock.h"
#include "overlay/tools/toll_lookup.h"
#include "overlay/tools/world_time.h"
#include "platform/dos/dos_files.h"
#include "platform/line/line_socket.h"
#include "ui/macros.h"
#include "ui/screen.h"

namespace {

constexpr const char* kTempFile = "TELVOR.$CF";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool parseNumber(std::string_view text, int base, long& out) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return error == std::errc() && end == text.data() + text.size();
}

bool parseFlag(std::string_view text, bool& out) {
  const std::string v = lower(text);
  if (v == "on" || v == "yes" || v == "true" || v == "1") return out = true, true;
  if (v == "off" || v == "no" || v == "false" || v == "0") return out = false, true;
  return false;
}

// A PString of any capacity, seen through its byte-exact layout.
void assignPString(void* target, std::size_t capacity, std::string_view text) {
  auto* bytes = static_cast<std::uint8_t*>(target);
  const std::size_t n = std::min(text.size(), capacity);
  bytes[0] = static_cast<std::uint8_t>(n);
  std::memcpy(bytes + 1, text.data(), n);
}
std::string_view pstringView(const void* target, std::size_t capacity) {
  return pstringIn(static_cast<const std::uint8_t*>(target), capacity);
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != ',') ++j;
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// A text of one of the forms: a word (letters in either case), or a prefix
// ending in ':' with something after it.
bool takesAForm(std::string_view forms, std::string_view value) {
  for (const std::string_view form : words(forms)) {
    const bool prefix = form.back() == ':';
    if (prefix ? value.size() > form.size() && lower(value.substr(0, form.size())) == form : lower(value) == form)
      return true;
  }
  return false;
}

// Reads a value into target, which has the slot's layout; false (target
// untouched) when the value is not one the slot can hold.
bool readValue(const ConfigItem& item, std::string_view value, void* target) {
  long n = 0;
  switch (item.kind) {
    case ConfigKind::flag:
      return parseFlag(value, *static_cast<bool*>(target));
    case ConfigKind::byteFlag: {
      bool on = false;
      if (!parseFlag(value, on)) return false;
      *static_cast<std::uint8_t*>(target) = on ? 1 : 0;
      return true;
    }
    case ConfigKind::byte:
    case ConfigKind::colour:
    case ConfigKind::word:
    case ConfigKind::dword:
    case ConfigKind::int16:
    case ConfigKind::hexWord: {
      if (item.kind == ConfigKind::hexWord) {
        std::string_view digits = value;
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
        if (!digits.empty() && (digits.back() == 'h' || digits.back() == 'H')) digits.remove_suffix(1);
        if (!parseNumber(digits, 16, n)) return false;
      } else if (!parseNumber(value, 10, n)) {
        return false;
      }
      if (n < item.min || n > item.max) return false;
      if (item.kind == ConfigKind::byte || item.kind == ConfigKind::colour)
        *static_cast<std::uint8_t*>(target) = static_cast<std::uint8_t>(n);
      else if (item.kind == ConfigKind::int16) *static_cast<std::int16_t*>(target) = static_cast<std::int16_t>(n);
      else if (item.kind == ConfigKind::dword) *static_cast<std::uint32_t*>(target) = static_cast<std::uint32_t>(n);
      else *static_cast<std::uint16_t*>(target) = static_cast<std::uint16_t>(n);
      return true;
    }
    case ConfigKind::letter: {
      if (value.size() != 1) return false;
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
      if (!std::strchr(item.choices, c)) return false;
      *static_cast<std::uint8_t*>(target) = static_cast<std::uint8_t>(c);
      return true;
    }
    case ConfigKind::character:
      // Empty is the only way a file can say "no character" (0).
      if (value.size() > 1) return false;
      *static_cast<std::uint8_t*>(target) = value.empty() ? 0 : static_cast<std::uint8_t>(value[0]);
      return true;
    case ConfigKind::choice: {
      const auto names = words(item.choices);
      const std::string v = lower(value);
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (v == names[i]) {
          *static_cast<std::uint8_t*>(target) = static_cast<std::uint8_t>(i);
          return true;
        }
      }
      return false;
    }
    case ConfigKind::text:
      if (value.size() > static_cast<std::size_t>(item.max) || value.size() < static_cast<std::size_t>(item.min))
        return false;
      if (item.choices && !takesAForm(item.choices, value)) return false;
      assignPString(target, static_cast<std::size_t>(item.max), value);
      return true;
    case ConfigKind::caretText: {
      const std::string bytes = caretBytes(value);
      if (bytes.size() > static_cast<std::size_t>(item.max)) return false;
      assignPString(target, static_cast<std::size_t>(item.max), bytes);
      return true;
    }
    case ConfigKind::phoneNumber:
      // Checked here so that a number the lookup could not use is reported
      // at start-up, not met later as a silent "Unknown".
      if (value.size() > static_cast<std::size_t>(item.max)) return false;
      if (!value.empty() && !ownNumberUsable(value)) return false;
      assignPString(target, static_cast<std::size_t>(item.max), value);
      return true;
    case ConfigKind::passwordHash:
      // A hash the lock could not check would lock a keyboard for good.
      if (value.size() > static_cast<std::size_t>(item.max)) return false;
      if (!value.empty() && !passwordHashUsable(value)) return false;
      assignPString(target, static_cast<std::size_t>(item.max), value);
      return true;
    case ConfigKind::timeZone:
      if (value.size() > static_cast<std::size_t>(item.max)) return false;
      if (!value.empty() && !timeZoneAcceptable(value)) return false;
      assignPString(target, static_cast<std::size_t>(item.max), value);
      return true;
    case ConfigKind::address:
      if (value.size() > static_cast<std::size_t>(item.max)) return false;
      if (!value.empty() && !platform::isNumericAddress(value)) return false;
      assignPString(target, static_cast<std::size_t>(item.max), value);
      return true;
    case ConfigKind::hostUser:
      if (value.size() > static_cast<std::size_t>(item.max)) return false;
      if (!value.empty() && !hostUserTextValid(value)) return false;
      assignPString(target, static_cast<std::size_t>(item.max), value);
      return true;
    case ConfigKind::byteList: {
      const auto parts = words(value);
      if (parts.size() != static_cast<std::size_t>(item.max)) return false;
      std::uint8_t bytes[16];
      for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!parseNumber(parts[i], 10, n) || n < 0 || n > 15) return false;
        bytes[i] = static_cast<std::uint8_t>(n);
      }
      std::memcpy(target, bytes, parts.size());
      return true;
    }
  }
  return false;
}

std::string formatValue(const ConfigItem& item, const void* target) {
  char buffer[16];
  switch (item.kind) {
    case ConfigKind::flag:
      return *static_cast<const bool*>(target) ? "on" : "off";
    case ConfigKind::byteFlag:
      return *static_cast<const std::uint8_t*>(target) ? "on" : "off";
    case ConfigKind::byte:
    case ConfigKind::colour:
      return std::to_string(*static_cast<const std::uint8_t*>(target));
    case ConfigKind::word:
      return std::to_string(*static_cast<const std::uint16_t*>(target));
    case ConfigKind::dword:
      return std::to_string(*static_cast<const std::uint32_t*>(target));
    case ConfigKind::int16:
      return std::to_string(*static_cast<const std::int16_t*>(target));
    case ConfigKind::hexWord:
      std::snprintf(buffer, sizeof buffer, "%X", *static_cast<const std::uint16_t*>(target));
      return buffer;
    case ConfigKind::letter:
      return std::string(1, static_cast<char>(*static_cast<const std::uint8_t*>(target)));
    case ConfigKind::character: {
      const std::uint8_t c = *static_cast<const std::uint8_t*>(target);
      return c ? std::string(1, static_cast<char>(c)) : std::string();
    }
    case ConfigKind::choice: {
      const auto names = words(item.choices);
      const std::uint8_t i = *static_cast<const std::uint8_t*>(target);
      return i < names.size() ? std::string(names[i]) : std::string(names.back());
    }
    case ConfigKind::text:
    case ConfigKind::phoneNumber:
    case ConfigKind::passwordHash:
    case ConfigKind::timeZone:
    case ConfigKind::address:
    case ConfigKind::hostUser:
      return std::string(pstringView(target, static_cast<std::size_t>(item.max)));
    case ConfigKind::caretText: {
      // A line ends at LF and loses a CR before it; as "^J" and "^M" they
      // come back as they were.
      std::string out;
      for (const char c : pstringView(target, static_cast<std::size_t>(item.max))) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b >= 1 && b < 32) out.push_back('^'), out.push_back(static_cast<char>(b + 64));
        else out.push_back(c);
      }
      return out;
    }
    case ConfigKind::byteList: {
      std::string out;
      for (int i = 0; i < item.max; ++i) {
        if (i) out += ' ';
        out += std::to_string(static_cast<const std::uint8_t*>(target)[i]);
      }
      return out;
    }
  }
  return {};
}

std::string currentValue(const ConfigItem& item) { return formatValue(item, item.target); }

// The value as the slot would hold it, in the writer's form ("yes" gives
// "on", "0x3f8" gives "3F8"); false when the slot cannot hold it. Nothing
// is changed.
bool normalValue(const ConfigItem& item, std::string_view value, std::string& out) {
  alignas(std::max_align_t) std::uint8_t scratch[256] = {};  // the largest slot: a PString<255>
  if (item.kind == ConfigKind::text && item.max > 255) return false;
  if (!readValue(item, value, scratch)) return false;
  out = formatValue(item, scratch);
  return true;
}

// Quotes keep what reading the line would trim off its ends (spaces, tabs,
// a CR before the line end) and a value that itself starts and ends with a
// quote.
std::string quoteIfNeeded(std::string_view value) {
  const bool needs = !value.empty() && (value.front() == ' ' || value.back() == ' ' || value.front() == '\t' ||
                                        value.back() == '\t' || value.back() == '\r' ||
                                        (value.front() == '"' && value.back() == '"'));
  if (!needs) return std::string(value);
  std::string quoted;
  quoted.reserve(value.size() + 2);
  quoted.push_back('"');
  quoted.append(value);
  quoted.push_back('"');
  return quoted;
}

std::string keyLine(std::string_view key, std::string_view value) {
  std::string line(key);
  line.append(" = ").append(quoteIfNeeded(value)) += '\n';
  return line;
}

ConfigItem slotOf(ConfigKind kind, void* target, int min, int max) {
  return {nullptr, kind, target, min, max, nullptr, nullptr};
}
ConfigItem macroSlot(int code) { return slotOf(ConfigKind::text, &KeyMacroTable[code], 0, 50); }
ConfigItem translationSlot(std::uint8_t* table, int from) { return slotOf(ConfigKind::byte, &table[from], 0, 255); }

// prefix + name, built by appending (GCC 12 at -O3 warns falsely of
// "text" + std::string).
std::string keyName(std::string_view prefix, std::string_view name) {
  std::string key(prefix);
  key.append(name);
  return key;
}

struct ProtocolField {
  const char* name;
  std::size_t offset;
  std::size_t capacity;  // 0: a flag byte
  bool caret = false;    // control characters in caret notation
};
const ProtocolField protocolFields[] = {
    {"name", offsetof(ProtocolEntry, name), 25},
    {"command", offsetof(ProtocolEntry, command), 121},
    {"upload", offsetof(ProtocolEntry, uploadParams), 40},
    {"download", offsetof(ProtocolEntry, downloadParams), 40},
    // Start texts are often control characters (ZMODEM's begins with CAN).
    {"autostart", offsetof(ProtocolEntry, autoStartText), 40, true},
    {"ask_name", offsetof(ProtocolEntry, askNameOnDownload), 0},
    {"use_download_dir", offsetof(ProtocolEntry, useDownloadDir), 0},
    {"autostart_on", offsetof(ProtocolEntry, autoStartEnabled), 0},
};

ConfigItem protocolSlot(char letter, const ProtocolField& field) {
  auto* entry = reinterpret_cast<std::uint8_t*>(&setupRecord.protocol(letter));
  if (field.capacity == 0) return slotOf(ConfigKind::byteFlag, entry + field.offset, 0, 1);
  return slotOf(field.caret ? ConfigKind::caretText : ConfigKind::text, entry + field.offset, 0,
                static_cast<int>(field.capacity));
}

// "protocol.X.FIELD"
bool findProtocol(std::string_view key, ConfigItem& slot) {
  if (key.size() < 12 || key.substr(0, 9) != "protocol." || key[10] != '.') return false;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(key[9])));
  if (letter < 'A' || letter > 'J') return false;
  for (const auto& field : protocolFields) {
    if (key.substr(11) != field.name) continue;
    slot = protocolSlot(letter, field);
    return true;
  }
  return false;
}

// The fields of "logon.N.FIELD", in the order the writer puts them.
const char* const logonFields[] = {"prompt", "prompt_char", "pause", "send_ua", "send_ub", "send_uc"};

ConfigItem logonSlot(LogonRecord& record, std::string_view field) {
  if (field == "prompt") return slotOf(ConfigKind::text, &record.promptText, 0, 40);
  if (field == "prompt_char") return slotOf(ConfigKind::character, &record.promptCharacter, 0, 0);
  if (field == "pause") return slotOf(ConfigKind::byte, &record.pauseTens, 0, 255);
  if (field == "send_ua") return slotOf(ConfigKind::byteFlag, &record.sendFirst, 0, 1);
  if (field == "send_ub") return slotOf(ConfigKind::byteFlag, &record.sendSecond, 0, 1);
  if (field == "send_uc") return slotOf(ConfigKind::byteFlag, &record.sendThird, 0, 1);
  return slotOf(ConfigKind::flag, nullptr, 0, 0);
}

// "logon.N.FIELD", N from 1 to 10: the auto-logon records.
bool findLogon(std::string_view key, ConfigItem& slot) {
  if (key.substr(0, 6) != "logon.") return false;
  const std::size_t dot = key.find('.', 6);
  long n = 0;
  if (dot == std::string_view::npos || !parseNumber(key.substr(6, dot - 6), 10, n) || n < 1 || n > kLogonRecordCount)
    return false;
  slot = logonSlot(logonRecords[n - 1], key.substr(dot + 1));
  return slot.target != nullptr;
}

ConfigItem hostUserSlot(int n) { return slotOf(ConfigKind::hostUser, &hostUsers[n - 1], 0, 160); }

// "host_user.N", N from 1 to kHostUserCount: host mode's callers.
bool findHostUser(std::string_view key, ConfigItem& slot) {
  constexpr std::string_view prefix = "host_user.";
  long n = 0;
  if (!key.starts_with(prefix) || !parseNumber(key.substr(prefix.size()), 10, n) || n < 1 || n > kHostUserCount)
    return false;
  slot = hostUserSlot(static_cast<int>(n));
  return true;
}

// "receive.N" or "send.N" = M
bool findTranslation(std::string_view key, ConfigItem& slot) {
  std::uint8_t* table = nullptr;
  std::string_view index;
  if (key.substr(0, 8) == "receive.") table = receiveTable, index = key.substr(8);
  else if (key.substr(0, 5) == "send.") table = sendTable, index = key.substr(5);
  else return false;
  long from = 0;
  if (!parseNumber(index, 10, from) || from < 0 || from > 255) return false;
  slot = translationSlot(table, static_cast<int>(from));
  return true;
}

enum class KeyLookup : std::uint8_t { unknown, found, commandSlot };

// Where the value of a key (in lower case) lives, for every key form.
KeyLookup findSlot(std::string_view key, ConfigItem& slot) {
  for (std::size_t i = 0; i < configItemCount; ++i) {
    if (key == configItems[i].key) {
      slot = configItems[i];
      return KeyLookup::found;
    }
  }
  if (key.substr(0, 4) == "key.") {
    const int code = keyCodeFromName(key.substr(4));
    if (code == kCommandSlot) return KeyLookup::commandSlot;
    if (code >= 0) {
      slot = macroSlot(code);
      return KeyLookup::found;
    }
  }
  if (findProtocol(key, slot) || findTranslation(key, slot) || findLogon(key, slot) || findHostUser(key, slot))
    return KeyLookup::found;
  return KeyLookup::unknown;
}

// A line as reading sees it: blank (or a comment), without "=", or a key
// and its value. The positions are in the line's own text.
struct ConfigLine {
  enum Kind : std::uint8_t { blank, noEquals, keyValue } kind = blank;
  std::string key;          // lower case
  std::string_view value;   // without its quotes
  std::size_t valueStart = 0;  // the value as written, quotes included
  std::size_t valueEnd = 0;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

ConfigLine splitLine(std::string_view text) {
  ConfigLine out;
  std::size_t begin = 0, end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && (isBlank(text[end - 1]) || text[end - 1] == '\r')) --end;
  if (begin == end || text[begin] == '#') return out;
  const std::size_t eq = text.find('=', begin);
  if (eq >= end) {
    out.kind = ConfigLine::noEquals;
    return out;
  }
  out.kind = ConfigLine::keyValue;
  out.key = lower(trim(text.substr(begin, eq - begin)));
  std::size_t start = eq + 1;
  while (start < end && isBlank(text[start])) ++start;
  out.valueStart = start;
  out.valueEnd = end;
  std::string_view value = text.substr(start, end - start);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  out.value = value;
  return out;
}

// One key in the writer's order, for every setting the file can hold.
struct WriterKey {
  std::string preface;  // the blank line and comments the writer puts above it
  std::string key;
  ConfigItem slot;
  bool written;  // a new file has the line: the plain settings always, the
                 // other forms only where they hold something
};

// The same settings in the same order whatever their values; only
// `written` and where a section's heading goes depend on them.
std::vector<WriterKey> writerKeys() {
  std::vector<WriterKey> out;
  out.reserve(configItemCount + kKeyMacroCount + 512 + 80 + 6 * kLogonRecordCount + kHostUserCount);
  for (std::size_t i = 0; i < configItemCount; ++i) {
    const ConfigItem& item = configItems[i];
    std::string preface;
    if (item.comment) {
      preface = "\n";
      std::string_view comment = item.comment;
      while (!comment.empty()) {
        const std::size_t nl = comment.find('\n');
        preface.append("# ").append(comment.substr(0, nl)) += '\n';
        comment.remove_prefix(nl == std::string_view::npos ? comment.size() : nl + 1);
      }
    }
    out.push_back({std::move(preface), item.key, item, true});
  }
  // A section's heading goes above its first written key.
  std::string heading;
  auto add = [&](std::string key, const ConfigItem& slot, bool written) {
    out.push_back({written ? std::move(heading) : std::string(), std::move(key), slot, written});
    if (written) heading.clear();
  };
  heading = "\n# Key macros: key.NAME = text (\"!\" command, \"#\" exit code, \"$\" send, \"@\" function)\n";
  bool boundByDefault[kKeyMacroCount] = {};
  for (int i = 0; i < defaultKeyMacroCount; ++i) boundByDefault[defaultKeyMacros[i].code] = true;
  for (int code = 0; code < kKeyMacroCount; ++code) {
    if (code == kCommandSlot) continue;
    // A key the defaults bind is written even when emptied, so that it stays
    // empty when the file is read over the defaults.
    add(keyName("key.", keyNameOfCode(static_cast<std::uint8_t>(code))), macroSlot(code),
        !KeyMacroTable[code].empty() || boundByDefault[code]);
  }
  heading = "\n# Translation: receive.N / send.N = byte that replaces N\n";
  for (int i = 0; i < 256; ++i) {
    add(keyName("receive.", std::to_string(i)), translationSlot(receiveTable, i), receiveTable[i] != i);
    add(keyName("send.", std::to_string(i)), translationSlot(sendTable, i), sendTable[i] != i);
  }
  heading = "\n# Transfer protocols A to J\n";
  for (char letter = 'A'; letter <= 'J'; ++letter) {
    const ProtocolEntry& entry = setupRecord.protocol(letter);
    const bool written = !entry.name.empty() || !entry.command.empty();
    for (const auto& field : protocolFields)
      add(keyName(keyName("protocol.", std::string(1, static_cast<char>(letter - 'A' + 'a'))) + '.', field.name),
          protocolSlot(letter, field), written);
  }
  heading = "\n# Auto-logon records 1 to 10 (the dialing entry chooses one)\n";
  for (int n = 1; n <= kLogonRecordCount; ++n) {
    LogonRecord& r = logonRecords[n - 1];
    const bool written = !r.promptText.empty() || r.promptCharacter;
    for (const char* field : logonFields) {
      const bool isChar = std::strcmp(field, "prompt_char") == 0;
      add(keyName(keyName("logon.", std::to_string(n)) + '.', field), logonSlot(r, field),
          written && (!isChar || r.promptCharacter));
    }
  }
  heading = "\n# Host mode's callers: host_user.N = NAME:HASH (N = 1-20), the password as a salted\n"
            "# hash; add them and set their passwords in host mode (Alt-U)\n";
  for (int n = 1; n <= kHostUserCount; ++n)
    add(keyName("host_user.", std::to_string(n)), hostUserSlot(n), !hostUsers[n - 1].empty());
  return out;
}

// What each key of writerKeys() holds right after resetConfiguration():
// what a key that no line of the file names reads as. Empty until the
// first reset.
std::vector<std::string> defaultValues;

// The text of a line with its value replaced, the rest of it as it was.
std::string withValue(std::string_view text, const ConfigLine& line, std::string_view value) {
  std::string out(text.substr(0, line.valueStart));
  std::size_t rest = line.valueEnd;
  if (line.valueStart == line.valueEnd) {
    // Nothing after the "=": the value is put after one blank, as the
    // writer puts it, and the blanks that were there go.
    out += ' ';
    while (rest < text.size() && isBlank(text[rest])) ++rest;
  }
  out += quoteIfNeeded(value);
  out += text.substr(rest);
  return out;
}

std::string withLineEnds(std::string_view text, bool crlf) {
  std::string out;
  for (char c : text) {
    if (c == '\n' && crlf) out += '\r';
    out += c;
  }
  return out;
}

// The file's own text with the settings in force: the line that names a
// key last gets the key's value where it differs from what the file gives
// (a line of a bad value too, since the value set now is what that line
// was meant to say); keys a new file has but this one does not are added at
// the end in the writer's order. Everything else stays byte for byte. When
// no setting differs from what the file gives, the text is returned as it
// was. With `only`, the settings it does not mark are left as the file has
// them, even where the session now differs.
std::string mergedConfiguration(std::string_view old, const std::vector<bool>* only = nullptr) {
  const std::vector<WriterKey> keys = writerKeys();
  std::unordered_map<const void*, std::size_t> indexOf;
  indexOf.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) indexOf[keys[i].slot.target] = i;

  struct Line {
    std::size_t begin, end, next;  // its text is [begin, end), its line end [end, next)
    ConfigLine parts;
  };
  std::vector<Line> lines;
  const std::size_t bom = old.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (std::size_t at = bom; at < old.size();) {
    const std::size_t nl = old.find('\n', at);
    const std::size_t end = nl == std::string_view::npos ? old.size() : nl;
    lines.push_back({at, end, nl == std::string_view::npos ? end : nl + 1, splitLine(old.substr(at, end - at))});
    at = lines.back().next;
  }
  const std::size_t firstEnd = old.find('\n');
  const bool crlf = firstEnd != std::string_view::npos && firstEnd > 0 && old[firstEnd - 1] == '\r';

  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> lastNaming(keys.size(), kNone);
  std::vector<std::string> fileGives(keys.size());
  std::vector<bool> givenByLine(keys.size(), false);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const ConfigLine& parts = lines[n].parts;
    ConfigItem slot;
    if (parts.kind != ConfigLine::keyValue || findSlot(parts.key, slot) != KeyLookup::found) continue;
    const auto found = indexOf.find(slot.target);
    if (found == indexOf.end()) continue;
    const std::size_t i = found->second;
    lastNaming[i] = n;
    std::string normal;
    if (normalValue(slot, parts.value, normal)) fileGives[i] = std::move(normal), givenByLine[i] = true;
  }

  std::vector<std::string> replaced(lines.size());
  std::vector<bool> isReplaced(lines.size(), false);
  std::string added;
  bool changed = false;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (only && !(*only)[i]) continue;
    const WriterKey& key = keys[i];
    const std::string now = currentValue(key.slot);
    const bool named = lastNaming[i] != kNone;
    const std::string* given = givenByLine[i] ? &fileGives[i] : defaultValues.empty() ? nullptr : &defaultValues[i];
    if (given && *given == now) {
      if (key.written && !named) added += key.preface + keyLine(key.key, now);
      continue;
    }
    // Before the first reset the defaults are not known: a key no line
    // names is then written where a new file has it.
    if (!given && !named && !key.written) continue;
    changed = true;
    if (named) {
      const Line& line = lines[lastNaming[i]];
      replaced[lastNaming[i]] = withValue(old.substr(line.begin, line.end - line.begin), line.parts, now);
      isReplaced[lastNaming[i]] = true;
    } else {
      added += (key.written ? key.preface : std::string()) + keyLine(key.key, now);
    }
  }
  if (!changed) return std::string(old);
  if (lines.empty()) return std::string(old.substr(0, bom)) + configurationText();

  std::string out(old.substr(0, bom));
  out.reserve(old.size() + added.size());
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const Line& line = lines[n];
    if (isReplaced[n]) out += replaced[n], out += old.substr(line.end, line.next - line.end);
    else out += old.substr(line.begin, line.next - line.begin);
  }
  if (!added.empty() && !old.ends_with('\n')) out += crlf ? "\r\n" : "\n";
  out += withLineEnds(added, crlf);
  return out;
}

// The file's bytes; 0, the open's DOS error, or kReadFailed.
constexpr std::uint16_t kReadFailed = 0xFFFF;
std::uint16_t readConfigFile(std::string& text) {
  platform::DosFile file;
  const std::uint16_t error = file.open(kConfigFile, platform::DosOpenMode::read);
  if (error) return error;
  char buffer[4096];
  for (;;) {
    std::size_t got = 0;
    if (file.read(buffer, sizeof buffer, &got)) return kReadFailed;
    if (got == 0) return 0;
    text.append(buffer, got);
  }
}

std::string invalidValueMessage(std::string_view key, std::string_view value) {
  std::string message = "invalid value \"";
  message.append(value).append("\" for ").append(key);
  return message;
}

// The file written with `text` through a temporary file: false (and the
// old file untouched) on failure.
bool replaceConfigFile(const std::string& text) {
  platform::DosFile file;
  if (file.create(kTempFile)) return false;
  bool ok = file.write(text.data(), text.size()) == 0;
  // The rename must not make a file visible whose bytes are still only in
  // the cache.
  ok = ok && file.commit() == 0;
  ok = file.close() == 0 && ok;
  // rename(2) replaces the old file in one step (DOS rename would refuse).
  if (ok) ok = std::rename(platform::resolveDosName(kTempFile).c_str(), platform::resolveDosName(kConfigFile).c_str()) == 0;
  if (!ok) platform::dosDelete(kTempFile);
  return ok;
}

bool saveMerged(const std::vector<bool>* only) {
  std::string old;
  const std::uint16_t error = readConfigFile(old);
  // A file that is there but cannot be read is not replaced: its lines
  // could not be kept.
  if (error && error != platform::dosError::fileNotFound) return false;
  const std::string text = error ? configurationText() : mergedConfiguration(old, only);
  // Nothing differs: the file keeps its bytes and its time.
  if (!error && text == old) return true;
  return replaceConfigFile(text);
}

}  // namespace

void resetConfiguration() {
  resetSessionRecords();
  resetConfigValues();
  resetMacroSettings();
  resetDisplaySettings();
  defaultValues.clear();
  for (const WriterKey& key : writerKeys()) defaultValues.push_back(currentValue(key.slot));
}

void parseConfiguration(std::string_view text, std::vector<ConfigProblem>& problems) {
  // Editors that save UTF-8 with a byte order mark put it before the first
  // key, where it would make that key unknown.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int lineNumber = 0;
  auto report = [&](const std::string& what) {
    problems.push_back({lineNumber, std::string(kConfigFile) + " line " + std::to_string(lineNumber) + ": " + what});
  };
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    const ConfigLine line = splitLine(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.kind == ConfigLine::blank) continue;
    if (line.kind == ConfigLine::noEquals) {
      report("expected key = value");
      continue;
    }
    ConfigItem slot;
    switch (findSlot(line.key, slot)) {
      case KeyLookup::commandSlot:
        report("key.code-4 cannot be bound: code 4 holds the function text being run");
        break;
      case KeyLookup::unknown:
        report("unknown key \"" + line.key + "\"");
        break;
      case KeyLookup::found:
        if (!readValue(slot, line.value, slot.target)) report(invalidValueMessage(line.key, line.value));
        break;
    }
  }
}

std::string configurationText() {
  std::string out =
      "# Telvor configuration. Lines are \"key = value\"; \"#\" starts a comment line.\n"
      "# Put a value in double quotes to keep spaces at its ends.\n";
  for (const WriterKey& key : writerKeys()) {
    if (key.written) out += key.preface + keyLine(key.key, currentValue(key.slot));
  }
  return out;
}

bool loadConfiguration(std::vector<ConfigProblem>& problems) {
  std::string text;
  const std::uint16_t error = readConfigFile(text);
  if (error == platform::dosError::fileNotFound) {
    if (saveConfiguration()) return true;
    problems.push_back({0, std::string(kConfigFile) + ": cannot be written"});
    return false;
  }
  if (error == kReadFailed) {
    problems.push_back({0, std::string(kConfigFile) + ": read error"});
    return false;
  }
  if (error) {
    problems.push_back({0, std::string(kConfigFile) + ": cannot be read (error " + std::to_string(error) + ")"});
    return false;
  }
  parseConfiguration(text, problems);
  return true;
}

bool saveConfiguration() { return saveMerged(nullptr); }

std::vector<std::string> configKeys() {
  std::vector<std::string> keys;
  for (WriterKey& key : writerKeys()) keys.push_back(std::move(key.key));
  return keys;
}

bool findConfigSlot(std::string_view key, ConfigItem& slot) { return findSlot(lower(key), slot) == KeyLookup::found; }

std::string configValue(std::string_view key) {
  ConfigItem slot;
  return findConfigSlot(key, slot) ? currentValue(slot) : std::string();
}

bool setConfigValue(std::string_view key, std::string_view value, std::string& problem) {
  ConfigItem slot;
  const std::string name = lower(key);
  if (findSlot(name, slot) != KeyLookup::found) {
    problem = "unknown key \"";
    problem.append(name) += '"';
    return false;
  }
  if (readValue(slot, value, slot.target)) return true;
  problem = invalidValueMessage(name, value);
  return false;
}

std::string configValueRule(const ConfigItem& slot) {
  char hex[24];
  switch (slot.kind) {
    case ConfigKind::flag:
    case ConfigKind::byteFlag:
      return "on or off";
    case ConfigKind::byte:
    case ConfigKind::word:
    case ConfigKind::int16:
    case ConfigKind::dword:
      return std::to_string(slot.min) + " to " + std::to_string(slot.max);
    case ConfigKind::colour:
      return "a colour, 0 to 15";
    case ConfigKind::hexWord:
      std::snprintf(hex, sizeof hex, "%X to %X (hex)", static_cast<unsigned>(slot.min),
                    static_cast<unsigned>(slot.max));
      return hex;
    case ConfigKind::letter:
    case ConfigKind::choice: {
      std::vector<std::string> names;
      if (slot.kind == ConfigKind::letter)
        for (const char* c = slot.choices; *c; ++c) names.emplace_back(1, *c);
      else
        for (std::string_view word : words(slot.choices)) names.emplace_back(word);
      std::string rule = "one of ";
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) rule += i + 1 == names.size() ? " or " : ", ";
        rule += names[i];
      }
      return rule;
    }
    case ConfigKind::caretText:
      return std::string("up to ").append(std::to_string(slot.max)).append(" characters, ^X for a control character");
    case ConfigKind::text:
      if (slot.choices) return std::string("one of ").append(slot.choices).append(" (a prefix: and its text)");
      return std::string("up to ").append(std::to_string(slot.max)).append(" characters");
    case ConfigKind::character:
      return "one character, or none";
    case ConfigKind::phoneNumber:
      return "+country code and number, or none";
    case ConfigKind::passwordHash:
      return "set with Alt-K, not by hand";
    case ConfigKind::timeZone:
      return "a zone such as Asia/Tokyo, or none";
    case ConfigKind::address:
      return "a numeric IPv4 or IPv6 address, or none for 127.0.0.1";
    case ConfigKind::hostUser:
      return "NAME:HASH, set with Alt-U in host mode";
    case ConfigKind::byteList:
      return std::to_string(slot.max) + " colours, 0 to 15 each";
  }
  return {};
}

ConfigSnapshot configSnapshot() {
  ConfigSnapshot values;
  for (const WriterKey& key : writerKeys()) values.push_back(currentValue(key.slot));
  return values;
}

std::vector<std::string> configKeysChangedSince(const ConfigSnapshot& before) {
  std::vector<std::string> changed;
  const std::vector<WriterKey> keys = writerKeys();
  for (std::size_t i = 0; i < keys.size() && i < before.size(); ++i)
    if (currentValue(keys[i].slot) != before[i]) changed.push_back(keys[i].key);
  return changed;
}

bool saveConfigurationChangedSince(const ConfigSnapshot& before) {
  const std::vector<WriterKey> keys = writerKeys();
  std::vector<bool> only(keys.size(), false);
  bool any = false;
  for (std::size_t i = 0; i < keys.size() && i < before.size(); ++i)
    if (currentValue(keys[i].slot) != before[i]) only[i] = any = true;
  return !any || saveMerged(&only);
}
