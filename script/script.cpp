// The interpreter: the engine's state and scriptStep.
#include "script/script.h"

#include <string>

#include "capture/capture.h"
#include "ground/line_match.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/dos/program_exec.h"
#include "script/script_state.h"
#include "ui/frames.h"
#include "ui/macro_send.h"
#include "ui/screen.h"
#include "ui/status_line.h"

std::uint8_t scriptCount;
ScriptStatement scriptStatements[kScriptStatementCapacity + 1];
ScriptGlobal scriptGlobals[kScriptGlobalCapacity + 1];
ScriptConst scriptConsts[kScriptConstCapacity + 1];
std::uint8_t scriptPc, scriptGlobalCount, scriptConstCount;

void resetScriptState() {
  for (auto& s : scriptStatements) s = ScriptStatement{};
  for (auto& g : scriptGlobals) g = ScriptGlobal{};
  for (auto& c : scriptConsts) c = ScriptConst{};
  scriptPc = scriptCount = scriptGlobalCount = scriptConstCount = 0;
  scriptRunning = false;
}

namespace {

// The received byte must be the text's last character before the line is
// searched: one comparison a step until then. An empty text is never seen;
// its trigger would be 0, which a trigger match leaves as the received byte.
bool seenInLine(std::uint8_t trigger, std::string_view text) {
  return !text.empty() && receivedByte == trigger && lineContains(text);
}

bool saysYes(std::string_view text) { return upperText(text).view().find("YES") != std::string_view::npos; }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// In table order, so that a later constant of the same name wins.
void applyCaptureConstants() {
  for (int i = 1; i <= scriptConstCount; ++i) {
    const ScriptConst& c = scriptConsts[i];
    if (contains(c.name, "$EXIST$")) {
      if (contains(c.value, "APPEND")) terminalOptions.captureOverwrite = false;
      else if (contains(c.value, "OVERWRITE")) terminalOptions.captureOverwrite = true;
    }
    if (contains(c.name, "$KEEPEMUL$")) {
      if (contains(c.value, "TRUE")) terminalOptions.captureRaw = true;
      else if (contains(c.value, "FALSE")) terminalOptions.captureRaw = false;
    }
  }
}

// The text is the script's own, run as written: no %-code is expanded in
// it, so nothing a host sends or a directory entry holds becomes part of a
// command. Whether the command succeeded is the script writer's affair;
// an interpreter that cannot be started at all is worth a word.
void runExec(std::string_view command) {
  const platform::ExecResult result = platform::runCommand(command);
  if (result.dosError != 0) messageBox("Script cannot run EXEC", "DOS error " + std::to_string(result.dosError));
}

void endScript() {
  scriptRunning = false;
  refreshStatusLine();
}

// Where a GOTO goes on: a label the script lacks ends it.
std::uint8_t gotoTarget(const ScriptStatement& s) {
  return s.trigger == kNoGotoTarget ? static_cast<std::uint8_t>(scriptCount + 1) : s.trigger;
}

void runStatement(const ScriptStatement& s) {
  switch (s.kind) {
    case scriptWait:
      if (seenInLine(s.trigger, s.text)) ++scriptPc;
      return;
    case scriptIfFind:
      scriptPc = static_cast<std::uint8_t>(scriptPc + (seenInLine(s.trigger, s.text) ? 1 : 2));
      return;
    case scriptSend:
      // A text the line stopped taking has been reported by sendMacro; the
      // script goes on, and its next WAIT simply waits.
      sendMacro(s.text);
      break;
    case scriptPrint:
      platform::consoleWrite(s.text.view());
      break;
    case scriptCapture:
      if (captureOpen) {
        toggleCapture();
      } else {
        applyCaptureConstants();
        openCapture(s.text.view());
      }
      refreshStatusLine();
      break;
    case scriptExec:
      runExec(s.text.view());
      break;
    case scriptHangup:
      if (saysYes(s.text)) callOverlay(ovl::hangUp);
      break;
    case scriptQuit:
      if (saysYes(s.text)) {
        // The program ends at the loop's next look at the flag; bytes still
        // waiting are handled first, and they must not run what follows.
        exitRequested = true;
        scriptRunning = false;
      }
      break;
    case scriptGoto:
      scriptPc = gotoTarget(s);
      return;
    default:
      break;
  }
  ++scriptPc;
}

void runGlobals() {
  for (int i = 1; i <= scriptGlobalCount; ++i) {
    const ScriptGlobal& g = scriptGlobals[i];
    if (!seenInLine(g.trigger, g.match)) continue;
    // Each occurrence is answered once: the line starts again.
    resetLineMatch();
    sendMacro(g.reply);
  }
}

}  // namespace

void scriptStep() {
  // A step that has run as many statements as the script has is going
  // round a loop of statements that all complete at once: it ends there,
  // the loop goes on at the next step, and the main loop goes on between.
  int budget = scriptCount;
  while (scriptRunning) {
    if (scriptPc < 1 || scriptPc > scriptCount) {
      endScript();
      return;
    }
    runStatement(scriptStatements[scriptPc]);
    runGlobals();
    if (!scriptRunning) return;
    if (scriptPc > scriptCount) {
      endScript();
      return;
    }
    if (--budget <= 0 || scriptStatements[scriptPc].kind != scriptGoto) return;
    scriptPc = gotoTarget(scriptStatements[scriptPc]);
  }
}
