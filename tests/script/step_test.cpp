// The statements as the main loop steps them against the recording host.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/main_loop.h"
#include "ground/line_match.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/dos/keyboard.h"
#include "script/script.h"
#include "script/script_state.h"
#include "tests/script/script_fixture.h"
#include "ui/status_line.h"

namespace {

using StepTest = ScriptTest;

// WAIT needs two things at once: the newest byte must be the last character of its text, and the
// current line must hold the whole text. The receives break one condition at a time, then meet
// both.
TEST_F(StepTest, WaitGoesOnWhenItsLastCharacterArrivesWithTheTextInTheLine) {
  load("WAIT(\"login:\");\nSEND(\"me^M\");\n");
  receive("Welcome\r\nlogin");
  passes(5);
  EXPECT_EQ(scriptPc, 1);
  // The line now reads "login : x:". Its colons are the awaited last byte, but the space before
  // the first one keeps "login:" from being found.
  receive(" : x:");
  EXPECT_EQ(scriptPc, 1) << "':' came, but the line does not hold \"login:\"";
  EXPECT_EQ(takeSent(), "");
  receive("\r\nLogin:");
  EXPECT_EQ(scriptPc, 1) << "case counts";
  receive("\r\nlogin:");
  EXPECT_EQ(scriptPc, 2) << "the step ends after the WAIT";
  EXPECT_EQ(takeSent(), "");
  passes(1);
  EXPECT_EQ(takeSent(), "me\r");
  EXPECT_FALSE(scriptRunning);
}

// Text received before the script was loaded counts too: the line and its last byte outlive the
// load, so a prompt that came early is not waited for in vain.
TEST_F(StepTest, AWaitAlreadySatisfiedGoesOnAtItsFirstStep) {
  receive("password:");
  load("WAIT(\"word:\");\nSEND(\"s^M\");\n");
  scriptStep();
  EXPECT_EQ(scriptPc, 2) << "nothing new arrived, and the last byte was the trigger";
  // A CR empties the line: a text split by it is not found.
  resetScriptState();
  // The last byte is the d that ends "password", so only the CR in the middle, which leaves "word"
  // in the line, keeps the WAIT from going on.
  receive("pass\rword");
  load("WAIT(\"password\");\n");
  passes(3);
  EXPECT_EQ(scriptPc, 1);
}

TEST_F(StepTest, AnEmptyWaitNeverMatchesEvenOnByteZero) {
  load("WAIT(\"\");\nSEND(\"x\");\n");
  // The explicit length keeps both zero bytes in the string; built from the literal alone it would
  // stop after the a. A zero byte is what an empty text's terminator would equal if it were taken
  // for the last character.
  receive(std::string("a\0b\0", 4));
  passes(5);
  EXPECT_EQ(scriptPc, 1);
  EXPECT_EQ(takeSent(), "");
  EXPECT_TRUE(scriptRunning);
}

// Finding the text does not choose between two branches: it merely keeps the next statement in. So
// "More?" gives "yesno", both SENDs, while a miss drops the first and gives "no".
TEST_F(StepTest, IffindGoesOnWhenFoundAndSkipsOneWhenNot) {
  const struct {
    const char* received;
    const char* sent;
    bool running;
  } cases[] = {
      {"More?", "yesno", false},  // found: the next statement
      {"More!", "no", false},     // not found: one skipped
      {"x", "no", false},
  };
  for (const auto& c : cases) {
    resetScriptState();
    // The line is cleared before receive() and the script loaded after it, so IFFIND judges this
    // case's bytes alone. A "More?" left from the case before must not be found again.
    resetLineMatch();
    receive(c.received);
    load("IFFIND(\"More?\");\nSEND(\"yes\");\nSEND(\"no\");\n");
    passes(4);
    EXPECT_EQ(takeSent(), c.sent) << c.received;
    EXPECT_EQ(scriptRunning, c.running) << c.received;
  }
  // At the end of a script, a failing IFFIND skips past it: the script ends.
  resetScriptState();
  load("SEND(\"a\");\nIFFIND(\"zzz\");\n");
  passes(3);
  EXPECT_FALSE(scriptRunning);
  EXPECT_EQ(takeSent(), "a");
}

TEST_F(StepTest, SendExpandsItsCodesAndPrintShowsItsTextAtTheCursor) {
  currentDirEntry.common.userA = "Fred Caller";
  // The column comes first here, while columns() takes the row first. "Logging in^M" has 12
  // characters and fills columns 5 to 16, so the next PRINT starts at 17.
  platform::consoleGotoXY(5, 3);
  load("SEND(\"%Ua^M\");\nPRINT(\"Logging in^M\");\nPRINT(\"!\");\n");
  passes(5);
  EXPECT_EQ(takeSent(), "Fred Caller\r");
  EXPECT_EQ(columns(3, 5, 16), "Logging in^M") << "the text as written, not a macro";
  EXPECT_EQ(columns(3, 17, 17), "!") << "no line end after it";
  EXPECT_FALSE(scriptRunning);
}

// The argument acts when it holds "yes" anywhere, in upper or lower case: "oh YESSS" does, while
// "Y E S" does not, as the letters must stand together.
TEST_F(StepTest, HangupAndQuitActOnlyOnYes) {
  const struct {
    const char* text;
    bool acts;
  } cases[] = {{"YES", true}, {"yes", true}, {"Yes please", true}, {"oh YESSS", true},
               {"no", false}, {"", false},   {"Y E S", false}};
  for (const auto& c : cases) {
    resetScriptState();
    // The recorded calls are counted below, so those of the case before have to go first.
    calls().clear();
    exitRequested = false;
    load(std::string("HANGUP(\"") + c.text + "\");\nPRINT(\"after hangup\");\n");
    passes(3);
    EXPECT_EQ(callsOf(ovl::hangUp).size(), c.acts ? 1u : 0u) << c.text;
    EXPECT_FALSE(scriptRunning) << "HANGUP passes on: " << c.text;

    resetScriptState();
    load(std::string("QUIT(\"") + c.text + "\");\nSEND(\"after quit\");\n");
    scriptStep();
    EXPECT_EQ(exitRequested, c.acts) << c.text;
    // A further step and an arriving byte are both chances for the script to run on, and after an
    // effective QUIT neither may send anything.
    scriptStep();
    receive("z");
    EXPECT_EQ(takeSent(), c.acts ? "" : "after quit") << "what follows a QUIT never runs: " << c.text;
  }
}

// SEND and GOTO do not end a step, so one scriptStep() sends both "a" and "b". A LABEL takes no
// statement number: the second SEND is 4 and the WAIT 5.
TEST_F(StepTest, GotoRunsItsTargetInTheSameStep) {
  load("SEND(\"a\");\nGOTO(\"on\");\nSEND(\"skipped\");\nLABEL(\"on\");\nSEND(\"b\");\nWAIT(\"never\");\n");
  scriptStep();
  EXPECT_EQ(takeSent(), "ab");
  EXPECT_EQ(scriptPc, 5) << "at the WAIT";
  // A script may start with a GOTO.
  resetScriptState();
  load("GOTO(\"x\");\nSEND(\"skipped\");\nLABEL(\"x\");\nSEND(\"y\");\n");
  passes(3);
  EXPECT_EQ(takeSent(), "y");
}

// A label after the last statement has no statement to point at, so jumping to it ends the script
// just as a missing label does. The jump is judged when it is reached, not at load, which is why
// "a" still goes out.
TEST_F(StepTest, AGotoWithoutItsLabelOrToALabelOnTheLastLineEndsTheScript) {
  for (const char* script : {"SEND(\"a\");\nGOTO(\"nowhere\");\nSEND(\"b\");\n",
                             "SEND(\"a\");\nGOTO(\"end\");\nSEND(\"b\");\nLABEL(\"end\");\n"}) {
    resetScriptState();
    online = true;
    load(script);
    refreshStatusLine();
    // This has to hold first, or finding no "Scripts" after the step would prove nothing about a
    // redraw.
    ASSERT_NE(rowText(25).find("Scripts"), std::string::npos) << rowText(25);
    scriptStep();
    EXPECT_FALSE(scriptRunning) << script;
    EXPECT_EQ(takeSent(), "a") << "what comes before it runs: " << script;
    EXPECT_EQ(rowText(25).find("Scripts"), std::string::npos) << "the status line is redrawn: " << rowText(25);
    passes(3);
    EXPECT_EQ(takeSent(), "");
  }
}

// Loops whose statements all complete at once: each step runs at most as
// many statements as the script has, and the script goes on at the next.
TEST_F(StepTest, ALoopOfStatementsThatCompleteAtOnceEndsEachStep) {
  load("LABEL(\"a\");\nSEND(\".\");\nGOTO(\"a\");\n");
  std::size_t dots = 0;
  for (int step = 0; step < 10; ++step) {
    scriptStep();
    // Taking the output after each step empties it, so the size is that of one step alone.
    const std::string sent = takeSent();
    EXPECT_LE(sent.size(), scriptCount) << "step " << step;
    dots += sent.size();
  }
  // If a step runs the SEND and the GOTO once each, ten steps send ten dots; five is a lenient
  // floor that still shows the loop was not stopped.
  EXPECT_GE(dots, 5u) << "the loop goes on from step to step";
  EXPECT_TRUE(scriptRunning);

  // Statements that send nothing: a GOTO to itself, and an IFFIND that finds
  // its text again and again.
  for (const char* script : {"LABEL(\"a\");\nGOTO(\"a\");\n", "LABEL(\"a\");\nIFFIND(\"x\");\nGOTO(\"a\");\n"}) {
    resetScriptState();
    resetLineMatch();
    receive("x");
    load(script);
    // That this call returns at all is part of the check: without a limit on statements per step,
    // these loops would never give control back.
    scriptStep();
    receive("x");
    passes(10);
    EXPECT_TRUE(scriptRunning) << script;
  }
  // The same IFFIND on a byte that is not its trigger skips the GOTO: the end.
  receive("y");
  // The script still loaded is the second of the loop above. Its IFFIND is statement 1 and its
  // GOTO 2, so skipping the GOTO leads past the last statement.
  EXPECT_FALSE(scriptRunning);
}

// The main loop must get its turn between script steps, or neither the keyboard nor the line would
// be served while the script polls.
TEST_F(StepTest, KeysWorkWhileALoopWaitsForItsText) {
  // A polling loop: IFFIND fails, the GOTO after it is skipped and the one
  // after that goes round again, until the host sends the text.
  load("LABEL(\"poll\");\nIFFIND(\"ready\");\nGOTO(\"found\");\nGOTO(\"poll\");\n"
       "LABEL(\"found\");\nSEND(\"go^M\");\n");
  passes(20);
  EXPECT_TRUE(scriptRunning);
  platform::keyboardPushText("hi");
  passes(20);
  EXPECT_EQ(takeSent(), "hi") << "typed keys reach the host while the script waits";
  // "ready" comes last, so its y is still the newest byte when the loop polls again; more text
  // after it could hide the match from IFFIND.
  hostSends("not yet\r\nready");
  passes(40);
  EXPECT_EQ(takeSent(), "go\r");
  EXPECT_FALSE(scriptRunning);
}

TEST_F(StepTest, AGlobalAnswersEachOccurrenceOnceWhateverTheScriptIsAt) {
  load("GLOBAL=\"More?\",\"^M\";\nGLOBAL=\"\",\"empty never answers\";\nWAIT(\"Command:\");\nSEND(\"G^M\");\n");
  // The text has 11 characters, so a length of 12 adds the literal's closing zero byte. The global
  // with the empty text must not answer that byte either.
  receive(std::string("News\r\nMore?", 12));
  EXPECT_EQ(takeSent(), "\r");
  passes(5);
  receive(" ");
  EXPECT_EQ(takeSent(), "") << "answered once: the line starts again after the answer";
  receive(std::string("\0\0", 2));
  // Two occurrences in one line give two answers, because the line starts again after the first.
  // The WAIT is left where it was and still sees "Command:" later.
  receive("\r\nMore? More?");
  EXPECT_EQ(takeSent(), "\r\r");
  receive("\r\nCommand:");
  passes(3);
  EXPECT_EQ(takeSent(), "G\r");
  EXPECT_FALSE(scriptRunning);
  receive("\r\nMore?");
  EXPECT_EQ(takeSent(), "") << "a global acts only while its script runs";
}

TEST_F(StepTest, ExecRunsItsCommandAsWrittenThroughTheCommandInterpreter) {
  const char* comspec = std::getenv("COMSPEC");
  const char* shell = std::getenv("SHELL");
  // The values are copied before the environment changes, since the pointers from getenv() may not
  // survive that. Afterwards the pointers serve only to tell an unset variable from an empty one.
  const std::string savedComspec = comspec ? comspec : "", savedShell = shell ? shell : "";
  // With COMSPEC unset the command goes to SHELL. Further down COMSPEC names a missing program
  // while SHELL still works, and the EXEC fails: COMSPEC comes first.
  unsetenv("COMSPEC");
  setenv("SHELL", "/bin/sh", 1);
  // A user text the command must not see expanded: nothing but the
  // script's own text is ever run.
  currentDirEntry.common.userA = "x; touch PWNED";
  receive("; touch HOST");
  load("EXEC(\"echo '%Ua^M' >RAN\");\nSEND(\"done\");\n");
  passes(3);
  std::ifstream in(home + "/RAN");
  std::stringstream ran;
  ran << in.rdbuf();
  // The single quotes make the shell echo the text literally, so any expansion of %Ua or ^M before
  // the command ran would show here. The newline is echo's own.
  EXPECT_EQ(ran.str(), "%Ua^M\n");
  EXPECT_FALSE(std::filesystem::exists(home + "/PWNED"));
  EXPECT_FALSE(std::filesystem::exists(home + "/HOST"));
  EXPECT_EQ(takeSent(), "done") << "the line stayed open through it";

  // An interpreter that cannot be started is named; the script goes on.
  setenv("COMSPEC", (home + "/no-such-interpreter").c_str(), 1);
  resetScriptState();
  load("EXEC(\"anything\");\nSEND(\"on\");\n");
  passes(3);
  EXPECT_EQ(takeSent(), "on");
  ASSERT_FALSE(boxes().empty());
  // Only the first 25 characters are compared, exactly the length of this text; what follows them
  // is left open.
  EXPECT_EQ(boxes().back().substr(0, 25), "Script cannot run EXEC / ");

  if (comspec) setenv("COMSPEC", savedComspec.c_str(), 1);
  else unsetenv("COMSPEC");
  if (shell) setenv("SHELL", savedShell.c_str(), 1);
  else unsetenv("SHELL");
}

// Both options start from known values, so a constant with an unknown value or name shows as no
// change. Constants are applied in turn: APPEND followed by OVERWRITE ends as overwrite.
TEST_F(StepTest, CaptureAppliesTheConstantsOnlyWhenItOpensAFile) {
  const struct {
    const char* consts;
    bool overwrite, raw;
  } cases[] = {
      {"CONST=[$EXIST$],[APPEND];\nCONST=[$KEEPEMUL$],[TRUE];\n", false, true},
      {"CONST=[$EXIST$],[OVERWRITE];\nCONST=[$KEEPEMUL$],[FALSE];\n", true, false},
      {"CONST=[$EXIST$],[APPEND];\nCONST=[$EXIST$],[OVERWRITE];\n", true, true},  // in table order
      {"CONST=[MY$EXIST$],[overwrite];\n", true, true},                            // the name holds it
      {"CONST=[$EXIST$],[APPEND OR OVERWRITE];\n", false, true},                    // APPEND first
      {"CONST=[$EXIST$],[MAYBE];\nCONST=[$KEEPEMUL$],[MAYBE];\nCONST=[OTHER],[FALSE];\n", false, true},
  };
  for (const auto& c : cases) {
    resetScriptState();
    captureOpen = false;
    terminalOptions.captureOverwrite = false;
    terminalOptions.captureRaw = true;
    load(std::string(c.consts) + "CAPTURE(\"CAPTURE\\BOARD.TXT\");\n");
    passes(2);
    EXPECT_EQ(terminalOptions.captureOverwrite, c.overwrite) << c.consts;
    EXPECT_EQ(terminalOptions.captureRaw, c.raw) << c.consts;
    EXPECT_FALSE(scriptRunning);

    // On an open capture the statement closes it instead: no constant acts.
    resetScriptState();
    // The flag alone makes the statement take its closing path. The second case is the telling
    // one, as its constants would change both options if they acted.
    captureOpen = true;
    terminalOptions.captureOverwrite = false;
    terminalOptions.captureRaw = true;
    load(std::string(c.consts) + "CAPTURE(\"CAPTURE\\BOARD.TXT\");\n");
    passes(2);
    EXPECT_FALSE(terminalOptions.captureOverwrite) << c.consts;
    EXPECT_TRUE(terminalOptions.captureRaw) << c.consts;
  }
}

TEST_F(StepTest, CaptureOpensTheNamedFileAndClosesAnOpenOne) {
  std::filesystem::create_directory(home + "/CAPTURE");
  // The same statement opens and then closes, depending on whether a capture is open. The WAIT
  // between them leaves time for the host's text to reach the file.
  load("CAPTURE(\"CAPTURE\\BOARD.TXT\");\nWAIT(\"bye\");\nCAPTURE(\"CAPTURE\\BOARD.TXT\");\n");
  passes(2);
  EXPECT_TRUE(captureOpen) << "the first CAPTURE opened it";
  hostSends("The board's news\r\nbye");
  passes(40);
  EXPECT_FALSE(captureOpen) << "the second closed it";
  EXPECT_FALSE(scriptRunning);
  // The script names the file with a backslash and the test finds it with a slash: the DOS path is
  // translated to a host path under home.
  const std::string text = readFile("CAPTURE/BOARD.TXT");
  EXPECT_NE(text.find("[Capture system]:= "), std::string::npos) << text;
  EXPECT_NE(text.find("The board's news"), std::string::npos) << text;
}

TEST_F(StepTest, ACarrierDropStopsTheScript) {
  online = true;
  // The WAIT is never satisfied, so the script cannot end by itself and only the lost carrier can
  // stop it.
  load("GLOBAL=\"More?\",\"^M\";\nWAIT(\"never\");\n");
  passes(2);
  setCarrier(false);
  passes(2);
  EXPECT_FALSE(scriptRunning);
  // The carrier is raised again so that the host's text can arrive; otherwise the silence could
  // come from the dead line and not from the stopped global.
  setCarrier(true);
  hostSends("More?");
  passes(10);
  EXPECT_EQ(takeSent(), "") << "its globals stopped with it";
}

}  // namespace
