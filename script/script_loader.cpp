// loadScript: a script file turned into the statement, global and constant
// tables, with its labels resolved and removed.
#include <string>
#include <string_view>

#include "ground/session.h"
#include "platform/dos/dos_files.h"
#include "script/script.h"
#include "script/script_state.h"
#include "ui/frames.h"
#include "ui/screen.h"

namespace {

// A line is read as far as a 255-character text holds it.
constexpr std::size_t kLineLimit = 255;

// A line is the kind of the first of these it holds, tried in this order,
// wherever it stands in the line: a SEND whose text holds "WAIT(" is a WAIT.
constexpr struct {
  std::string_view keyword;
  ScriptKind kind;
} kKeywords[] = {
    {"WAIT(", scriptWait},     {"SEND(", scriptSend},       {"QUIT(", scriptQuit},   {"EXEC(", scriptExec},
    {"HANGUP(", scriptHangup}, {"CAPTURE(", scriptCapture}, {"LABEL(", scriptLabel}, {"GOTO(", scriptGoto},
    {"IFFIND(", scriptIfFind}, {"PRINT(", scriptPrint},
};

// The part of text after the first `open` and before the first `close`, both
// looked for in upper (text upper-cased, so the places are the same); empty
// when either is missing or the close does not come after the open.
std::string_view between(std::string_view text, std::string_view upper, std::string_view open,
                         std::string_view close) {
  const std::size_t opened = upper.find(open);
  const std::size_t closed = upper.find(close);
  if (opened == std::string_view::npos || closed == std::string_view::npos) return {};
  const std::size_t start = opened + open.size();
  if (closed < start) return {};
  return text.substr(start, closed - start);
}

std::uint8_t lastCharacter(std::string_view text) {
  return text.empty() ? 0 : static_cast<std::uint8_t>(text.back());
}

bool holds(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Reads one line into the tables; the count is that of statement lines
// stored so far, LABELs among them.
void readLine(std::string_view line, int& count) {
  line = line.substr(0, kLineLimit);
  const PString<255> upperLine = upperText(line);
  const std::string_view upper = upperLine.view();

  for (const auto& k : kKeywords) {
    if (!holds(upper, k.keyword)) continue;
    ScriptStatement& s = scriptStatements[++count];
    s = ScriptStatement{};
    s.kind = k.kind;
    s.text = between(line, upper, "(\"", "\");");
    if (s.kind == scriptWait || s.kind == scriptIfFind) s.trigger = lastCharacter(s.text);
    break;
  }

  if (holds(upper, "GLOBAL=") && scriptGlobalCount < kScriptGlobalCapacity) {
    ScriptGlobal& g = scriptGlobals[++scriptGlobalCount];
    g.match = between(line, upper, "=\"", "\",");
    g.reply = between(line, upper, ",\"", "\";");
    g.trigger = lastCharacter(g.match);
  } else if (holds(upper, "CONST=") && scriptConstCount < kScriptConstCapacity) {
    ScriptConst& c = scriptConsts[++scriptConstCount];
    c.name = between(upper, upper, "=[", "],");
    c.value = between(upper, upper, ",[", "];");
  }
}

// Every GOTO gets the number its LABEL's next statement has once the LABELs
// are gone (the last LABEL of a name counts, case counts), then the LABELs
// go. Returns the statements left.
int resolveLabels(int count) {
  // followedBy[i]: for a LABEL, the new number of the statement after it
  // (one past the last when nothing follows); for the others, their own.
  std::uint8_t followedBy[kScriptStatementCapacity + 1] = {};
  int kept = 0;
  for (int i = 1; i <= count; ++i)
    followedBy[i] = static_cast<std::uint8_t>(scriptStatements[i].kind == scriptLabel ? kept + 1 : ++kept);

  for (int i = 1; i <= count; ++i) {
    ScriptStatement& s = scriptStatements[i];
    if (s.kind != scriptGoto) continue;
    s.trigger = kNoGotoTarget;
    for (int j = 1; j <= count; ++j)
      if (scriptStatements[j].kind == scriptLabel && scriptStatements[j].text == s.text.view())
        s.trigger = followedBy[j];
  }

  int to = 0;
  for (int i = 1; i <= count; ++i)
    if (scriptStatements[i].kind != scriptLabel) scriptStatements[++to] = scriptStatements[i];
  for (int i = to + 1; i <= count; ++i) scriptStatements[i] = ScriptStatement{};
  return to;
}

// A name given with the extension is the same script: no DOS name has two.
std::string_view withoutExtension(std::string_view name) {
  if (name.size() > 4 && upperText(name.substr(name.size() - 4)).view() == ".SCR") name.remove_suffix(4);
  return name;
}

std::uint8_t notLoaded() {
  scriptGlobalCount = 0;
  scriptPc = 0;
  scriptRunning = false;
  return 0;
}

std::uint8_t unreadable() {
  messageBox("Could not read script file", "Disabling script");
  return notLoaded();
}

}  // namespace

std::uint8_t loadScript(std::string_view name) {
  PString<255> fileName;
  if (!name.empty()) {
    fileName = "SCRIPT\\";
    fileName.append(withoutExtension(name));
    fileName.append(".SCR");
  }
  if (!fileExists(fileName)) {
    if (!name.empty()) messageBox("Could not locate script file", "Disabling script");
    return notLoaded();
  }

  platform::DosFile file;
  if (file.open(fileName, platform::DosOpenMode::read) != platform::dosError::none)
    return unreadable();
  scriptGlobalCount = scriptConstCount = 0;
  int count = 0;
  platform::DosTextReader reader(file);
  std::string line;
  while (count < kScriptStatementCapacity && reader.readLine(line)) readLine(line, count);
  // A script read only in part would run a different script; none runs,
  // and the auto-logon stays as it was.
  if (reader.error() != platform::dosError::none) return unreadable();
  file.close();
  scriptRunning = true;
  autoLogonArmed = false;
  scriptPc = 1;

  if (count == 0) {
    scriptRunning = false;
    return 0;
  }
  count = resolveLabels(count);
  if (count == 0) scriptRunning = false;
  return static_cast<std::uint8_t>(count);
}
