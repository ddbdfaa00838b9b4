/*
 * Keeps the text of a logon script as finished file contents and lists it in a table under its DOS
 * path. The text has to suit loadScript, which finds a keyword such as WAIT( anywhere in a line,
 * even behind a semicolon, so the explanatory lines must name the words without a parenthesis
 * right after them. Loaded as it stands, it gives five statements and two globals, and the script
 * ends when scriptPc passes 5.
 */
#include "script/sample_scripts.h"

namespace {
// A DOS text file: CR LF line ends.
constexpr char kLogon[] =
    "; LOGON.SCR: a logon script to copy and change for a board of your own.\r\n"
    ";\r\n"
    "; Copy it under a name of your own (up to 8 letters and digits, with .SCR\r\n"
    "; after them), put in the prompts your board shows, and start it with F2,\r\n"
    "; with \"telvor /L NAME\", or as the script of the board's entry in the\r\n"
    "; dialing directory, which starts it on every call to that board.\r\n"
    ";\r\n"
    "; How it is read: a line that holds a statement word with an opening\r\n"
    "; parenthesis right after it is a statement, and the statement's text goes\r\n"
    "; between (\" and \"); as you write it, capitals and all, up to 30 characters.\r\n"
    "; Every other line is a comment, as this one is, and so is anything after\r\n"
    "; the \"); of a statement. The statement words are WAIT, IFFIND, SEND,\r\n"
    "; PRINT, CAPTURE, EXEC, HANGUP, QUIT, GOTO and LABEL.\r\n"
    ";\r\n"
    "; WAIT waits until the board's current line holds its text, and goes on\r\n"
    "; when the text's last character has just come in. Capitals count, so\r\n"
    "; \"ogin:\" is there for both \"Login:\" and \"login:\".\r\n"
    "; SEND sends its text as a key macro does: %Ua and %Ub are the user texts\r\n"
    "; a and b of the board's dialing-directory entry, the name and the password\r\n"
    "; that the auto-logon sends, and ^M is Enter.\r\n"
    ";\r\n"
    "; A GLOBAL answers its prompt every time it comes while the script runs,\r\n"
    "; whatever statement the script is at: the prompt, then the answer.\r\n"
    "GLOBAL=\"More?\",\"^M\";               Enter at every \"More?\"\r\n"
    "GLOBAL=\"Press any key\",\"^M\";       and at every \"Press any key\"\r\n"
    "\r\n"
    "WAIT(\"ogin:\");                     the login prompt\r\n"
    "SEND(\"%Ua^M\");                     your name, then Enter\r\n"
    "WAIT(\"assword:\");                  the password prompt\r\n"
    "SEND(\"%Ub^M\");                     your password, then Enter\r\n"
    "\r\n"
    "; A script ends after its last statement, and its GLOBALs end with it.\r\n"
    "; Waiting for the main menu keeps them answering through the news and the\r\n"
    "; bulletins: put your board's menu prompt here.\r\n"
    "WAIT(\"ain Menu\");\r\n";
}  // namespace

// The view points into kLogon without copying it; sizeof kLogon - 1 drops the terminating NUL, so
// the text ends with its last CR LF. The header's extern declaration gives this const array
// external linkage.
const SampleScript kSampleScripts[] = {
    {"SCRIPT\\LOGON.SCR", {kLogon, sizeof kLogon - 1}},
};
// The header declares the array without a bound, so its users need this count; it follows the
// table, one row giving 1.
const int kSampleScriptCount = sizeof kSampleScripts / sizeof kSampleScripts[0];
