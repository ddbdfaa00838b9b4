/*
 * Takes a configuration text through parsing, saving and loading, and returns an empty string when
 * all holds or a sentence about the first thing that does not. checkConfigInput parses the text in
 * memory, saves the settings as a new file, loads that file again, and then hands the text to
 * unkeptConfigFile, which saves into a file that already holds it. The checks share the program's
 * global settings and the one file kConfigFile. For that reason a reset comes before each parse or
 * load, and two checks cannot run at once in the same directory.
 */
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

#include "ground/session.h"
#include "tests/invariants/invariants.h"
#include "ui/macros.h"

std::string misnumberedProblem(const std::vector<ConfigProblem>& problems, std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // A last line without a line end still counts: "a\nb" and "a\nb\n" both have 2 lines, and an
  // empty text has 1.
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + (text.ends_with('\n') ? 0 : 1);
  std::set<int> reported;
  for (const ConfigProblem& p : problems) {
    const std::string head = "TELVOR.CFG line " + std::to_string(p.line) + ": ";
    // rfind with position 0 tests the start of the message and nowhere else, so a number later in
    // the text does not satisfy it.
    if (p.message.rfind(head, 0) != 0) return "not numbered as its line " + std::to_string(p.line) + ": " + p.message.substr(0, 80);
    if (p.line < 1 || p.line > lines) return "line " + std::to_string(p.line) + " of " + std::to_string(lines);
    // insert reports false for a number already in the set, so a line may have one problem at
    // most.
    if (!reported.insert(p.line).second) return "line " + std::to_string(p.line) + " reported twice";
  }
  return {};
}

// Expects text that configurationText produced. Parsed over a reset configuration, it must raise
// no problem and come out again byte for byte, so a difference in spacing or order alone is a
// failure too.
std::string unstableConfigText(const std::string& saved) {
  resetConfiguration();
  std::vector<ConfigProblem> problems;
  parseConfiguration(saved, problems);
  if (!problems.empty()) return "the saved text reads with a problem: " + problems[0].message.substr(0, 200);
  if (configurationText() != saved) return "the saved text reads back different";
  return {};
}

std::string checkConfigInput(std::string_view text) {
  resetConfiguration();
  std::vector<ConfigProblem> problems;
  parseConfiguration(text, problems);
  if (const std::string bad = misnumberedProblem(problems, text); !bad.empty()) return bad;
  const std::string saved = configurationText();
  std::remove(kConfigFile);  // saved as a new file; unkeptConfigFile saves into one
  if (!saveConfiguration()) return "cannot save";
  // Without this reset the parsed settings would still be in place, and a load that skipped a key
  // would go unnoticed.
  resetConfiguration();
  // The input may have problems of its own; what was saved from it may not.
  problems.clear();
  if (!loadConfiguration(problems)) return "cannot load what was saved";
  if (!problems.empty()) return "the saved file loads with a problem: " + problems[0].message.substr(0, 200);
  if (configurationText() != saved) return "the saved file loads different";
  return unkeptConfigFile(text);
}

namespace {
std::string fileBytes(const char* name) {
  // Binary mode keeps CR LF as two bytes, which the byte comparisons need. A file that cannot be
  // opened reads as empty.
  std::ifstream in(name, std::ios::binary);
  std::string bytes;
  bytes.reserve(4096);
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// Gives views without their '\n' but with a '\r' kept, so text must outlive the result. "a\nb" and
// "a\nb\n" both give two lines; "a\n\n" gives "a" and an empty one.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    out.push_back(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
  }
  return out;
}
}  // namespace

std::string unkeptConfigFile(std::string_view text) {
  // The next check finds no file of this one's.
  struct Removed {
    ~Removed() { std::remove(kConfigFile); }
  } removed;
  {
    // The stream lives in its own block so that it is closed, and its bytes are in the file,
    // before loadConfiguration opens it.
    std::ofstream out(kConfigFile, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) return "cannot write the file";
  }
  resetConfiguration();
  std::vector<ConfigProblem> problems;
  if (!loadConfiguration(problems)) return "cannot load the file";
  // Problems the input brought with it are allowed to stay; the last check compares against this
  // count.
  const std::size_t problemsBefore = problems.size();
  if (!saveConfiguration()) return "cannot save with nothing changed";
  if (fileBytes(kConfigFile) != text) return "a save with nothing changed rewrote the file";

  // One change of each key form, a value that needs its quotes among them.
  terminalOptions.lineBaud = terminalOptions.lineBaud == 1200 ? 2400 : 1200;
  // Like the assignments around it, this picks a value that differs from the current one, so it is
  // a real change whatever the input had set.
  macroStrings[1] = macroStrings[1] == " x\r" ? "y" : " x\r";
  KeyMacroTable[0x3B] = KeyMacroTable[0x3B].empty() ? "@HISTORY" : "";
  receiveTable[200] = receiveTable[200] == 7 ? 8 : 7;
  setupRecord.protocol('D').autoStartEnabled ^= 1;
  logonRecords[9].promptCharacter = logonRecords[9].promptCharacter ? 0 : ':';
  const std::string settings = configurationText();
  if (!saveConfiguration()) return "cannot save a change";
  const std::string saved = fileBytes(kConfigFile);
  // A byte order mark stays first; the lines are those after it.
  const std::string_view bom = "\xEF\xBB\xBF";
  if (text.starts_with(bom) && !saved.starts_with(bom)) return "a save took the byte order mark away";
  const std::size_t skip = text.starts_with(bom) ? bom.size() : 0;
  // Both lists are views, into text and into saved, and saved is not touched again after this.
  const auto before = linesOf(text.substr(skip)), after = linesOf(std::string_view(saved).substr(skip));
  if (after.size() < before.size()) return "a save took lines away";
  for (std::size_t n = 0; n < before.size(); ++n) {
    std::string_view line = after[n];
    // A last line without a line end gets one (CR LF in a CR LF file)
    // before the added lines.
    if (n + 1 == before.size() && !text.ends_with('\n') && line.size() == before[n].size() + 1 && line.back() == '\r')
      line.remove_suffix(1);
    // A line may differ from its old self in the value alone: everything up to and including '='
    // must match, so "key=1" may become "key=2". A line without '=' has to stay exactly as it was.
    if (before[n] == line) continue;
    const std::size_t eq = before[n].find('=');
    if (eq == std::string_view::npos || line.substr(0, eq + 1) != before[n].substr(0, eq + 1))
      return "line " + std::to_string(n + 1) + " not kept: " + std::string(before[n].substr(0, 80));
  }
  resetConfiguration();
  problems.clear();
  if (!loadConfiguration(problems)) return "cannot load what was saved into the file";
  if (configurationText() != settings) return "the file saved into reads back different";
  if (problems.size() > problemsBefore) return "a save into the file added a problem: " + problems.back().message.substr(0, 200);
  return {};
}
