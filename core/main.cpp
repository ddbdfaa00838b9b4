// telvor: the terminal program. Takes "/L script" or "/F function" as DOS
// did, plus --help and --version, works in its home directory and runs in
// the host terminal it was started from.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/command_line.h"
#include "core/first_run.h"
#include "core/startup.h"
#include "ground/overlay_loader.h"
#include "platform/dos/exit_chain.h"
#include "platform/dos/home.h"
#include "platform/terminal/host_terminal.h"
#include "platform/terminal/signals.h"
#include "ui/version.h"

namespace {

// The whole text is printf's format with no arguments behind it, so a percent sign added to it has
// to be written twice.
void printHelp() {
  std::printf(
      "Usage: telvor [/L SCRIPT | /F FUNCTION]\n"
      "       telvor --help | --version\n"
      "\n"
      "A terminal for bulletin board systems: ANSI, VT100 and AVATAR screens,\n"
      "key macros, a status line with clock and online timer, on a COM port that\n"
      "is connected to a virtual modem, a telnet or raw TCP host, a serial device\n"
      "or a local program.\n"
      "\n"
      "Options:\n"
      "  /L SCRIPT    start the script SCRIPT\\SCRIPT.SCR at start-up\n"
      "  /F FUNCTION  run FUNCTION (upper-cased) as if it were a key's macro text,\n"
      "               e.g. /F @DIAL_MENU or /F \"#3\" (ends with exit code 3);\n"
      "               ignored when /L is given\n"
      "  --help       show this text\n"
      "  --version    show the version\n"
      "\n"
      "Files live in the home directory: $TELVOR_HOME, else $XDG_DATA_HOME/telvor,\n"
      "else ~/.local/share/telvor. It holds TELVOR.CFG (the configuration, plain\n"
      "\"key = value\" lines, written with the defaults on first start),\n"
      "TELVOR.LST, TELVOR.SCL, TELVOR.LOG, TELVOR.HLP and the folders SCRIPT,\n"
      "CAPTURE, PHONE, BINARY, DOWNLOAD and UPLOAD. Telvor.OVR must lie beside\n"
      "the telvor program.\n"
      "\n"
      "Environment:\n"
      "  TELVOR_HOME  the home directory\n"
      "  TELVOR_COM1 .. TELVOR_COM4\n"
      "               what a COM port is connected to for this run, over\n"
      "               TELVOR.CFG: modem, telnet:HOST:PORT, tcp:HOST:PORT,\n"
      "               ssh:USER@HOST[:PORT], device:PATH or exec:COMMAND\n"
      "  COMSPEC      the command interpreter for the shell, \"!\" macros and\n"
      "               script EXEC lines\n"
      "               (default: $SHELL, else /bin/sh)\n"
      "\n"
      "Keys: F1 shows what every key does. Alt-X asks before Telvor ends (and,\n"
      "with a call up, before it hangs up); for an instant exit bind \"#0\" instead,\n"
      "with the line key.alt-x = #0 in TELVOR.CFG. The cursor keys go to the board.\n"
      "\n"
      "The exit code is the number of a \"#\" macro text, else 0.\n");
}

}  // namespace

// Starts up in a fixed order: parameters, home directory, signal handlers, host terminal, then
// runTerminal, whose result becomes the exit code. A home directory or terminal that cannot be set
// up is reported as plain text on stderr and ends the program with 1 before runTerminal is
// reached.
int main(int argc, char** argv) {
  // These two options are looked for among all arguments before anything is set up, so "/L LOGIN
  // --help" prints the help, starts no script and leaves the home directory untouched. The first
  // of them on the line wins.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      printHelp();
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      // The precision carries the length, so the version text needs no terminating zero.
      std::printf("telvor %.*s\n", static_cast<int>(kProgramVersion.size()), kProgramVersion.data());
      return 0;
    }
  }
  // Starts at 1 to leave out the program's own name; "/L LOGIN" arrives as two entries.
  for (int i = 1; i < argc; ++i) commandLineParams.emplace_back(argv[i]);

  std::string error;
  int defaultFileCount = 0;
  const platform::DefaultFile* defaultFiles = telvorDefaultFiles(&defaultFileCount);
  if (!platform::prepareHome(defaultFiles, defaultFileCount, &error, &firstStartOfHome)) {
    std::fprintf(stderr, "telvor: %s\n", error.c_str());
    return 1;
  }
  // Both sets of handlers go in before the terminal is opened, so a signal that comes during or
  // after the opening finds them in place.
  platform::installTerminationHandlers();
  platform::installCrashHandlers();
  if (!platform::openHostTerminal(&error)) {
    std::fprintf(stderr, "telvor: %s\n", error.c_str());
    return 1;
  }
  const int code = runTerminal(overlayPathBesideProgram());
  if (!overlayLoaded()) {
    // The message was on the terminal's own screen, which closing takes
    // away: it goes to the normal screen too.
    platform::closeHostTerminal();
    std::fprintf(stderr, "Overlay Error: %d\n", overlayLoadStatus());
  }
  // Only the low eight bits are kept: 3 stays 3, 259 also ends as 3, and -1 becomes 255. A failed
  // overlay load comes through here too, with the code that runTerminal returned.
  platform::programExit(code & 0xFF);
}
