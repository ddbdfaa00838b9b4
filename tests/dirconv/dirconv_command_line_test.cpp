// The program's command line and what it does before it takes the screen:
// --help and --version only, its home directory, and a terminal to run in.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;  // stdout and stderr together
};

// Runs the program with its input from /dev/null (no terminal), bounded by
// timeout(1) in case it ever waited for one.
Outcome runDirconv(const std::string& environment, const std::string& arguments) {
  const char* buildDir = std::getenv("TELVOR_BUILD_DIR");
  Outcome outcome;
  if (!buildDir) return outcome;
  const std::string command = "env " + environment + " timeout 10 '" + (fs::path(buildDir) / "dirconv" / "dirconv").string() +
                              "' " + arguments + " </dev/null 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return outcome;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) outcome.out.append(buffer.data(), n);
  const int result = pclose(pipe);
  outcome.status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return outcome;
}

class DirconvCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("TELVOR_BUILD_DIR"), nullptr) << "TELVOR_BUILD_DIR is not set (CTest sets it)";
    char pattern[] = "/tmp/dirconv-cli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }
  std::string homeVariable() const { return "TELVOR_HOME='" + home.string() + "'"; }
  fs::path home;
};

TEST_F(DirconvCommandLineTest, HelpAndVersionAnswerAndEnd) {
  const Outcome help = runDirconv(homeVariable(), "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: dirconv [--help | --version]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("PHONE\\TELVOR.DIR"), std::string::npos);
  EXPECT_NE(help.out.find("PHONE\\TELVOR.D75"), std::string::npos) << help.out;

  const Outcome version = runDirconv(homeVariable(), "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "dirconv (Telvor) " TELVOR_VERSION "\n") << "the project's version, as telvor's";
}

TEST_F(DirconvCommandLineTest, AnyOtherArgumentIsAUsageError) {
  for (const char* arguments : {"PHONE\\\\TELVOR.DIR", "-h", "--help --version", "--versions"}) {
    SCOPED_TRACE(arguments);
    const Outcome outcome = runDirconv(homeVariable(), arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out.rfind("dirconv: it takes no arguments but --help and --version", 0), 0u) << outcome.out;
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
  std::ofstream(home / "PHONE" / "TELVOR.DIR") << "x";
  const Outcome outcome = runDirconv(homeVariable(), "");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.out.find("terminal"), std::string::npos) << outcome.out;
  EXPECT_EQ(fs::file_size(home / "PHONE" / "TELVOR.DIR"), 1u);
  EXPECT_FALSE(fs::exists(home / "!!!!!!!!.!!!"));
}

}  // namespace
