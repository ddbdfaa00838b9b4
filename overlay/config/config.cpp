#include "overlay/config/config.h"

#include <cctype>
#include <cstdio>
#include <charconv>
#include <cstring>

#include "ground/default_keys.h"
#include "ground/session.h"
#include "overlay/config/config_items.h"
#include "overlay/config/config_values.h"
#include "overlay/config/key_names.h"
#include "platform/dos/dos_files.h"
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

bool setItem(const ConfigItem& item, std::string_view value) {
  long n = 0;
  switch (item.kind) {
    case ConfigKind::flag:
      return parseFlag(value, *static_cast<bool*>(item.target));
    case ConfigKind::byte:
    case ConfigKind::word:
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
      if (item.kind == ConfigKind::byte) *static_cast<std::uint8_t*>(item.target) = static_cast<std::uint8_t>(n);
      else if (item.kind == ConfigKind::int16) *static_cast<std::int16_t*>(item.target) = static_cast<std::int16_t>(n);
      else *static_cast<std::uint16_t*>(item.target) = static_cast<std::uint16_t>(n);
      return true;
    }
    case ConfigKind::letter: {
      if (value.size() != 1) return false;
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
      if (!std::strchr(item.choices, c)) return false;
      *static_cast<std::uint8_t*>(item.target) = static_cast<std::uint8_t>(c);
      return true;
    }
    case ConfigKind::choice: {
      const auto names = words(item.choices);
      const std::string v = lower(value);
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (v == names[i]) {
          *static_cast<std::uint8_t*>(item.target) = static_cast<std::uint8_t>(i);
          return true;
        }
      }
      return false;
    }
    case ConfigKind::text:
      if (value.size() > static_cast<std::size_t>(item.max)) return false;
      assignPString(item.target, static_cast<std::size_t>(item.max), value);
      return true;
    case ConfigKind::byteList: {
      const auto parts = words(value);
      if (parts.size() != static_cast<std::size_t>(item.max)) return false;
      std::uint8_t bytes[16];
      for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!parseNumber(parts[i], 10, n) || n < 0 || n > 15) return false;
        bytes[i] = static_cast<std::uint8_t>(n);
      }
      std::memcpy(item.target, bytes, parts.size());
      return true;
    }
  }
  return false;
}

std::string formatItem(const ConfigItem& item) {
  char buffer[16];
  switch (item.kind) {
    case ConfigKind::flag:
      return *static_cast<const bool*>(item.target) ? "on" : "off";
    case ConfigKind::byte:
      return std::to_string(*static_cast<const std::uint8_t*>(item.target));
    case ConfigKind::word:
      return std::to_string(*static_cast<const std::uint16_t*>(item.target));
    case ConfigKind::int16:
      return std::to_string(*static_cast<const std::int16_t*>(item.target));
    case ConfigKind::hexWord:
      std::snprintf(buffer, sizeof buffer, "%X", *static_cast<const std::uint16_t*>(item.target));
      return buffer;
    case ConfigKind::letter:
      return std::string(1, static_cast<char>(*static_cast<const std::uint8_t*>(item.target)));
    case ConfigKind::choice: {
      const auto names = words(item.choices);
      const std::uint8_t i = *static_cast<const std::uint8_t*>(item.target);
      return i < names.size() ? std::string(names[i]) : std::string(names.back());
    }
    case ConfigKind::text:
      return std::string(pstringView(item.target, static_cast<std::size_t>(item.max)));
    case ConfigKind::byteList: {
      std::string out;
      for (int i = 0; i < item.max; ++i) {
        if (i) out += ' ';
        out += std::to_string(static_cast<const std::uint8_t*>(item.target)[i]);
      }
      return out;
    }
  }
  return {};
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

struct ProtocolField {
  const char* name;
  std::size_t offset;
  std::size_t capacity;  // 0: a flag byte
};
const ProtocolField protocolFields[] = {
    {"name", offsetof(ProtocolEntry, name), 25},
    {"command", offsetof(ProtocolEntry, command), 121},
    {"upload", offsetof(ProtocolEntry, uploadParams), 40},
    {"download", offsetof(ProtocolEntry, downloadParams), 40},
    {"autostart", offsetof(ProtocolEntry, autoStartText), 40},
    {"ask_name", offsetof(ProtocolEntry, askNameOnDownload), 0},
    {"use_download_dir", offsetof(ProtocolEntry, useDownloadDir), 0},
    {"autostart_on", offsetof(ProtocolEntry, autoStartEnabled), 0},
};

// "protocol.X.FIELD"
bool setProtocol(std::string_view key, std::string_view value, bool& known) {
  known = false;
  if (key.size() < 12 || key.substr(0, 9) != "protocol." || key[10] != '.') return false;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(key[9])));
  if (letter < 'A' || letter > 'J') return false;
  auto* entry = reinterpret_cast<std::uint8_t*>(&setupRecord.protocol(letter));
  for (const auto& field : protocolFields) {
    if (key.substr(11) != field.name) continue;
    known = true;
    if (field.capacity == 0) {
      bool on = false;
      if (!parseFlag(value, on)) return false;
      entry[field.offset] = on ? 1 : 0;
      return true;
    }
    if (value.size() > field.capacity) return false;
    assignPString(entry + field.offset, field.capacity, value);
    return true;
  }
  return false;
}

// "logon.N.FIELD", N from 1 to 10: the auto-logon records.
bool setLogon(std::string_view key, std::string_view value, bool& known) {
  known = false;
  if (key.substr(0, 6) != "logon.") return false;
  const std::size_t dot = key.find('.', 6);
  long n = 0;
  if (dot == std::string_view::npos || !parseNumber(key.substr(6, dot - 6), 10, n) || n < 1 || n > kLogonRecordCount)
    return false;
  LogonRecord& record = logonRecords[n - 1];
  const std::string_view field = key.substr(dot + 1);
  long number = 0;
  bool on = false;
  known = true;
  if (field == "prompt") {
    if (value.size() > 40) return false;
    record.promptText = value;
    return true;
  }
  if (field == "prompt_char") {
    if (value.size() != 1) return false;
    record.promptCharacter = static_cast<std::uint8_t>(value[0]);
    return true;
  }
  if (field == "pause") {
    if (!parseNumber(value, 10, number) || number < 0 || number > 255) return false;
    record.pauseTens = static_cast<std::uint8_t>(number);
    return true;
  }
  std::uint8_t* flag = field == "send_ua" ? &record.sendFirst
                       : field == "send_ub" ? &record.sendSecond
                       : field == "send_uc" ? &record.sendThird
                                            : nullptr;
  if (!flag) {
    known = false;
    return false;
  }
  if (!parseFlag(value, on)) return false;
  *flag = on ? 1 : 0;
  return true;
}

// "receive.N" or "send.N" = M
bool setTranslation(std::string_view key, std::string_view value, bool& known) {
  known = false;
  std::uint8_t* table = nullptr;
  std::string_view index;
  if (key.substr(0, 8) == "receive.") table = receiveTable, index = key.substr(8);
  else if (key.substr(0, 5) == "send.") table = sendTable, index = key.substr(5);
  else return false;
  long from = 0, to = 0;
  if (!parseNumber(index, 10, from) || from < 0 || from > 255) return false;
  known = true;
  if (!parseNumber(value, 10, to) || to < 0 || to > 255) return false;
  table[from] = static_cast<std::uint8_t>(to);
  return true;
}

}  // namespace

void resetConfiguration() {
  resetSessionRecords();
  resetConfigValues();
  resetMacroSettings();
  resetDisplaySettings();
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
    std::string_view line = trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      report("expected key = value");
      continue;
    }
    const std::string key = lower(trim(line.substr(0, eq)));
    std::string_view value = trim(line.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);

    bool handled = false, valid = false;
    for (std::size_t i = 0; i < configItemCount && !handled; ++i) {
      if (key == configItems[i].key) handled = true, valid = setItem(configItems[i], value);
    }
    if (!handled && key.substr(0, 4) == "key.") {
      const int code = keyCodeFromName(key.substr(4));
      if (code == kCommandSlot) {
        handled = true;
        valid = false;
        report("key.code-4 cannot be bound: code 4 holds the function text being run");
        continue;
      }
      if (code >= 0) {
        handled = true;
        valid = value.size() <= 50;
        if (valid) KeyMacroTable[code] = value;
      }
    }
    if (!handled) valid = setProtocol(key, value, handled);
    if (!handled) valid = setTranslation(key, value, handled);
    if (!handled) valid = setLogon(key, value, handled);
    if (!handled) report("unknown key \"" + key + "\"");
    else if (!valid) report("invalid value \"" + std::string(value) + "\" for " + key);
  }
}

std::string configurationText() {
  std::string out =
      "# Telvor configuration. Lines are \"key = value\"; \"#\" starts a comment line.\n"
      "# Put a value in double quotes to keep spaces at its ends.\n";
  for (std::size_t i = 0; i < configItemCount; ++i) {
    const ConfigItem& item = configItems[i];
    if (item.comment) {
      out += "\n";
      std::string_view comment = item.comment;
      while (!comment.empty()) {
        const std::size_t nl = comment.find('\n');
        out += "# " + std::string(comment.substr(0, nl)) + "\n";
        comment.remove_prefix(nl == std::string_view::npos ? comment.size() : nl + 1);
      }
    }
    out += std::string(item.key) + " = " + quoteIfNeeded(formatItem(item)) + "\n";
  }
  out += "\n# Key macros: key.NAME = text (\"!\" command, \"#\" exit code, \"$\" send, \"@\" function)\n";
  bool boundByDefault[kKeyMacroCount] = {};
  for (int i = 0; i < defaultKeyMacroCount; ++i) boundByDefault[defaultKeyMacros[i].code] = true;
  for (int code = 0; code < kKeyMacroCount; ++code) {
    // A key the defaults bind is written even when emptied, so that it stays
    // empty when the file is read over the defaults.
    if (code == kCommandSlot || (KeyMacroTable[code].empty() && !boundByDefault[code])) continue;
    out += "key." + keyNameOfCode(static_cast<std::uint8_t>(code)) + " = " +
           quoteIfNeeded(KeyMacroTable[code].view()) + "\n";
  }
  bool headed = false;
  for (int i = 0; i < 256; ++i) {
    for (int which = 0; which < 2; ++which) {
      const std::uint8_t* table = which == 0 ? receiveTable : sendTable;
      if (table[i] == i) continue;
      if (!headed) out += "\n# Translation: receive.N / send.N = byte that replaces N\n", headed = true;
      out += std::string(which == 0 ? "receive." : "send.") + std::to_string(i) + " = " + std::to_string(table[i]) + "\n";
    }
  }
  headed = false;
  for (char letter = 'A'; letter <= 'J'; ++letter) {
    const auto* entry = reinterpret_cast<const std::uint8_t*>(&setupRecord.protocol(letter));
    if (setupRecord.protocol(letter).name.empty() && setupRecord.protocol(letter).command.empty()) continue;
    if (!headed) out += "\n# Transfer protocols A to J\n", headed = true;
    for (const auto& field : protocolFields) {
      const std::string key = std::string("protocol.") + static_cast<char>(letter - 'A' + 'a') + "." + field.name;
      const std::string value = field.capacity == 0 ? (entry[field.offset] ? "on" : "off")
                                                    : std::string(pstringView(entry + field.offset, field.capacity));
      out += key + " = " + quoteIfNeeded(value) + "\n";
    }
  }
  headed = false;
  for (int n = 1; n <= kLogonRecordCount; ++n) {
    const LogonRecord& r = logonRecords[n - 1];
    if (r.promptText.empty() && !r.promptCharacter) continue;
    if (!headed) out += "\n# Auto-logon records 1 to 10 (the dialing entry chooses one)\n", headed = true;
    const std::string k = "logon." + std::to_string(n) + ".";
    out += k + "prompt = " + quoteIfNeeded(r.promptText.view()) + "\n";
    if (r.promptCharacter) out += k + "prompt_char = " + quoteIfNeeded(std::string(1, static_cast<char>(r.promptCharacter))) + "\n";
    out += k + "pause = " + std::to_string(r.pauseTens) + "\n";
    out += k + "send_ua = " + (r.sendFirst ? "on" : "off") + "\n";
    out += k + "send_ub = " + (r.sendSecond ? "on" : "off") + "\n";
    out += k + "send_uc = " + (r.sendThird ? "on" : "off") + "\n";
  }
  return out;
}

bool loadConfiguration(std::vector<ConfigProblem>& problems) {
  platform::DosFile file;
  const std::uint16_t error = file.open(kConfigFile, platform::DosOpenMode::read);
  if (error == platform::dosError::fileNotFound) {
    if (saveConfiguration()) return true;
    problems.push_back({0, std::string(kConfigFile) + ": cannot be written"});
    return false;
  }
  if (error) {
    problems.push_back({0, std::string(kConfigFile) + ": cannot be read (error " + std::to_string(error) + ")"});
    return false;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    std::size_t got = 0;
    if (file.read(buffer, sizeof buffer, &got)) {
      problems.push_back({0, std::string(kConfigFile) + ": read error"});
      return false;
    }
    if (got == 0) break;
    text.append(buffer, got);
  }
  parseConfiguration(text, problems);
  return true;
}

bool saveConfiguration() {
  const std::string text = configurationText();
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
