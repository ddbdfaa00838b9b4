// The manual pages against what they describe: the configuration keys of
// telvor.cfg(5), the README and the reader are one set; the options and
// environment of telvor(1) and dirconv(1) are those --help shows; every
// page renders without a groff warning; the page generator keeps its
// template and refuses one it cannot fill.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "overlay/config/config.h"
#include "overlay/config/config_items.h"
#include "tests/support/needed_tools.h"
#include "tests/support/run_command.h"

namespace {

namespace fs = std::filesystem;
using test_tools::runCommand;
using test_tools::shellQuoted;

fs::path buildDir() { return std::getenv("TELVOR_BUILD_DIR") ? std::getenv("TELVOR_BUILD_DIR") : ""; }
fs::path sourceDir() { return TELVOR_SOURCE_PATH; }

// A file that cannot be opened gives an empty string, which is what the ASSERT_FALSE checks on
// page and section catch.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// getline drops the line ends; a newline at the very end adds no empty line, while a blank line
// within the text stays as an empty string.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The sets go through here so that a failed comparison with "" prints the words at fault, sorted
// and parted by blanks.
std::string joined(const std::set<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out.append(out.empty() ? "" : " ").append(w);
  return out;
}

std::set<std::string> minus(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::set<std::string> out;
  for (const std::string& w : a)
    if (!b.count(w)) out.insert(w);
  return out;
}

std::set<std::string> readerKeys() {
  std::set<std::string> keys;
  for (std::size_t i = 0; i < configItemCount; ++i) keys.insert(configItems[i].key);
  return keys;
}

// The other key forms, each with a line the reader must take.
const std::vector<std::pair<std::string, std::string>> kKeyForms = {
    {"key.", "key.f1 = @DIAL_MENU"},
    {"receive.", "receive.65 = 66"},
    {"send.", "send.65 = 66"},
    {"protocol.", "protocol.a.name = Zed"},
    {"logon.", "logon.1.pause = 5"},
};

// A roff argument as it reads: "\-" a hyphen, quotes and font changes gone.
std::string unroff(std::string text) {
  // Each branch moves i to the last character of its escape and the loop steps past it: key.alt\-d
  // reads key.alt-d, and \fB3F8\fR reads 3F8. Font names of one letter are expected. Of an escape
  // not listed only the backslash goes.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      if (text[i + 1] == '-') out += '-', ++i;
      else if (text[i + 1] == 'f' && i + 2 < text.size()) i += 2;
      else if (text[i + 1] == 'e') out += '\\', ++i;
      else if (text[i + 1] == '&') ++i;
      continue;
    }
    if (text[i] != '"') out += text[i];
  }
  return out;
}

// The first word after the macro of each line that follows a .TP in the
// page's section NAME (up to the next .SH).
std::set<std::string> taggedWords(const std::string& page, const std::string& name) {
  std::set<std::string> out;
  bool inside = false, afterTp = false;
  for (const std::string& line : lines(page)) {
    if (line.rfind(".SH", 0) == 0) {
      inside = unroff(line.substr(3)) == ' ' + name;
      continue;
    }
    if (!inside) continue;
    // Tests the flag that the previous line set, so the update has to stay at the end of the loop.
    // A tag line .B port gives port; text lines without a macro are passed over.
    if (afterTp && line.size() > 1 && line[0] == '.') {
      std::istringstream words(line);
      std::string macro, first;
      words >> macro >> first;
      out.insert(unroff(first));
    }
    afterTp = line == ".TP" || line == ".TQ";
  }
  return out;
}

// The README's section "## TITLE", up to the next "## ".
std::string readmeSection(const std::string& title) {
  const std::string readme = readFile(sourceDir() / "README.md");
  // The newline on either side ties the match to a whole heading line.
  const std::size_t start = readme.find("\n## " + title + '\n');
  if (start == std::string::npos) return {};
  // Searching from start + 1 steps over the section's own heading; a ### heading does not match
  // and stays inside.
  const std::size_t end = readme.find("\n## ", start + 1);
  return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Accepts lower case, digits and underscores after a first lower-case letter: com1_base passes, N
// and key.f1 do not. The casts are needed because the ctype functions are undefined for negative
// char values.
bool keyLike(const std::string& word) {
  if (word.empty() || !std::islower(static_cast<unsigned char>(word[0]))) return false;
  for (const char c : word)
    if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '_')
      return false;
  return true;
}

// The words some key takes as its value ("sane", "none"), which the README
// quotes as it quotes keys.
std::set<std::string> choiceWords() {
  std::set<std::string> out;
  for (std::size_t i = 0; i < configItemCount; ++i) {
    if (!configItems[i].choices || configItems[i].kind == ConfigKind::letter) continue;
    std::istringstream words(configItems[i].choices);
    // A choice that takes text ends in a colon, which goes: file: is noted as file.
    for (std::string w; words >> w;) out.insert(w.back() == ':' ? w.substr(0, w.size() - 1) : w);
  }
  return out;
}

struct ReadmeKeys {
  std::set<std::string> plain;  // the keys of the table
  std::set<std::string> forms;  // "key.", "receive.", ...
};

// The keys the README's configuration section quotes. `a`…`b` (or `a`–`b`)
// names the keys between: com1_base…com4_base is com1_base to com4_base.
// An item that opens with a dotted form ("key.NAME = text") names that form
// and the words after it are its parts, not keys.
ReadmeKeys readmeKeys(const std::string& section) {
  ReadmeKeys out;
  const std::set<std::string> choices = choiceWords();
  // The text before the first bullet is an item too. Only a bullet at the start of a line opens a
  // new one, so indented lines stay with theirs, and an unpaired backtick spoils the pairing in
  // its own item only.
  std::vector<std::string> items(1);
  for (const std::string& line : lines(section)) {
    if (line.rfind("- ", 0) == 0) items.emplace_back();
    items.back() += line + '\n';
  }
  for (const std::string& item : items) {
    // between[i] is the text before quoted[i], so between[i + 1] parts quoted[i] from quoted[i +
    // 1].
    std::vector<std::string> quoted, between;
    std::size_t at = 0;
    for (;;) {
      const std::size_t open = item.find('`', at);
      if (open == std::string::npos) break;
      const std::size_t close = item.find('`', open + 1);
      if (close == std::string::npos) break;
      between.push_back(item.substr(at, open - at));
      quoted.push_back(item.substr(open + 1, close - open - 1));
      at = close + 1;
    }
    if (quoted.empty()) continue;
    // Gives key. for key.NAME = text and an empty string for a word without a dot or with
    // something else than a key-like name before it. It goes by shape alone: telvor.cfg would
    // yield telvor.
    const auto dottedForm = [](const std::string& word) {
      const std::size_t dot = word.find('.');
      return dot != std::string::npos && dot > 0 && keyLike(word.substr(0, dot)) ? word.substr(0, dot + 1) : std::string();
    };
    if (!dottedForm(quoted[0]).empty()) {
      for (const std::string& word : quoted)
        if (const std::string form = dottedForm(word); !form.empty()) out.forms.insert(form);
      continue;
    }
    for (std::size_t i = 0; i < quoted.size(); ++i) {
      const std::string& word = quoted[i];
      // A key spelled like a choice word is passed over here and, unless a range covers it,
      // reported as missing from the README.
      if (!keyLike(word) || choices.count(word)) continue;
      out.plain.insert(word);
      if (i + 1 >= quoted.size()) continue;
      const std::string& last = quoted[i + 1];
      // The dash or ellipsis must stand alone between the two quotes, without blanks.
      if (between[i + 1] != "\u2026" && between[i + 1] != "\u2013") continue;
      // The one place where the two ends differ runs from one to the other.
      std::size_t diff = 0, count = 0;
      // For com1_base and com4_base diff is 3 and count 1, and the loop below adds com1_base to
      // com4_base. Words of different lengths leave count at 0 and are no range.
      for (std::size_t k = 0; k < word.size() && word.size() == last.size(); ++k)
        if (word[k] != last[k]) diff = k, ++count;
      if (count != 1) continue;
      for (char c = word[diff]; c <= last[diff]; ++c) {
        std::string key = word;
        key[diff] = c;
        out.plain.insert(key);
      }
    }
  }
  return out;
}

TEST(ConfigurationKeys, PageReadmeAndReaderNameTheSameKeys) {
  ASSERT_FALSE(buildDir().empty()) << "TELVOR_BUILD_DIR is not set (CTest sets it)";
  const std::set<std::string> reader = readerKeys();
  // Guards the comparisons below: with an empty table no key could be missing from a page.
  ASSERT_GT(reader.size(), 50u);

  const std::string page = readFile(buildDir() / "man" / "telvor.cfg.5");
  ASSERT_FALSE(page.empty()) << "the build did not write man/telvor.cfg.5";
  const std::set<std::string> inPage = taggedWords(page, "KEYS");
  EXPECT_EQ(joined(minus(reader, inPage)), "") << "keys of the reader missing in telvor.cfg(5)";
  EXPECT_EQ(joined(minus(inPage, reader)), "") << "keys in telvor.cfg(5) that the reader does not know";

  const std::string section = readmeSection("Configuration keys");
  ASSERT_FALSE(section.empty()) << "README.md has no section \"## Configuration keys\"";
  const ReadmeKeys readme = readmeKeys(section);
  EXPECT_EQ(joined(minus(reader, readme.plain)), "")
      << "README.md's \"Configuration keys\" does not name these keys of overlay/config/config_items.cpp: "
         "add them there (a range such as `com1_x`…`com4_x` counts for all four)";
  EXPECT_EQ(joined(minus(readme.plain, reader)), "")
      << "README.md's \"Configuration keys\" names keys that the reader does not know";

  std::set<std::string> forms;
  for (const auto& [form, line] : kKeyForms) forms.insert(form);
  // Needs equality, so a new form has to go into kKeyForms and the README together.
  EXPECT_EQ(readme.forms, forms) << "the dotted key forms of README.md";
  for (const std::string& form : forms) {
    std::string tag = ".BI ";
    tag += form;
    EXPECT_NE(page.find(tag), std::string::npos) << "telvor.cfg(5) does not describe " << form;
  }
}

TEST(ConfigurationKeys, EveryDottedFormTheDocumentsNameIsReadAndOthersAreNot) {
  for (const auto& [form, line] : kKeyForms) {
    // Parsing writes to the shared configuration, so each line starts from a reset one.
    resetConfiguration();
    std::vector<ConfigProblem> problems;
    parseConfiguration(line, problems);
    EXPECT_TRUE(problems.empty()) << line << ": " << (problems.empty() ? "" : problems[0].message);
  }
  resetConfiguration();
  std::vector<ConfigProblem> problems;
  // Two bad lines, an unknown form and a key name the reader must refuse, have to give one problem
  // each, so parsing goes on after the first.
  parseConfiguration("colour.1 = 2\nkey.f13 = x\n", problems);
  EXPECT_EQ(problems.size(), 2u);
}

TEST(ConfigurationKeys, PageGivesEachKeyItsValuesAndTheDefaultOfANewFile) {
  const std::string page = readFile(buildDir() / "man" / "telvor.cfg.5");
  // Table cases of each kind of value, with the default a new file has.
  const struct {
    const char* key;
    const char* text;
  } cases[] = {
      {"port", "A number from 1 to 4. Default: \\fB1\\fR."},
      {"com1_exec_tty", "One of \\fBsane\\fR, \\fBraw\\fR. Default: \\fBsane\\fR."},
      {"parity", "One letter of \\fBN\\fR, \\fBO\\fR, \\fBE\\fR, \\fBS\\fR, \\fBM\\fR."},
      {"com1_base", "A hexadecimal number from 0 to FFFF. Default: \\fB3F8\\fR."},
      {"printer", "One of the forms \\fBnone\\fR, \\fBfile:TEXT\\fR, \\fBlp:TEXT\\fR, \\fBdevice:TEXT\\fR"},
      {"own_number", "Default: empty."},
      {"log_limit", "A number from 4096 to 2147483647. Default: \\fB1048576\\fR."},
      {"xonxoff", "A flag: \\fBon\\fR or \\fBoff\\fR"},
  };
  for (const auto& c : cases) {
    // The newline after the key keeps port from matching a longer key that starts alike.
    const std::size_t at = page.find(std::string(".TP\n.B ") + c.key + '\n');
    ASSERT_NE(at, std::string::npos) << c.key;
    // at + 4 is past .TP and its newline; the inner find ends the .B line and the outer one the
    // line after it. The text looked for thus has to fit on the first line of the entry.
    const std::size_t end = page.find('\n', page.find('\n', at + 4) + 1);
    EXPECT_THAT(page.substr(at, end - at), ::testing::HasSubstr(c.text)) << c.key;
  }
  // The default bindings, from the same new file: the dialing key.
  EXPECT_THAT(page, ::testing::HasSubstr(".TP\n.B key.alt\\-d\n\\&@DIAL_MENU\n"));
}

TEST(ConfigPageGenerator, KeepsTheTemplateAndRefusesOneWithoutItsPlaces) {
  // mkdtemp writes the name into the array, so it cannot be a string literal.
  char pattern[] = "/tmp/telvor-page-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const std::string generator = shellQuoted((buildDir() / "man" / "telvor_config_page").string());
  {
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete before the generator runs.
    std::ofstream(dir / "good.in") << ".TH X 5\n.SH A\n@CONFIG_KEYS@\n.SH B\n@KEY_MACROS@\n.\\\" end\n";
    std::ofstream(dir / "bad.in") << ".TH X 5\n@CONFIG_KEYS@\n";
  }
  const auto good = runCommand(generator + ' ' + shellQuoted((dir / "good.in").string()) + ' ' +
                               shellQuoted((dir / "good.5").string()));
  EXPECT_EQ(good.status, 0) << good.out;
  const std::string page = readFile(dir / "good.5");
  EXPECT_EQ(page.rfind(".TH X 5\n.SH A\n", 0), 0u);
  // A .TP right after the heading shows that entries took the place of @KEY_MACROS@.
  EXPECT_THAT(page, ::testing::HasSubstr("\n.SH B\n.TP\n"));
  EXPECT_TRUE(page.ends_with("\n.\\\" end\n"));
  EXPECT_THAT(page, ::testing::Not(::testing::HasSubstr("@CONFIG_KEYS@")));
  EXPECT_THAT(page, ::testing::Not(::testing::HasSubstr("@KEY_MACROS@")));

  const auto bad = runCommand(generator + ' ' + shellQuoted((dir / "bad.in").string()) + ' ' +
                              shellQuoted((dir / "bad.5").string()));
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.out, ::testing::HasSubstr("@KEY_MACROS@"));
  // A refused template must leave no output behind that could pass for a page.
  EXPECT_FALSE(fs::exists(dir / "bad.5"));
  const auto missing = runCommand(generator + " /nonexistent/page.in " + shellQuoted((dir / "x.5").string()));
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.out, ::testing::HasSubstr("cannot read"));
  fs::remove_all(dir);
}

// The first words of --help's lines that start with two blanks and a word,
// in its part from the line `heading` to the next blank line.
std::set<std::string> helpWords(const std::string& help, const std::string& heading) {
  std::set<std::string> out;
  bool inside = false;
  for (const std::string& line : lines(help)) {
    if (line == heading) {
      inside = true;
      continue;
    }
    if (!inside) continue;
    if (line.empty()) break;
    // The length test comes first so that line[2] exists; a third blank marks the continuation of
    // a description.
    if (line.size() < 3 || line.rfind("  ", 0) != 0 || line[2] == ' ') continue;
    std::istringstream words(line);
    std::string first;
    words >> first;
    out.insert(first);
  }
  return out;
}

TEST(ManualPages, TelvorPageHasTheOptionsAndEnvironmentOfHelp) {
  const auto help = runCommand(shellQuoted((buildDir() / "telvor").string()) + " --help");
  ASSERT_EQ(help.status, 0) << help.out;
  const std::string page = readFile(sourceDir() / "man" / "telvor.1");
  const std::set<std::string> helpOptions = helpWords(help.out, "Options:");
  // The literal list keeps two empty sets from passing as equal, and makes a new option an edit
  // here and in the page.
  EXPECT_EQ(helpOptions, (std::set<std::string>{"/L", "/F", "--help", "--version"}));
  EXPECT_EQ(taggedWords(page, "OPTIONS"), helpOptions);
  const std::set<std::string> helpEnvironment = helpWords(help.out, "Environment:");
  EXPECT_EQ(helpEnvironment.count("TELVOR_HOME"), 1u);
  EXPECT_EQ(taggedWords(page, "ENVIRONMENT"), helpEnvironment);
}

TEST(ManualPages, DirconvPageHasTheOptionsOfHelp) {
  const auto help = runCommand(shellQuoted((buildDir() / "dirconv" / "dirconv").string()) + " --help");
  ASSERT_EQ(help.status, 0) << help.out;
  std::set<std::string> helpOptions;
  // at(0) throws on empty output, which fails the test, where [0] would be undefined.
  std::istringstream usage(lines(help.out).at(0));
  for (std::string word; usage >> word;) {
    while (!word.empty() && (word.back() == ']' || word.back() == '|')) word.pop_back();
    while (!word.empty() && word.front() == '[') word.erase(0, 1);
    // With brackets and bars stripped, [--import] has become --import; words that do not start
    // with two hyphens drop out here.
    if (word.rfind("--", 0) == 0) helpOptions.insert(word);
  }
  EXPECT_EQ(helpOptions, (std::set<std::string>{"--help", "--import", "--version"}));
  EXPECT_EQ(taggedWords(readFile(sourceDir() / "man" / "dirconv.1"), "OPTIONS"), helpOptions);
}

TEST(ManualPages, EveryPageRendersWithoutAWarning) {
  TELVOR_NEED_PROGRAMS("groff");
  const fs::path pages[] = {sourceDir() / "man" / "telvor.1", sourceDir() / "man" / "dirconv.1",
                            buildDir() / "man" / "telvor.cfg.5"};
  for (const fs::path& page : pages) {
    ASSERT_TRUE(fs::exists(page)) << page;
    // -ww turns on all warnings and -z suppresses the page, so whatever is in out is a diagnostic.
    const auto warnings = runCommand("groff -man -Tutf8 -ww -z " + shellQuoted(page.string()));
    EXPECT_EQ(warnings.status, 0) << page;
    EXPECT_EQ(warnings.out, "") << page;
    // And it says something: its NAME line in the rendered text.
    const auto text = runCommand("groff -man -Tutf8 -ww -P-c -P-b -P-u " + shellQuoted(page.string()));
    // -P passes -c, -b and -u to the terminal driver, which then adds no colour escapes and no
    // overstriking, so that headings can be found as plain text.
    EXPECT_THAT(text.out, ::testing::HasSubstr("NAME")) << page;
    EXPECT_THAT(text.out, ::testing::HasSubstr("SEE ALSO")) << page;
  }
}

}  // namespace
