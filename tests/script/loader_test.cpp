// Script files into the statement, global and constant tables.
#include <filesystem>
#include <string>
#include <vector>

#include "ground/session.h"
#include "script/script.h"
#include "script/script_state.h"
#include "tests/script/script_fixture.h"

namespace {

using LoaderTest = ScriptTest;

std::string globalsListing() {
  std::string out;
  for (int i = 1; i <= scriptGlobalCount; ++i) {
    if (!out.empty()) out += ' ';
    out += std::string(scriptGlobals[i].match.view()) + '=' + std::string(scriptGlobals[i].reply.view());
  }
  return out;
}

std::string constsListing() {
  std::string out;
  for (int i = 1; i <= scriptConstCount; ++i) {
    if (!out.empty()) out += ' ';
    out += std::string(scriptConsts[i].name.view()) + '=' + std::string(scriptConsts[i].value.view());
  }
  return out;
}

std::string lines(int count, const std::string& line) {
  std::string out;
  for (int i = 0; i < count; ++i) out += line + "\r\n";
  return out;
}

TEST_F(LoaderTest, EachLineIsTheKindOfTheFirstKeywordItHoldsWithItsTextAsWritten) {
  const struct {
    std::string line, listing;
  } cases[] = {
      {"WAIT(\"ogin:\");", "W(ogin:)"},
      {"  wait(\"Login:\");  comment after the closer", "W(Login:)"},
      {"Send(\"%Ua^M\");", "S(%Ua^M)"},
      {"SEND(\"WAIT(x\");", "W(WAIT(x)"},  // WAIT( is tried first
      {"PRINT(\"a\"); GOTO(\"b\");", "G(a)>0"},  // GOTO( before PRINT(, the first text
      {"QUIT(\"YES\");", "Q(YES)"},
      {"exec(\"dir *.scr\");", "E(dir *.scr)"},
      {"HANGUP(\"Yes\");", "H(Yes)"},
      {"CAPTURE(\"CAPTURE\\BOARD.TXT\");", "C(CAPTURE\\BOARD.TXT)"},
      {"IFFIND(\"More\");", "I(More)"},
      {"print(\"Logging in\"); ", "P(Logging in)"},
      {"the text of this line says hold on: wait(\"x\");", "W(x)"},
      // Unbalanced: no closer, no opener, the closer first, opener and
      // closer sharing their quotation mark.
      {"SEND(\"abc", "S()"},
      {"SEND(abc);", "S()"},
      {"\"); SEND(\"abc", "S()"},
      {"SEND(\");", "S()"},
      {"SEND(\"\");", "S()"},
      {"SEND(\"a\"); SEND(\"b\");", "S(a)"},
      {"SEND(\"" + std::string(40, 'x') + "\");", "S(" + std::string(30, 'x') + ")"},
      // A line is read as far as 255 characters: a keyword past them is not seen.
      {std::string(251, ' ') + "SEND(\"x\");", ""},
      {std::string(250, ' ') + "SEND(\"x\");", "S()"},
      {std::string(10000, 'a') + "SEND(\"x\");", ""},
      {"SEND (\"x\");", ""},
      {"; a comment", ""},
  };
  for (const auto& c : cases) {
    resetScriptState();
    load(c.line + "\r\n" + "PRINT(\"end\");\r\n");
    const std::string expected = c.listing.empty() ? "P(end)" : c.listing + " P(end)";
    EXPECT_EQ(listing(), expected) << c.line.substr(0, 60);
  }
}

TEST_F(LoaderTest, WaitAndIffindTriggerOnTheLastCharacterOfTheirText) {
  ASSERT_EQ(load("WAIT(\"ogin:\");\nIFFIND(\"More?\");\nWAIT(\"\");\nSEND(\"abc\");\n"), 4);
  EXPECT_EQ(scriptStatements[1].trigger, ':');
  EXPECT_EQ(scriptStatements[2].trigger, '?');
  EXPECT_EQ(scriptStatements[3].trigger, 0);
  EXPECT_EQ(scriptStatements[4].trigger, 0) << "only WAIT and IFFIND have one";
  EXPECT_TRUE(scriptRunning);
  EXPECT_EQ(scriptPc, 1);
}

TEST_F(LoaderTest, GlobalsAndConstantsAreDeclaredBesideTheStatements) {
  load("GLOBAL=\"More?\",\"^M\";\r\n"
       "global=\"Press any Key\",\"y\";   lower case works, texts keep theirs\r\n"
       "CONST=[$exist$],[append];\r\n"
       "SEND(\"hi\"); GLOBAL=\"x\",\"y\";   a statement and a declaration\r\n"
       "GLOBAL=\"" + std::string(40, 'm') + "\",\"" + std::string(40, 'r') + "\";\r\n"
       "GLOBAL=\"no comma\" \"x\";\r\n"
       "GLOBAL=\"sixth\",\"ignored\"; CONST=[TAKEN],[AS CONST];\r\n"
       "CONST=[" + std::string(20, 'N') + "],[" + std::string(20, 'V') + "];\r\n"
       "CONST=[$KEEPEMUL$] [TRUE];\r\n"
       "CONST=[A],[1];\r\nCONST=[B],[2];   the sixth constant\r\n");
  EXPECT_EQ(listing(), "S(hi)");
  EXPECT_EQ(globalsListing(), "More?=^M Press any Key=y x=y " + std::string(30, 'm') + '=' + std::string(30, 'r') + " =");
  EXPECT_EQ(scriptGlobals[1].trigger, '?');
  EXPECT_EQ(scriptGlobals[5].trigger, 0);
  EXPECT_EQ(constsListing(),
            "$EXIST$=APPEND TAKEN=AS CONST " + std::string(15, 'N') + '=' + std::string(10, 'V') + " = A=1");
}

TEST_F(LoaderTest, FiftyStatementLinesAreKeptAndNothingAfterThemIsRead) {
  ASSERT_EQ(load(lines(51, "SEND(\"s\");") + "GLOBAL=\"x\",\"y\";\r\n"), 50);
  EXPECT_EQ(scriptGlobalCount, 0);
  ASSERT_EQ(load(lines(500, "PRINT(\"p\");")), 50);
  EXPECT_TRUE(scriptRunning);
  // LABELs count among the fifty lines, and go afterwards.
  ASSERT_EQ(load(lines(10, "LABEL(\"l\");") + lines(45, "SEND(\"s\");")), 40);
  EXPECT_EQ(scriptStatements[40].kind, scriptSend);
  EXPECT_EQ(scriptStatements[41].kind, 0) << "the places the LABELs left are empty";
}

TEST_F(LoaderTest, GotosGoToTheStatementAfterTheirLabelOnceTheLabelsAreGone) {
  const struct {
    const char* script;
    const char* listing;
  } cases[] = {
      // Several LABELs in a row all lead to the statement after them.
      {"LABEL(\"a\");\nLABEL(\"b\");\nSEND(\"1\");\nGOTO(\"a\");\nGOTO(\"b\");\n", "S(1) G(a)>1 G(b)>1"},
      // A LABEL on the last line: one past the last statement.
      {"SEND(\"1\");\nGOTO(\"end\");\nLABEL(\"end\");\n", "S(1) G(end)>3"},
      {"SEND(\"1\");\nLABEL(\"mid\");\nSEND(\"2\");\nGOTO(\"mid\");\n", "S(1) S(2) G(mid)>2"},
      // The last LABEL of a name counts.
      {"LABEL(\"x\");\nSEND(\"1\");\nLABEL(\"x\");\nSEND(\"2\");\nGOTO(\"x\");\n", "S(1) S(2) G(x)>2"},
      // Case counts; a GOTO whose label is missing has no target.
      {"LABEL(\"Top\");\nSEND(\"1\");\nGOTO(\"top\");\n", "S(1) G(top)>0"},
      {"GOTO(\"nowhere\");\nSEND(\"1\");\n", "G(nowhere)>0 S(1)"},
      // A LABEL no GOTO names is removed all the same.
      {"LABEL(\"unused\");\nSEND(\"1\");\nLABEL(\"also\");\n", "S(1)"},
      {"GOTO(\"\");\nLABEL(\"\");\nSEND(\"1\");\n", "G()>2 S(1)"},
  };
  for (const auto& c : cases) {
    resetScriptState();
    load(c.script);
    EXPECT_EQ(listing(), c.listing) << c.script;
    EXPECT_TRUE(scriptRunning) << c.script;
  }
}

TEST_F(LoaderTest, AScriptWithoutStatementsDoesNotRun) {
  const char* scripts[] = {
      "LABEL(\"a\");\nLABEL(\"b\");\n",
      "GLOBAL=\"More?\",\"^M\";\nCONST=[$EXIST$],[APPEND];\n; and a comment\n",
      "",
      "\x1a" "SEND(\"after the end of the file\");\n",
  };
  for (const char* script : scripts) {
    autoLogonArmed = true;
    scriptRunning = true;
    EXPECT_EQ(load(script), 0) << script;
    EXPECT_FALSE(scriptRunning) << script;
  }
  EXPECT_TRUE(boxes().empty());
}

TEST_F(LoaderTest, AScriptThatStartsDisarmsTheAutoLogon) {
  autoLogonArmed = true;
  load("WAIT(\"x\");\n");
  EXPECT_FALSE(autoLogonArmed);
  EXPECT_TRUE(scriptRunning);
  autoLogonArmed = true;
  scriptCount = loadScript("");
  EXPECT_TRUE(autoLogonArmed) << "no script, no change";
  EXPECT_FALSE(scriptRunning);
}

TEST_F(LoaderTest, AMissingScriptSaysSoAndStopsTheOneRunning) {
  load("WAIT(\"x\");\n");
  ASSERT_TRUE(scriptRunning);
  scriptCount = loadScript("NOSUCH");
  EXPECT_EQ(scriptCount, 0);
  EXPECT_FALSE(scriptRunning);
  EXPECT_EQ(scriptPc, 0);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0], "Could not locate script file / Disabling script");

  // No SCRIPT folder at all; a folder named like the script is no script.
  std::filesystem::remove_all(home + "/SCRIPT");
  for (const char* name : {"TEST", "DIR"}) {
    boxes().clear();
    scriptCount = loadScript(name);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Could not locate script file / Disabling script"}) << name;
    std::filesystem::create_directories(home + "/SCRIPT/DIR.SCR");
  }

  // An empty name (an entry without a script) says nothing.
  boxes().clear();
  scriptCount = loadScript("");
  EXPECT_TRUE(boxes().empty());
}

TEST_F(LoaderTest, TheNameIsFoundInAnyCaseAndWithOrWithoutItsExtension) {
  writeFile("SCRIPT/logon.scr", "SEND(\"x\");\n");
  for (const char* name : {"LOGON", "logon", "LOGON.SCR", "Logon.scr"}) {
    resetScriptState();
    scriptCount = loadScript(name);
    EXPECT_EQ(scriptCount, 1) << name;
  }
  EXPECT_TRUE(boxes().empty());
}

TEST_F(LoaderTest, AScriptThatCannotBeReadThroughRunsNothingAndSaysSo) {
  // The process's own memory opens as a file and fails its first read with
  // an I/O error, as a bad disk sector does.
  std::filesystem::create_directories(home + "/SCRIPT");
  std::filesystem::create_symlink("/proc/self/mem", home + "/SCRIPT/BAD.SCR");
  load("WAIT(\"x\");\n");
  autoLogonArmed = true;
  scriptCount = loadScript("BAD");
  EXPECT_EQ(scriptCount, 0);
  EXPECT_FALSE(scriptRunning) << "not the script loaded before either";
  EXPECT_TRUE(autoLogonArmed);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0], "Could not read script file / Disabling script");
}

}  // namespace
