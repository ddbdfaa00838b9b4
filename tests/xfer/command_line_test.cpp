// The command line of an external protocol: the file name in it stays one
// argument of the shell whatever it holds, and the template's own codes
// are expanded around it.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "ground/session.h"
#include "platform/dos/program_exec.h"
#include "tests/support/headless.h"
#include "xfer/transfer.h"

namespace {

class CommandLineTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // Brackets around each argument show where the shell split the line: "a b" as one argument
    // gives [a b], as two [a][b]. No arguments leave an empty file.
    writeFile("record.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > " + home + "/args.txt\n");
    chmod((home + "/record.sh").c_str(), 0755);
  }
  // The arguments the recorder got from the shell, each in brackets.
  std::string argumentsOf(const std::string& commandLine) {
    // Without this, a command that never reached the recorder would be judged by the arguments of
    // the call before.
    std::filesystem::remove(home + "/args.txt");
    const platform::ExecResult result = platform::runProgram("/bin/sh", " /c " + commandLine);
    EXPECT_EQ(result.dosError, 0);
    return readFile("args.txt");
  }
  std::string recorder() const { return home + "/record.sh"; }
};

TEST_F(CommandLineTest, TheFileNameIsOneArgumentWhateverItHolds) {
  // Gives %Ua a value, so a code inside a file name would show up as "secret" if it were expanded.
  currentDirEntry.common.userA = "secret";
  const struct {
    const char* name;
    // The same as the name but for two cases: a leading dash gets ./ before it, so that no program
    // takes the name for an option, and a DOS backslash becomes a slash.
    std::string argument;
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {"two words.txt", "two words.txt"},
      {"it's here", "it's here"},
      {"$(touch pwned)", "$(touch pwned)"},
      {"`touch pwned`;touch pwned", "`touch pwned`;touch pwned"},
      {"a|b&c>d<e", "a|b&c>d<e"},
      {"\"quoted\"", "\"quoted\""},
      {"-rf", "./-rf"},
      {"%Ua and %D", "%Ua and %D"},
      {"UPLOAD\\My File.txt", "UPLOAD/My File.txt"},
      {"line\nbreak", "line\nbreak"},
  };
  for (const auto& c : cases) {
    // The options on both sides show that a name neither splits nor swallows its neighbours.
    const std::string line = externalCommandLine(recorder(), "-x %F -y", c.name);
    EXPECT_EQ(argumentsOf(line), "[-x][" + c.argument + "][-y]") << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(home + "/pwned")) << "nothing in a name ever runs";
}

TEST_F(CommandLineTest, TheTemplatesCodesAreExpandedAndTheNameGoesWhereItsFIs) {
  currentDirEntry.common.userA = "joe";
  EXPECT_EQ(argumentsOf(externalCommandLine(recorder(), "%Ua %F %P", "f.zip")), "[joe][f.zip][1]");
  EXPECT_EQ(argumentsOf(externalCommandLine(recorder(), "--port %P", "f.zip")), "[--port][1]")
      << "no %F, no name";
  EXPECT_EQ(argumentsOf(externalCommandLine(recorder(), "-r %F", "")), "[-r]") << "no name, no empty argument";
  EXPECT_EQ(argumentsOf(externalCommandLine(recorder(), "%F %F", "a b")), "[a b][%F]")
      << "the first %F only, as every code";
  // Compared as text, without a shell: even a plain name is quoted, and an empty template still
  // leaves the space after the program.
  EXPECT_EQ(externalCommandLine("sb", "-k %F", "x.bin"), "sb -k 'x.bin'");
  EXPECT_EQ(externalCommandLine("rb", "", ""), "rb ");
}

TEST_F(CommandLineTest, ANameLongerThanTheExpansionsLimitIsNotCut) {
  const std::string name(240, 'n');
  // The template is 40 characters and grows to 240 + 38 = 278. The x's touch the name, so both
  // must come out as one argument, and a cut in either shows.
  const std::string template40 = "%F" + std::string(38, 'x');
  EXPECT_EQ(argumentsOf(externalCommandLine(recorder(), template40, name)), "[" + name + std::string(38, 'x') + "]");
}

}  // namespace
