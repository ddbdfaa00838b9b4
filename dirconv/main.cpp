// dirconv: converts the dialing directory PHONE\TELVOR.DIR from the 7.5
// record layout to the 8.5 layout, full-screen, in telvor's home directory.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "dirconv/converter_screen.h"
#include "dirconv/converter_state.h"
#include "dirconv/import_command.h"
#include "platform/dos/exit_chain.h"
#include "platform/dos/home.h"
#include "platform/terminal/host_terminal.h"
#include "ui/version.h"

namespace {

constexpr const char* kUsage =
    "Usage: dirconv [--help | --version | --import FILE]\n"
    "\n"
    "Converts the dialing directory PHONE\\TELVOR.DIR in Telvor's home directory\n"
    "(TELVOR_HOME, else $XDG_DATA_HOME/telvor, else ~/.local/share/telvor) from\n"
    "the 7.5 record layout to the 8.5 layout, through the temporary file\n"
    "!!!!!!!!.!!! in the same directory. Converting in place, it first keeps the\n"
    "old file as PHONE\\TELVOR.D75 (the input's name with .D75; .001 to .999 when\n"
    "that name is taken, so an earlier copy is never written over). A file whose\n"
    "size fits 8.5 records and not 7.5 ones is probably converted already: it is\n"
    "converted only when you answer Y. It runs full-screen in a terminal of at\n"
    "least 80 x 25; the names of the input and output files are edited there.\n"
    "\n"
    "--import FILE adds the boards of another terminal's dialing list to\n"
    "PHONE\\TELVOR.DIR without a screen: an INI dialing list ([Board name]\n"
    "sections with Address, Port, ConnectionType, Username, Password, Comment)\n"
    "or a text file of \"name, host[:port]\" lines (# starts a comment). A board\n"
    "whose address and port an entry has already is not added again.\n";

// The home must exist already: a converter has nothing to convert in a home
// it would have to create, and a mistyped TELVOR_HOME should be noticed.
bool enterHome() {
  std::string error;
  const std::string home = platform::homeDirectory(&error);
  if (home.empty()) {
    std::fprintf(stderr, "dirconv: %s\n", error.c_str());
    return false;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(home, ec)) {
    std::fprintf(stderr,
                 "dirconv: Telvor's home directory %s does not exist (start telvor once, or set TELVOR_HOME)\n",
                 home.c_str());
    return false;
  }
  std::filesystem::current_path(home, ec);
  if (ec) {
    std::fprintf(stderr, "dirconv: cannot work in %s: %s\n", home.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string_view argument = argv[1];
    if (argc == 2 && argument == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argc == 2 && argument == "--version") {
      std::printf("dirconv (Telvor) %.*s\n", static_cast<int>(kProgramVersion.size()), kProgramVersion.data());
      return 0;
    }
    if (argc == 3 && argument == "--import") {
      // The list is named from where dirconv was started, before it moves
      // into the home directory.
      std::error_code ec;
      const std::string list = std::filesystem::absolute(argv[2], ec).string();
      if (ec || !enterHome()) return 1;
      return importIntoDirectory(list, stdout, stderr);
    }
    std::fprintf(stderr, "dirconv: it takes no arguments but --help, --version and --import FILE (given: %s)\n\n%s",
                 std::string(argument).c_str(), kUsage);
    return 2;
  }

  if (!enterHome()) return 1;

  {
    platform::HostTerminalSession terminal;
    if (!terminal.ok()) {
      std::fprintf(stderr, "dirconv: %s\n", terminal.error().c_str());
      return 1;
    }
    resetConverterState();
    startConverter();
    runConverterMenu();
    shutDownConverter();
  }
  // The page went with the alternate screen; the name stays on the normal one.
  std::puts("Telvor directory converter");
  platform::programExit(0);
}
