// Script files as a user may write them badly, or as a disk may garble them:
// whatever the bytes, loading keeps to the tables and running keeps to the
// statements, and every step returns to the main loop.
#include <gtest/gtest.h>

#include <string>

#include "ground/session.h"
#include "script/script.h"
#include "script/script_state.h"
#include "tests/core/support/spine_fixture.h"
#include "tests/invariants/invariants.h"
#include "tests/robustness/random_bytes.h"

namespace {

class ScriptFiles : public SpineTest {};

std::string repeated(int count, const std::string& line) {
  std::string out;
  for (int i = 0; i < count; ++i) out += line;
  return out;
}

TEST_F(ScriptFiles, HostileFilesLoadAndRunWithinTheTables) {
  const struct {
    const char* what;
    std::string bytes;
    int statements;  // what the load keeps
  } cases[] = {
      {"a 10000-character line", std::string(10000, 'W') + "WAIT(\"x\");\r\n", 0},
      {"10000 characters, a statement first", "SEND(\"a\");" + std::string(10000, '"') + "\r\n", 1},
      {"500 statements", repeated(500, "SEND(\"x\");\r\n"), 50},
      {"500 GOTOs of one loop", "LABEL(\"l\");\n" + repeated(499, "GOTO(\"l\");\n"), 49},
      {"unbalanced quotes", "SEND(\"abc);\nWAIT(abc\");\nGLOBAL=\"x,\"y;\nCONST=[A,[B;\n", 2},
      {"unbalanced parentheses", "SEND((\"a\"));\nWAIT(\"b\";\nPRINT)\"c\"(;\nGOTO(((\n", 3},
      {"labels and no GOTO", "LABEL(\"a\");\nLABEL(\"b\");\nSEND(\"x\");\nLABEL(\"c\");\n", 1},
      {"GOTOs and no label", "GOTO(\"a\");\nGOTO(\"b\");\nSEND(\"x\");\n", 3},
      {"only declarations", repeated(20, "GLOBAL=\"a\",\"b\";\nCONST=[A],[B];\n"), 0},
      {"NUL bytes", std::string("SEND(\"a\0b\");\nWAIT(\"\0\");\n\0\0\0", 27), 2},
      {"CR line ends only", "SEND(\"a\");\rSEND(\"b\");\rWAIT(\"c\");\r", 1},
      {"Ctrl-Z in the middle", "SEND(\"a\");\n\x1aSEND(\"b\");\n", 1},
      {"a GOTO loop with globals", "GLOBAL=\"a\",\"b\";\nLABEL(\"l\");\nIFFIND(\"a\");\nGOTO(\"l\");\nGOTO(\"l\");\n", 3},
      {"statements on the 255th character", std::string(250, ' ') + "WAIT(\"x\");\n" + std::string(253, ' ') + "QUIT(\n", 1},
      {"every statement word, no texts", "WAIT(SEND(QUIT(EXEC(HANGUP(CAPTURE(LABEL(GOTO(IFFIND(PRINT(\n", 1},
      {"high characters", "SEND(\"\xff\xfe\x80\");\nWAIT(\"\xe4\xf6\");\n\xff\xff\xff\n", 2},
  };
  for (const auto& c : cases) {
    resetScriptState();
    EXPECT_EQ(checkScriptInput(c.bytes), "") << c.what;
    // The run may have ended the script; the load's count is what it kept.
    scriptCount = loadScript("INPUT");
    EXPECT_EQ(scriptCount, c.statements) << c.what;
  }
}

TEST_F(ScriptFiles, RandomBytesLoadWithinTheTables) {
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    TestRandom rng(seed);
    resetScriptState();
    EXPECT_EQ(checkScriptInput(rng.bytes(rng.below(4000))), "") << "seed " << seed;
  }
}

// Lines built from the pieces the reader looks for, in any order: every
// way of nearly writing a statement or declaration.
TEST_F(ScriptFiles, LinesOfStatementPiecesLoadAndRunWithinTheTables) {
  const char* pieces[] = {"WAIT(", "SEND(", "QUIT(",  "EXEC(",   "HANGUP(", "CAPTURE(", "LABEL(", "GOTO(",
                          "IFFIND(", "PRINT(", "GLOBAL=", "CONST=", "(\"",     "\");",     "\",",    ",\"",
                          "\";",   "=\"",   "=[",     "],",      ",[",      "];",       "a",      "YES",
                          "x",     ":",     "More?",  "^M",      "%Ua",     " ",        "\r\n",   "\n",
                          "wait(", "goto(", "label(", "$EXIST$", "APPEND",  "$KEEPEMUL$", "TRUE", "\x1a"};
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    TestRandom rng(seed);
    std::string file;
    const std::uint32_t count = 1 + rng.below(300);
    for (std::uint32_t i = 0; i < count; ++i) file += rng.pick(pieces);
    resetScriptState();
    EXPECT_EQ(checkScriptInput(file), "") << "seed " << seed;
  }
}

}  // namespace
