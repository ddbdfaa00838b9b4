// Writes telvor.cfg(5) from its hand-written template: the line
// "@CONFIG_KEYS@" becomes the table of every plain key of the reader, with
// its values and default, and "@KEY_MACROS@" the keys bound by default. The
// defaults are taken from the text a new TELVOR.CFG gets, so the page says
// what the program writes, and a key added to configItems appears here with
// no second list to keep.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "overlay/config/config.h"
#include "overlay/config/config_items.h"

namespace {

// Text for a roff line that starts with our own words: backslashes escaped,
// control bytes and bytes above 126 shown as <N>, since a page has no
// glyph for them.
std::string roffText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if (byte < 32 || byte > 126) {
      out += '<';
      out += std::to_string(byte);
      out += '>';
    } else {
      out += c;
    }
  }
  return out;
}

std::string bold(std::string_view text) {
  std::string out = "\\fB";
  out += roffText(text);
  out += "\\fR";
  return out;
}

// The words of a choices text, each in bold, joined by commas.
std::string choiceList(std::string_view choices, bool letters) {
  std::string out;
  auto add = [&](std::string_view word) {
    if (!out.empty()) out += ", ";
    out += bold(word);
  };
  if (letters) {
    for (std::size_t i = 0; i < choices.size(); ++i) add(choices.substr(i, 1));
    return out;
  }
  std::size_t i = 0;
  while (i < choices.size()) {
    while (i < choices.size() && choices[i] == ' ') ++i;
    std::size_t j = i;
    while (j < choices.size() && choices[j] != ' ') ++j;
    if (j > i) {
      std::string_view word = choices.substr(i, j - i);
      if (word.back() == ':') {
        std::string form(word);
        form += "TEXT";
        add(form);
      } else {
        add(word);
      }
    }
    i = j;
  }
  return out;
}

// Joins its parts by appending (GCC 12 at -O3 warns falsely of
// "text" + std::string).
template <typename... Parts>
std::string join(const Parts&... parts) {
  std::string out;
  (out.append(parts), ...);
  return out;
}

std::string hex(int n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(n));
  return buffer;
}

std::string values(const ConfigItem& item) {
  const std::string lo = std::to_string(item.min), hi = std::to_string(item.max);
  const char* const characters = item.max == 1 ? " character." : " characters.";
  switch (item.kind) {
    case ConfigKind::flag:
    case ConfigKind::byteFlag:
      return "A flag: \\fBon\\fR or \\fBoff\\fR (also yes/no, true/false, 1/0).";
    case ConfigKind::byte:
    case ConfigKind::word:
    case ConfigKind::dword:
    case ConfigKind::int16:
      return join("A number from ", lo, " to ", hi, ".");
    case ConfigKind::colour:
      return "A colour number from 0 to 15 (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, "
             "7 light grey, 8 to 15 their bright forms).";
    case ConfigKind::hexWord:
      return join("A hexadecimal number from ", hex(item.min), " to ", hex(item.max), ".");
    case ConfigKind::letter:
      return join("One letter of ", choiceList(item.choices, true), ".");
    case ConfigKind::choice:
      return join("One of ", choiceList(item.choices, false), ".");
    case ConfigKind::text:
      if (item.choices) return join("One of the forms ", choiceList(item.choices, false), ", up to ", hi, characters);
      return join("A text of up to ", hi, characters);
    case ConfigKind::byteList:
      return join(hi, " numbers from 0 to 15, separated by spaces.");
    case ConfigKind::character:
      return "One character, or empty for none.";
    case ConfigKind::address:
      return join("Empty (127.0.0.1), or a numeric IPv4 or IPv6 address, up to ", hi, characters);
    case ConfigKind::hostUser:
      return "Empty, or NAME:HASH: a caller's name and the salted hash of the password (host mode's Alt-U sets it).";
    case ConfigKind::caretText:
      return join("A text of up to ", hi, characters, " Control characters are written as ^ and a letter (^X for Ctrl-X).");
    case ConfigKind::passwordHash:
      return "The keyboard lock's password as its salted hash (Alt-K sets it), or empty for none yet.";
    case ConfigKind::timeZone:
      return join("Empty, or a zone of the time-zone database such as Asia/Tokyo, up to ", hi, characters);
    case ConfigKind::phoneNumber:
      return join("Empty, or a telephone number with its country code, up to ", hi, characters);
  }
  return {};
}

// "key = value" lines of the default file (values without their quotes).
std::map<std::string, std::string> defaultLines() {
  resetConfiguration();
  std::map<std::string, std::string> out;
  std::istringstream text(configurationText());
  for (std::string line; std::getline(text, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 3);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    out[line.substr(0, eq)] = value;
  }
  return out;
}

std::string defaultOf(const std::map<std::string, std::string>& defaults, const std::string& key) {
  const auto found = defaults.find(key);
  if (found == defaults.end() || found->second.empty()) return "Default: empty.";
  return join("Default: ", bold(found->second), ".");
}

std::string keyTable(const std::map<std::string, std::string>& defaults) {
  std::string out;
  for (std::size_t i = 0; i < configItemCount; ++i) {
    const ConfigItem& item = configItems[i];
    if (item.comment) {
      // The comment a new file has above the key introduces it and the keys
      // after it that have none.
      out += ".PP\n";
      std::string_view comment = item.comment;
      while (!comment.empty()) {
        const std::size_t nl = comment.find('\n');
        out += join("\\&", roffText(comment.substr(0, nl)), "\n");
        comment.remove_prefix(nl == std::string_view::npos ? comment.size() : nl + 1);
      }
    }
    out += join(".TP\n.B ", std::string(item.key), "\n", values(item), " ", defaultOf(defaults, item.key), "\n");
  }
  return out;
}

std::string keyMacros(const std::map<std::string, std::string>& defaults) {
  std::string out;
  for (const auto& [key, value] : defaults) {
    if (key.rfind("key.", 0) != 0) continue;
    out += join(".TP\n.B ", roffText(key), "\n\\&", value.empty() ? std::string("(empty)") : roffText(value), "\n");
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TEMPLATE OUTPUT\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  const std::map<std::string, std::string> defaults = defaultLines();
  std::string page;
  bool sawKeys = false, sawMacros = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "@CONFIG_KEYS@") {
      page += keyTable(defaults);
      sawKeys = true;
    } else if (line == "@KEY_MACROS@") {
      page += keyMacros(defaults);
      sawMacros = true;
    } else {
      page += line + '\n';
    }
  }
  if (!sawKeys || !sawMacros) {
    std::fprintf(stderr, "%s: %s lacks the line @CONFIG_KEYS@ or @KEY_MACROS@\n", argv[0], argv[1]);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << page;
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
