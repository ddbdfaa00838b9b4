#pragma once
// The script engine's state: the three tables a loaded script becomes and
// where the interpreter stands in them. scriptRunning is a session flag
// (ground/session.h); scriptCount is declared with the engine's operations
// (script/script.h).
#include <cstdint>

#include "ground/pstring.h"

constexpr int kScriptStatementCapacity = 50;
constexpr int kScriptGlobalCapacity = 5;
constexpr int kScriptConstCapacity = 5;

// A statement's kind is its letter. LABEL lines exist only while loading:
// label resolution removes them.
enum ScriptKind : char {
  scriptWait = 'W',
  scriptSend = 'S',
  scriptQuit = 'Q',
  scriptExec = 'E',
  scriptHangup = 'H',
  scriptCapture = 'C',
  scriptGoto = 'G',
  scriptIfFind = 'I',
  scriptPrint = 'P',
  scriptLabel = 'L',
};

// A GOTO whose label the script does not have: reaching it ends the script.
constexpr std::uint8_t kNoGotoTarget = 0;

struct ScriptStatement {
  PString<30> text;
  char kind = 0;
  // WAIT and IFFIND: the last character of the text (0 when empty).
  // GOTO: the number of the statement to go on with, kNoGotoTarget when
  // its label is missing, one past the last when the label ended the file.
  std::uint8_t trigger = 0;
};

struct ScriptGlobal {
  PString<30> match;
  PString<30> reply;
  std::uint8_t trigger = 0;  // the last character of match, 0 when empty
};

// Name and value in upper case.
struct ScriptConst {
  PString<15> name;
  PString<10> value;
};

// Numbered from 1, as the script counts them; entry 0 is unused.
extern ScriptStatement scriptStatements[kScriptStatementCapacity + 1];
extern ScriptGlobal scriptGlobals[kScriptGlobalCapacity + 1];
extern ScriptConst scriptConsts[kScriptConstCapacity + 1];
extern std::uint8_t scriptPc;  // the statement to run next
extern std::uint8_t scriptGlobalCount, scriptConstCount;

// No script loaded and none running.
void resetScriptState();
