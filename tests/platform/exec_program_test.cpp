#include "platform/dos/program_exec.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <string>

#include "platform/dos/dos_files.h"
#include "platform/terminal/signals.h"
#include "tests/support/headless.h"

using namespace platform;

namespace {

// Keeps COMSPEC and SHELL as they were around each test.
class ExecTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    save("COMSPEC", comspec_);
    save("SHELL", shell_);
    unsetenv("COMSPEC");
    setenv("SHELL", "/bin/sh", 1);
  }
  void TearDown() override {
    restore("COMSPEC", comspec_);
    restore("SHELL", shell_);
    HeadlessTest::TearDown();
  }

  // A program that writes each argument it gets, bracketed, to args.txt.
  std::string argumentRecorder() {
    writeFile("record.sh", "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '[%s]' \"$a\"; done > " + home +
                               "/args.txt\nexit 4\n");
    const std::string path = home + "/record.sh";
    chmod(path.c_str(), 0755);
    return path;
  }

 private:
  struct Saved {
    bool set = false;
    std::string value;
  };
  static void save(const char* name, Saved& s) {
    const char* v = std::getenv(name);
    s.set = v != nullptr;
    s.value = v ? v : "";
  }
  static void restore(const char* name, const Saved& s) {
    if (s.set) setenv(name, s.value.c_str(), 1);
    else unsetenv(name);
  }
  Saved comspec_, shell_;
};

TEST_F(ExecTest, InterpreterIsComspecElseTheUsersShell) {
  EXPECT_EQ(commandInterpreter(), "/bin/sh");
  EXPECT_TRUE(commandInterpreterIsStandIn());
  setenv("SHELL", "/bin/bash", 1);
  EXPECT_EQ(commandInterpreter(), "/bin/bash");
  unsetenv("SHELL");
  EXPECT_EQ(commandInterpreter(), "/bin/sh");
  setenv("COMSPEC", "/opt/dos/command.com", 1);
  EXPECT_EQ(commandInterpreter(), "/opt/dos/command.com");
  EXPECT_FALSE(commandInterpreterIsStandIn());
  setenv("COMSPEC", "", 1);  // set but empty counts as not set
  EXPECT_TRUE(commandInterpreterIsStandIn());
  EXPECT_EQ(environmentValue("SHELL"), "");
}

TEST_F(ExecTest, CommandRunsInTheShellAndItsExitStatusComesBack) {
  const ExecResult r = runCommand("printf '%s|%s' \"a;b\" \"$((6*7))\" > out.txt; exit 7");
  EXPECT_EQ(r.dosError, 0);
  EXPECT_EQ(r.exitStatus, 7);
  EXPECT_EQ(readFile("out.txt"), "a;b|42");
  EXPECT_EQ(runCommand("kill -TERM $$").exitStatus, 128 + 15);
  EXPECT_EQ(runCommand("no-such-command-here 2>/dev/null").exitStatus, 127);  // the shell's own answer
}

TEST_F(ExecTest, StoppedChildIsContinuedInsteadOfHangingTheTerminal) {
  const ExecResult r = runCommand("kill -STOP $$; echo went on > after.txt; exit 6");
  EXPECT_EQ(r.exitStatus, 6);
  EXPECT_EQ(readFile("after.txt"), "went on\n");
}

// A request to end that came in while the program was busy, not yet acted
// on, reaches a child started afterwards: the program does not sit out the
// whole child before it ends. In a process of its own, since the request
// stays pending there.
TEST_F(ExecTest, PendingTerminationRequestEndsAChildStartedAfterIt) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);  // the child's children keep no end open
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    installTerminationHandlers();
    raise(SIGTERM);  // noted, to be acted on at the next wait
    const std::string status = std::to_string(runCommand("sleep 5; exit 3").exitStatus);
    [[maybe_unused]] const ssize_t n = write(fds[1], status.data(), status.size());
    _exit(0);
  }
  close(fds[1]);
  std::string got;
  pollfd p{fds[0], POLLIN, 0};
  char buffer[32];
  while (poll(&p, 1, 3000) > 0) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(got, std::to_string(128 + SIGTERM)) << "the child ran on regardless";
}

TEST_F(ExecTest, ParametersBecomeAnArgumentVectorWithoutReparsing) {
  const std::string recorder = argumentRecorder();
  const struct {
    const char* parameters;
    std::string arguments;
  } table[] = {
      {" /c copy a.txt b.txt", "[/c][copy a.txt b.txt]"},
      {"/C  two  spaces ", "[/c][two  spaces ]"},
      {" /c it's \"quoted\"; $HOME `x`", "[/c][it's \"quoted\"; $HOME `x`]"},
      {" /c", "[/c][]"},
      {" plain words", "[plain words]"},
      {"", ""},
      {" /command", "[/command]"},
  };
  for (const auto& t : table) {
    std::remove((home + "/args.txt").c_str());
    const ExecResult r = runProgram(recorder, t.parameters);
    EXPECT_EQ(r.dosError, 0) << t.parameters;
    EXPECT_EQ(r.exitStatus, 4) << t.parameters;
    EXPECT_EQ(readFile("args.txt"), "[" + recorder + "]" + t.arguments) << t.parameters;
  }
}

TEST_F(ExecTest, SwitchIsTranslatedOnlyForTheShellStandIn) {
  const std::string recorder = argumentRecorder();
  setenv("SHELL", recorder.c_str(), 1);  // the stand-in gets "-c"
  EXPECT_EQ(runCommand("dir *.scr").exitStatus, 4);
  EXPECT_EQ(readFile("args.txt"), "[" + recorder + "][-c][dir *.scr]");
  setenv("COMSPEC", recorder.c_str(), 1);  // a COMSPEC of the user's choice gets "/c"
  EXPECT_EQ(runCommand("dir *.scr").exitStatus, 4);
  EXPECT_EQ(readFile("args.txt"), "[" + recorder + "][/c][dir *.scr]");
}

TEST_F(ExecTest, InterpreterThatCannotStartGivesADosError) {
  writeFile("not-executable", "#!/bin/sh\nexit 0\n");
  chmod((home + "/not-executable").c_str(), 0644);
  const struct {
    std::string program;
    std::uint16_t error;
  } table[] = {
      {"/no/such/interpreter", dosError::fileNotFound},
      {"", dosError::fileNotFound},
      {home + "/not-executable", dosError::accessDenied},
      {home, dosError::accessDenied},  // a directory
  };
  for (const auto& t : table) {
    const ExecResult r = runProgram(t.program, " /c echo hi");
    EXPECT_EQ(r.dosError, t.error) << t.program;
  }
  setenv("COMSPEC", "/no/such/command.com", 1);
  EXPECT_EQ(runCommand("echo hi").dosError, dosError::fileNotFound);
}

TEST_F(ExecTest, GivenDescriptorsBecomeTheStandardOnesEvenWhenOneIsAStandardOneItself) {
  // The program's standard error is this process's standard output, while
  // its standard output goes elsewhere: the case of a protocol driver with
  // the line as output and the terminal's screen as its error.
  int screen[2];
  ASSERT_EQ(pipe(screen), 0);
  const int savedOut = dup(STDOUT_FILENO);
  ASSERT_GE(savedOut, 0);
  ASSERT_EQ(dup2(screen[1], STDOUT_FILENO), STDOUT_FILENO);
  close(screen[1]);
  const int line = open((home + "/line.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(line, 0);
  ProgramIo io;
  io.output = line;
  io.errors = STDOUT_FILENO;
  int watched = 0;
  const ProgramWatch watch{&watched, [](void*, pollfd*, int, int*) { return 0; },
                           [](void* counter, const pollfd*, int) { ++*static_cast<int*>(counter); }};
  const ExecResult result = runProgramWith("/bin/sh", " /c echo to-line; echo to-screen >&2", io, &watch, false);
  dup2(savedOut, STDOUT_FILENO);
  close(savedOut);
  close(line);
  EXPECT_EQ(result.dosError, 0);
  EXPECT_EQ(readFile("line.txt"), "to-line\n");
  char buffer[64] = {};
  const ssize_t n = read(screen[0], buffer, sizeof buffer - 1);
  close(screen[0]);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "to-screen\n");
  EXPECT_GE(watched, 1) << "the watch's work is done while the program runs";
}

}  // namespace
