// The program's command line and what it does before it takes the screen:
// --help, --version and --import, its home directory, and a terminal to run
// in.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  // The -1 stays when the program could not be started, and it matches none of the exit codes 0, 1
  // and 2 that the tests expect.
  int status = -1;
  std::string out;  // stdout and stderr together
};

// Runs the program with its input from /dev/null (no terminal), bounded by
// timeout(1) in case it ever waited for one.
Outcome runDirconv(const std::string& environment, const std::string& arguments) {
  const char* buildDir = std::getenv("TELVOR_BUILD_DIR");
  Outcome outcome;
  if (!buildDir) return outcome;
  // A shell reads this line, so callers must quote what they pass in environment and arguments. If
  // the ten seconds run out, timeout ends with 124, which no test accepts.
  const std::string command = "env " + environment + " timeout 10 '" + (fs::path(buildDir) / "dirconv" / "dirconv").string() +
                              "' " + arguments + " </dev/null 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return outcome;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) outcome.out.append(buffer.data(), n);
  // The pipe is read to its end first, because pclose waits for the command to finish. Its result
  // is a wait status and not the exit code, hence the macros; a command ended by a signal has no
  // exit code and gives -1.
  const int result = pclose(pipe);
  outcome.status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return outcome;
}

class DirconvCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests may use the variable
    // without checking it again.
    ASSERT_NE(std::getenv("TELVOR_BUILD_DIR"), nullptr) << "TELVOR_BUILD_DIR is not set (CTest sets it)";
    // mkdtemp writes the real name over the six X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/dirconv-cli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
  }
  void TearDown() override {
    // With an error_code, remove_all reports a failed removal there instead of throwing out of
    // TearDown.
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }
  std::string homeVariable() const { return "TELVOR_HOME='" + home.string() + "'"; }
  fs::path home;
};

TEST_F(DirconvCommandLineTest, HelpAndVersionAnswerAndEnd) {
  const Outcome help = runDirconv(homeVariable(), "--help");
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 can match only at the start, so this checks how the output begins.
  EXPECT_EQ(help.out.rfind("Usage: dirconv [--help | --version | --import FILE]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("PHONE\\TELVOR.DIR"), std::string::npos);
  EXPECT_NE(help.out.find("PHONE\\TELVOR.D75"), std::string::npos) << help.out;

  const Outcome version = runDirconv(homeVariable(), "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "dirconv (Telvor) " TELVOR_VERSION "\n") << "the project's version, as telvor's";
}

TEST_F(DirconvCommandLineTest, AnyOtherArgumentIsAUsageError) {
  // The four backslashes are two in the string and one after the shell has read them. --versions
  // shows that a longer word is not taken for --version, and the last two that --import needs
  // exactly one file.
  for (const char* arguments : {"PHONE\\\\TELVOR.DIR", "-h", "--help --version", "--versions", "--import",
                                "--import a b"}) {
    SCOPED_TRACE(arguments);
    const Outcome outcome = runDirconv(homeVariable(), arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out.rfind("dirconv: it takes no arguments but --help, --version and --import FILE", 0), 0u)
        << outcome.out;
    EXPECT_NE(outcome.out.find("Usage: dirconv"), std::string::npos);
  }
}

TEST_F(DirconvCommandLineTest, AMissingHomeIsReportedAndNotCreated) {
  const fs::path missing = home / "nowhere";
  const Outcome outcome = runDirconv("TELVOR_HOME='" + missing.string() + "'", "");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.out.find(missing.string() + " does not exist"), std::string::npos) << outcome.out;
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(DirconvCommandLineTest, WithoutATerminalItSaysSoAndLeavesTheDirectoryAlone) {
  fs::create_directories(home / "PHONE");
  // The stream is a temporary that closes at the end of the statement, so the byte is in the file
  // before the program starts.
  std::ofstream(home / "PHONE" / "TELVOR.DIR") << "x";
  const Outcome outcome = runDirconv(homeVariable(), "");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.out.find("terminal"), std::string::npos) << outcome.out;
  EXPECT_EQ(fs::file_size(home / "PHONE" / "TELVOR.DIR"), 1u);
  EXPECT_FALSE(fs::exists(home / "!!!!!!!!.!!!"));
}

// --import adds the boards of a list to the directory without a screen;
// the list is named from where dirconv runs, and a second import of it
// adds nothing.
TEST_F(DirconvCommandLineTest, ImportAddsTheBoardsOfAListOnce) {
  const fs::path list = home / "elsewhere" / "boards.lst";
  fs::create_directories(list.parent_path());
  std::ofstream(list) << "[One]\nAddress=one.example.org\n[Two]\nConnectionType=Raw\nAddress=two.example.org\n"
                         "Port=2000\n[Three]\nConnectionType=RLogin\nAddress=three.example.org\n";
  const std::string inList = "cd '" + list.parent_path().string() + "' && ";
  const Outcome first = runDirconv(homeVariable(), "--import boards.lst");
  EXPECT_EQ(first.status, 1) << "run from elsewhere, boards.lst is no file: " << first.out;
  EXPECT_NE(first.out.find("no such file"), std::string::npos) << first.out;

  const char* buildDir = std::getenv("TELVOR_BUILD_DIR");
  const std::string program = '\'' + (fs::path(buildDir) / "dirconv" / "dirconv").string() + '\'';
  // Runs the import from the folder of the list, which needs the cd in front of the command.
  // Output is appended to out, so it must be cleared between runs, or text of the first would
  // answer for the second.
  const auto run = [&](std::string* out) {
    FILE* pipe = popen((inList + homeVariable() + " timeout 10 " + program + " --import boards.lst 2>&1").c_str(), "r");
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out->append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string out;
  // Leaving out the RLogin board does not fail the import: the reason is printed and the exit code
  // is still 0.
  EXPECT_EQ(run(&out), 0) << out;
  EXPECT_NE(out.find("2 boards imported into PHONE\\TELVOR.DIR from an INI dialing list"), std::string::npos) << out;
  EXPECT_NE(out.find("Three: connection type RLogin is not one the dialer makes"), std::string::npos) << out;
  const fs::path directory = home / "PHONE" / "TELVOR.DIR";
  // Two records of 723 bytes, 1446 in all: One and Two, without Three.
  EXPECT_EQ(fs::file_size(directory), 2u * 723u);
  struct stat st {};
  ASSERT_EQ(::stat(directory.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "it holds passwords";

  out.clear();
  EXPECT_EQ(run(&out), 0) << out;
  EXPECT_NE(out.find("0 boards imported, 2 already in the directory"), std::string::npos) << out;
  EXPECT_EQ(fs::file_size(directory), 2u * 723u);
}

TEST_F(DirconvCommandLineTest, ImportLeavesADirectoryOfTheOldLayoutAlone) {
  fs::create_directories(home / "PHONE");
  // These 1382 bytes are two whole records of 691 and no multiple of 723.
  std::ofstream(home / "PHONE" / "TELVOR.DIR") << std::string(2 * 691, 'x');
  std::ofstream(home / "boards.txt") << "One, one.example.org\n";
  const std::string list = '\'' + (home / "boards.txt").string() + '\'';
  const Outcome outcome = runDirconv(homeVariable(), list + " --import");
  EXPECT_EQ(outcome.status, 2) << "the file comes after --import";
  const Outcome import = runDirconv(homeVariable(), "--import " + list);
  EXPECT_EQ(import.status, 1);
  EXPECT_NE(import.out.find("7.5 layout: dirconv converts it"), std::string::npos) << import.out;
  EXPECT_EQ(fs::file_size(home / "PHONE" / "TELVOR.DIR"), 2u * 691u);
}

}  // namespace
