// External protocol drivers: the command line built from the protocol's
// command and template, and the run with the port let go and the line
// handed to the program.
#include <string>

#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/program_exec.h"
#include "platform/line/line_handover.h"
#include "serial/driver.h"
#include "ui/frames.h"
#include "ui/macros.h"
#include "ui/screen.h"
#include "xfer/transfer.h"

namespace {

// Stands for %F while the template's codes are expanded, so that neither
// the codes after %F look into the file's name (a name holding "%Ua" must
// not become the user's password) nor the 255-byte cut of the expansion
// cuts the name. No argument of a command line can hold it.
constexpr char kNameMark = '\0';

// The shell's own words for a program it could not run.
constexpr int kShellCannotExecute = 126;
constexpr int kShellNotFound = 127;

}  // namespace

std::string shellArgument(std::string_view text) {
  std::string out("'");
  if (!text.empty() && text.front() == '-') out.append("./");
  for (const char c : text) {
    if (c == '\'') out.append("'\\''");
    else out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

std::string externalCommandLine(std::string_view command, std::string_view parameterTemplate,
                                std::string_view fileName) {
  const PString<255> expanded = expandMacros(parameterTemplate, std::string_view(&kNameMark, 1));
  std::string line(command);
  line.push_back(' ');
  bool nameDone = false;
  for (const char c : expanded.view()) {
    if (c != kNameMark) {
      line.push_back(c);
    } else if (!nameDone) {
      nameDone = true;
      if (!fileName.empty()) line.append(shellArgument(platform::resolveDosName(fileName)));
    }
  }
  return line;
}

void runProtocolProgram(const ProtocolEntry& entry, std::string_view parameterTemplate, std::string_view fileName) {
  raiseDtr();
  closePort();
  const std::string command = externalCommandLine(entry.command.view(), parameterTemplate, fileName);
  const std::string interpreter = platform::posixCommandInterpreter();
  const platform::ExecResult result = platform::runProgramOnLine(comPortNumber, interpreter, " /c " + command);
  openPort(comPortNumber);
  raiseDtr();
  if (result.dosError != 0)
    messageBox("Cannot run " + interpreter, "DOS error " + std::to_string(result.dosError));
  else if (result.exitStatus == kShellNotFound || result.exitStatus == kShellCannotExecute)
    messageBox("Cannot run the protocol", entry.command.view());
}

void runExternalProtocol(const ProtocolEntry& entry, std::string_view parameterTemplate, std::string_view fileName) {
  showCursor(true);
  platform::consoleSetWindow(1, 1, 80, 25);
  setTextColours(7, 0);
  platform::consoleClearWindow();
  runProtocolProgram(entry, parameterTemplate, fileName);
}
