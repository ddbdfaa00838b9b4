#include <algorithm>
#include <set>

#include "tests/invariants/invariants.h"

std::string misnumberedProblem(const std::vector<ConfigProblem>& problems, std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + (text.ends_with('\n') ? 0 : 1);
  std::set<int> reported;
  for (const ConfigProblem& p : problems) {
    const std::string head = "TELVOR.CFG line " + std::to_string(p.line) + ": ";
    if (p.message.rfind(head, 0) != 0) return "not numbered as its line " + std::to_string(p.line) + ": " + p.message.substr(0, 80);
    if (p.line < 1 || p.line > lines) return "line " + std::to_string(p.line) + " of " + std::to_string(lines);
    if (!reported.insert(p.line).second) return "line " + std::to_string(p.line) + " reported twice";
  }
  return {};
}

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
  if (!saveConfiguration()) return "cannot save";
  resetConfiguration();
  problems.clear();
  if (!loadConfiguration(problems)) return "cannot load what was saved";
  if (!problems.empty()) return "the saved file loads with a problem: " + problems[0].message.substr(0, 200);
  if (configurationText() != saved) return "the saved file loads different";
  return {};
}
