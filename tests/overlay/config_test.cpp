/*
 * Checks how settings pass between the text of TELVOR.CFG, the global variables that hold them,
 * and the serial driver, lines and printers that use them. Text is parsed into the globals with a
 * list of problems, the globals are written out as text, and a save merges them into the file on
 * disk by way of TELVOR.$CF. Applying is a separate step that hands the globals to the driver and
 * the platform. Because the globals outlive a test, the fixture resets them first, and a test that
 * reads its own output back resets them again in between. Connections and printers held by the
 * platform lie outside that reset.
 */
#include "overlay/config/config.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "capture/scrollback.h"
#include "ground/session.h"
#include "overlay/config/config_values.h"
#include "overlay/config/key_names.h"
#include "overlay/upload/ascii_upload.h"
#include "platform/dos/dos_files.h"
#include "platform/line/line_backend.h"
#include "platform/line/line_port.h"
#include "platform/pc/printer.h"
#include "serial/driver_config.h"
#include "tests/core/support/spine_fixture.h"
#include "tests/overlay/user_config.h"
#include "ui/frames.h"
#include "ui/macros.h"
#include "ui/screen.h"
#include "xfer/transfer.h"

namespace {

class ConfigTest : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    resetConfiguration();
  }
  // Parsing goes over the globals as they are and resets nothing, so several calls in one test
  // build on each other. The list returned holds the problems of this call alone.
  std::vector<ConfigProblem> parse(const std::string& text) {
    std::vector<ConfigProblem> problems;
    parseConfiguration(text, problems);
    return problems;
  }
};

// Values are taken in either letter case: e is stored as 'E', and Allow and AVATAR are understood.
// The settings of COM2 land at index 1, since the arrays count from 0.
TEST_F(ConfigTest, TheIssuesKeysSetTheirValues) {
  const auto problems = parse(
      "port = 2\n"
      "com2 = tcp:127.0.0.1:2323\n"
      "baud = 2400\n"
      "parity = e\n"
      "databits = 7\n"
      "stopbits = 2\n"
      "terminal = AVATAR\n"
      "statusline = off\n"
      "scrollback_lines = 500\n"
      "key.alt-x = #7\n"
      "key.F1 = @HISTORY\n"
      "key.ctrl-home = $hello^M\n"
      "key.code-120 = @BIGCLOCK\n"
      "remote_requests = Allow\n"
      "log_limit = 3000000\n");
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(comPortNumber, 2);
  EXPECT_EQ(comConnection[1].view(), "tcp:127.0.0.1:2323");
  EXPECT_EQ(terminalOptions.lineBaud, 2400);
  EXPECT_EQ(terminalOptions.lineParity, 'E');
  EXPECT_EQ(terminalOptions.lineDataBits, 7);
  EXPECT_EQ(terminalOptions.lineStopBits, 2);
  EXPECT_EQ(terminalOptions.terminalKind, terminalAvatar);
  EXPECT_FALSE(statusLineShown);
  EXPECT_EQ(scrollbackLines, 500);
  // The tables are indexed by key code. The number in key.code-120 is decimal, 78 in hex, so it is
  // the slot right after ctrl-home at 77 hex and the two lines do not collide.
  EXPECT_EQ(KeyMacroTable[0x2D].view(), "#7");
  EXPECT_EQ(KeyMacroTable[0x3B].view(), "@HISTORY");
  EXPECT_EQ(KeyMacroTable[0x77].view(), "$hello^M");
  EXPECT_EQ(KeyMacroTable[120].view(), "@BIGCLOCK");
  EXPECT_EQ(remoteRequests, remoteRequestsAllow);
  EXPECT_EQ(sessionLogLimit, 3000000u) << "more than 16 bits";
}

// Each bad line is put fourth, after a comment, a blank line and a good line. The reported number
// 4 shows that comments and blank lines are counted, and the list of exactly one problem that the
// good line raised none.
TEST_F(ConfigTest, BadLinesAreReportedWithTheirLineAndTheDefaultStays) {
  // Several cases sit right at a bound: 2147483648 is one more than the largest log limit, and
  // code 167 is one past the last key code. A listening address must be numeric and without a
  // port, and a host user needs a hash after the name, not a plain password.
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"baud = fast", "invalid value \"fast\" for baud"},
      {"baud = 0", "invalid value \"0\" for baud"},
      {"port = 5", "invalid value \"5\" for port"},
      {"parity = X", "invalid value \"X\" for parity"},
      {"databits = 9", "invalid value \"9\" for databits"},
      {"terminal = vt52", "invalid value \"vt52\" for terminal"},
      {"statusline = maybe", "invalid value \"maybe\" for statusline"},
      {"status_back = 16", "invalid value \"16\" for status_back"},
      {"path_prompt_colours = 1 2 3", "invalid value \"1 2 3\" for path_prompt_colours"},
      {"com1_base = 3FZ", "invalid value \"3FZ\" for com1_base"},
      {"remote_requests = always", "invalid value \"always\" for remote_requests"},
      {"log_limit = 4095", "invalid value \"4095\" for log_limit"},
      {"log_limit = 2147483648", "invalid value \"2147483648\" for log_limit"},
      {"log_limit = -1", "invalid value \"-1\" for log_limit"},
      {"printer = laser", "invalid value \"laser\" for printer"},
      {"printer = file:", "invalid value \"file:\" for printer"},
      {"key.f1 = 123456789012345678901234567890123456789012345678901",  // 51 characters
       "invalid value \"123456789012345678901234567890123456789012345678901\" for key.f1"},
      {"colour = 3", "unknown key \"colour\""},
      {"key.f13 = x", "unknown key \"key.f13\""},
      {"key.code-167 = x", "unknown key \"key.code-167\""},
      {"key.code-4 = x", "key.code-4 cannot be bound: code 4 holds the function text being run"},
      {"protocol.k.name = x", "unknown key \"protocol.k.name\""},
      {"receive.300 = 1", "unknown key \"receive.300\""},
      {"send.65 = 256", "invalid value \"256\" for send.65"},
      {"logon.11.prompt = x", "unknown key \"logon.11.prompt\""},
      {"logon.1.colour = x", "unknown key \"logon.1.colour\""},
      {"logon.2.pause = 300", "invalid value \"300\" for logon.2.pause"},
      {"com1_listen_address = localhost", "invalid value \"localhost\" for com1_listen_address"},
      {"com2_listen_address = 10.0.0.1:23", "invalid value \"10.0.0.1:23\" for com2_listen_address"},
      {"host_files =", "invalid value \"\" for host_files"},
      {"host_user.21 = x", "unknown key \"host_user.21\""},
      {"host_user.0 = x", "unknown key \"host_user.0\""},
      {"host_user.1 = alice", "invalid value \"alice\" for host_user.1"},
      {"host_user.1 = alice:secret", "invalid value \"alice:secret\" for host_user.1"},
      {"host_user.2 = ../x:$argon2id$v=19$m=8,t=1,p=1$c2FsdA$aGFzaA",
       "invalid value \"../x:$argon2id$v=19$m=8,t=1,p=1$c2FsdA$aGFzaA\" for host_user.2"},
      {"host_user.3 = bob:$argon2id$v=19 m=8", "invalid value \"bob:$argon2id$v=19 m=8\" for host_user.3"},
      {"just words", "expected key = value"},
  };
  for (const auto& c : cases) {
    // The reset comes before the copies are taken, so they hold the defaults, and nothing one case
    // sets can hide a mistake in the next.
    resetConfiguration();
    const TerminalOptions before = terminalOptions;
    const std::string before1 = KeyMacroTable[0x3B].str();
    const auto problems = parse("# a comment\n\nport = 1\n" + std::string(c.line) + "\n");
    ASSERT_EQ(problems.size(), 1u) << c.line;
    EXPECT_EQ(problems[0].line, 4) << c.line;
    EXPECT_EQ(problems[0].message, std::string("TELVOR.CFG line 4: ") + c.message);
    EXPECT_EQ(terminalOptions.lineBaud, before.lineBaud);
    EXPECT_EQ(comPortNumber, 1);
    EXPECT_EQ(KeyMacroTable[0x3B].str(), before1);
    // Code 65 stands for itself by default. The 256 of send.65, cut to eight bits, would show up
    // here as 0.
    EXPECT_EQ(sendTable[65], 65);
  }
}

// One pair of quotes around a value is taken off and everything between them kept, so the three
// quotes of line_watch_text leave one. A # is a comment only as the first character of a line
// after blanks; in key.f3 it begins the value.
TEST_F(ConfigTest, QuotesKeepSpacesAndHashesAreOnlyCommentsAtTheStart) {
  const auto problems = parse(
      "  # indented comment\n"
      "key.f2 = \"$  two spaces \"\n"
      "key.f3 = #12\n"
      "macro_a = hello # not a comment\n"
      "line_watch_text = \"\"\"\n");
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(KeyMacroTable[0x3C].view(), "$  two spaces ");
  EXPECT_EQ(KeyMacroTable[0x3D].view(), "#12");
  EXPECT_EQ(macroStrings[0].view(), "hello # not a comment");
  EXPECT_EQ(lineWatchText.view(), "\"");
}

// Many of these values are awkward to write: blanks at either end are lost without quotes, and a
// text that has quotes of its own needs a second pair around it, or reading would strip the
// user's.
TEST_F(ConfigTest, WhatIsSavedReadsBackTheSame) {
  comPortNumber = 3;
  comConnection[2] = "device:/dev/ttyUSB0";
  terminalOptions.lineBaud = 9600;
  terminalOptions.lineParity = 'O';
  terminalOptions.terminalKind = terminalVt100;
  terminalOptions.localEcho = true;
  setupRecord.statusBack = 4;
  setupRecord.captureMenuColours[5] = 9;
  comHardware[2].base = 0x3E0;
  KeyMacroTable[0x3C] = " $lead";
  KeyMacroTable[0x10] = "\"quoted\"";
  KeyMacroTable[150] = "@CLRSCREEN";
  // This key has a default, @EXITWINDOW. The writer has to put out an empty value for it; if it
  // left the line out, reading would bring the default back.
  KeyMacroTable[0x2D].clear();
  receiveTable[0x9B] = 0x1B;
  sendTable[8] = 127;
  setupRecord.protocol('C').name = "Kermit";
  setupRecord.protocol('C').command = "kermit -i";
  setupRecord.protocol('C').autoStartEnabled = 1;
  setupRecord.protocol('E').command = "sx -k";  // not named yet
  setupRecord.protocol('G').name = "Batch";      // no command yet
  macroStrings[5] = "  spaced  ";
  logonRecords[3].promptText = "Enter your name:";
  logonRecords[3].promptCharacter = ':';
  logonRecords[3].pauseTens = 20;
  logonRecords[3].sendSecond = 1;
  clockShown = 1;
  remoteRequests = remoteRequestsAllow;
  sessionLogLimit = 2147483647;
  const std::string text = configurationText();

  // Without this reset the globals would still hold the values set above, and the checks would
  // pass even if parsing stored nothing.
  resetConfiguration();
  const auto problems = parse(text);
  for (const auto& p : problems) ADD_FAILURE() << p.message;
  // Comparing the texts covers each setting the writer puts out, but not one that it forgets, as
  // both texts would lack it. That is why the globals are checked one by one as well.
  EXPECT_EQ(configurationText(), text);
  EXPECT_EQ(comPortNumber, 3);
  EXPECT_EQ(comHardware[2].base, 0x3E0);
  EXPECT_EQ(KeyMacroTable[0x3C].view(), " $lead");
  EXPECT_EQ(KeyMacroTable[0x10].view(), "\"quoted\"");
  EXPECT_EQ(KeyMacroTable[150].view(), "@CLRSCREEN");
  EXPECT_TRUE(KeyMacroTable[0x2D].empty()) << "an emptied key stays empty";
  EXPECT_EQ(receiveTable[0x9B], 0x1B);
  EXPECT_EQ(sendTable[8], 127);
  EXPECT_EQ(setupRecord.protocol('C').command.view(), "kermit -i");
  EXPECT_EQ(setupRecord.protocol('C').autoStartEnabled, 1);
  EXPECT_EQ(setupRecord.protocol('E').command.view(), "sx -k") << "a command without a name is kept";
  EXPECT_EQ(setupRecord.protocol('G').name.view(), "Batch") << "a name without a command is kept";
  EXPECT_EQ(macroStrings[5].view(), "  spaced  ");
  EXPECT_EQ(logonRecords[3].promptText.view(), "Enter your name:");
  EXPECT_EQ(logonRecords[3].promptCharacter, ':');
  EXPECT_EQ(logonRecords[3].pauseTens, 20);
  EXPECT_EQ(logonRecords[3].sendSecond, 1);
  EXPECT_EQ(logonRecords[3].sendFirst, 0);
  EXPECT_EQ(clockShown, 1);
  EXPECT_EQ(remoteRequests, remoteRequestsAllow);
  EXPECT_EQ(sessionLogLimit, 2147483647u);
}

TEST_F(ConfigTest, AMissingFileIsWrittenWithTheDefaults) {
  std::vector<ConfigProblem> problems;
  ASSERT_TRUE(loadConfiguration(problems));
  EXPECT_TRUE(problems.empty());
  const std::string written = readFile("TELVOR.CFG");
  EXPECT_EQ(written, configurationText());
  // The line ends on both sides make this match a whole line; without the first one, printer_port
  // = 1 would do as well.
  EXPECT_NE(written.find("\nport = 1\n"), std::string::npos);
  EXPECT_NE(written.find("\ncom1 = modem\n"), std::string::npos);
  EXPECT_NE(written.find("\nkey.alt-x = @EXITWINDOW\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(home + "/TELVOR.$CF"));
}

// The bad second line does not stop the reading: the terminal on the third is still set. The CR
// before each line end is no part of a value, or raw would not be recognised.
TEST_F(ConfigTest, LoadingReadsTheFileOverTheDefaults) {
  writeFile("TELVOR.CFG", "baud = 1200\r\nbogus = 1\r\nterminal = raw\r\n");
  std::vector<ConfigProblem> problems;
  ASSERT_TRUE(loadConfiguration(problems));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].message, "TELVOR.CFG line 2: unknown key \"bogus\"");
  EXPECT_EQ(terminalOptions.lineBaud, 1200);
  EXPECT_EQ(terminalOptions.terminalKind, terminalRaw);
  EXPECT_EQ(readFile("TELVOR.CFG"), "baud = 1200\r\nbogus = 1\r\nterminal = raw\r\n") << "loading never rewrites";
}

TEST_F(ConfigTest, AFailedSaveLeavesTheOldFileWhole) {
  writeFile("TELVOR.CFG", "baud = 1200\n");
  std::filesystem::create_directory(home + "/TELVOR.$CF");  // the temporary file cannot be made
  terminalOptions.lineBaud = 300;
  EXPECT_FALSE(saveConfiguration());
  EXPECT_EQ(readFile("TELVOR.CFG"), "baud = 1200\n");
  // With the folder gone the same save succeeds, so it was the temporary name that stopped it and
  // not the settings.
  std::filesystem::remove(home + "/TELVOR.$CF");
  EXPECT_TRUE(saveConfiguration());
  // A newly written file has other lines above baud. Finding it first shows that the save read the
  // old file by itself, without a load before it, and changed the line in place.
  EXPECT_TRUE(readFile("TELVOR.CFG").starts_with("baud = 300\n"));
}

TEST_F(ConfigTest, AFailedSaveLeavesNoTemporaryFile) {
  // Failures after the temporary file was made: a full disk, and a
  // configuration name taken by a folder meanwhile, which the rename cannot
  // replace.
  struct Case {
    const char* what;
    bool fullDisk;
  };
  for (const Case& c : {Case{"the write fails", true}, Case{"the rename fails", false}}) {
    SCOPED_TRACE(c.what);
    // remove_all takes away a folder as well as a file, so a case may leave either behind for the
    // next one.
    std::filesystem::remove_all(home + "/TELVOR.CFG");
    writeFile("TELVOR.CFG", "baud = 1200\n");
    terminalOptions.lineBaud = 300;
    if (c.fullDisk) {
      // Opening the temporary name follows the link to /dev/full, a Linux device that can be
      // opened but answers each write with a full disk.
      std::filesystem::create_symlink("/dev/full", home + "/TELVOR.$CF");
    } else {
      // The hook runs when the temporary file is committed, which is after its text is written and
      // before the rename. A file cannot be renamed over a folder, and the entry inside proves
      // later that the folder was left alone. The names are relative, so the test needs the
      // working directory to be home.
      platform::setDosCommitHook([](const platform::DosFile&) {
        std::filesystem::remove("TELVOR.CFG");
        std::filesystem::create_directories("TELVOR.CFG/kept");
      });
    }
    EXPECT_FALSE(saveConfiguration());
    platform::setDosCommitHook(nullptr);
    // symlink_status looks at the link itself and does not follow it, so a link left behind is
    // found whatever it points to.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(home + "/TELVOR.$CF")));
    if (c.fullDisk) {
      EXPECT_EQ(readFile("TELVOR.CFG"), "baud = 1200\n");
    } else {
      EXPECT_TRUE(std::filesystem::exists(home + "/TELVOR.CFG/kept"));
    }
  }
}

TEST_F(ConfigTest, AFileThatCannotBeReadIsNotReplaced) {
  // Its lines could not be kept: a folder in its place, say.
  writeFile("TELVOR.CFG/kept", "");
  terminalOptions.lineBaud = 300;
  EXPECT_FALSE(saveConfiguration());
  EXPECT_TRUE(std::filesystem::exists(home + "/TELVOR.CFG/kept"));
  EXPECT_FALSE(std::filesystem::exists(home + "/TELVOR.$CF"));
}

// What the disk held at each commit: the temporary file and the
// configuration file.
std::vector<std::pair<std::string, std::string>> filesAtCommit;

// Reads a whole file relative to the working directory, in binary so that line ends stay as they
// are. A file that cannot be opened gives an empty string, the same as an empty one. It is a free
// function because the commit hook captures nothing and so cannot reach the fixture's readFile.
std::string fileText(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST_F(ConfigTest, TheNewTextIsOnTheDiskBeforeItReplacesTheOldFile) {
  writeFile("TELVOR.CFG", "baud = 1200\n");
  terminalOptions.lineBaud = 300;
  // The list is a namespace variable and keeps its entries between tests, so it is emptied before
  // the hook goes in.
  filesAtCommit.clear();
  platform::setDosCommitHook(
      [](const platform::DosFile&) { filesAtCommit.push_back({fileText("TELVOR.$CF"), fileText("TELVOR.CFG")}); });
  ASSERT_TRUE(saveConfiguration());
  // One save commits once. The assertion also guards the indexing below, which would read past the
  // end of an empty list.
  ASSERT_EQ(filesAtCommit.size(), 1u);
  EXPECT_TRUE(filesAtCommit[0].first.starts_with("baud = 300\n")) << "under the temporary name";
  EXPECT_EQ(filesAtCommit[0].second, "baud = 1200\n") << "the old file still in place";
  EXPECT_EQ(readFile("TELVOR.CFG"), filesAtCommit[0].first) << "all of it was there before the rename";
}

// Saving into the file the user keeps: what a save leaves alone, what it
// rewrites and what it adds.
TEST_F(ConfigTest, ASaveWithNothingChangedLeavesTheFileAsItWas) {
  // The short files show that missing keys are not added by a save alone; that happens only
  // together with a change. F1 and code-59 name the same key, 59 being 3B hex, and such doubles
  // must stay too. The byte order mark is a literal of its own because the b and a of baud would
  // otherwise be read as hex digits.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a file kept by hand", userConfigFile()},
      {"an empty file", ""},
      {"a few keys, CR LF, a byte order mark, no last line end", "\xEF\xBB\xBF" "baud = 1200\r\n# mine\r\nterminal=raw"},
      {"keys named twice, in two spellings",
       "key.F1 = @ONE\nkey.code-59 = @HISTORY\nreceive.065 = 66\nreceive.65 = 65\nlogon.02.prompt = Name?\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("TELVOR.CFG", c.text);
    resetConfiguration();
    std::vector<ConfigProblem> problems;
    ASSERT_TRUE(loadConfiguration(problems));
    // Writing the same bytes again would pass the comparison of the text, so the file's time is
    // noted here to tell the difference.
    const auto written = agedFile(home + "/TELVOR.CFG");
    EXPECT_TRUE(saveConfiguration());
    EXPECT_EQ(readFile("TELVOR.CFG"), c.text);
    EXPECT_EQ(std::filesystem::last_write_time(home + "/TELVOR.CFG"), written) << "not written at all";
    EXPECT_FALSE(std::filesystem::exists(home + "/TELVOR.$CF"));
  }
}

TEST_F(ConfigTest, AChangeRewritesOnlyTheLineThatNamesItsKeyLast) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the changes touch only globals. A lambda that
    // captured something would not convert to it.
    void (*change)();
    const char* line;  // of the user's file
    const char* becomes;
  };
  // What surrounds the value belongs to the user and stays: blanks, tabs, the case of the key, a
  // CR. The value itself is put in the writer's own form, so 0x3f8 gives way to 3E8 without the
  // prefix, and a text with outer blanks gets quotes.
  const Case cases[] = {
      {"the blanks and the letter case around the value stay", [] { terminalOptions.lineBaud = 9600; },
       "  Baud\t=  38400  ", "  Baud\t=  9600  "},
      {"a bad value after a good one: the last line says it", [] { terminalOptions.lineParity = 'E'; },
       "parity = X", "parity = E"},
      {"a bad value alone is what the user meant to set", [] { terminalOptions.lineStopBits = 2; },
       "stopbits = three", "stopbits = 2"},
      {"another spelling of the old value, the CR kept", [] { statusLineShown = false; },
       "statusline = yes\r", "statusline = off\r"},
      {"a key in capitals", [] { comHardware[0].base = 0x3E8; }, "COM1_BASE=0x3f8", "COM1_BASE=3E8"},
      {"an empty value gets its blank", [] { macroStrings[0] = "  hi  "; }, "macro_a = ", "macro_a = \"  hi  \""},
      {"an emptied key", [] { KeyMacroTable[0x2D].clear(); }, "key.alt-x = @EXITWINDOW", "key.alt-x = "},
  };
  const std::string original = userConfigFile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("TELVOR.CFG", original);
    resetConfiguration();
    std::vector<ConfigProblem> problems;
    ASSERT_TRUE(loadConfiguration(problems));
    // The change has to follow the load, which would otherwise overwrite it. The text taken next
    // is the reference for the second load.
    c.change();
    const std::string settings = configurationText();
    ASSERT_TRUE(saveConfiguration());
    // The whole file is compared, so a change to any other line, or a line added at the end, fails
    // the test.
    EXPECT_EQ(readFile("TELVOR.CFG"), withLine(original, c.line, c.becomes));

    resetConfiguration();
    std::vector<ConfigProblem> after;
    ASSERT_TRUE(loadConfiguration(after));
    EXPECT_EQ(configurationText(), settings) << "the file reads back as the settings were";
    // The number of problems may fall, since rewriting a bad line such as parity = X mends it.
    EXPECT_LE(after.size(), problems.size()) << "the other bad lines are still there, and no new one";
  }
}

TEST_F(ConfigTest, KeysTheFileLacksAreAddedAtTheEndInTheWritersOrder) {
  // What a new file would have after "baud": the rest, in its order, with
  // its comments; the file's own line and the comment above it not again.
  auto rest = []() {
    const std::string text = configurationText();
    std::string out = text.substr(text.find("\n\n") + 1);
    const std::string own = "\n# Line settings\nbaud = 1200\n";
    return out.replace(out.find(own), own.size(), "");
  };
  const struct {
    const char* what;
    std::string text;
    std::string end;  // what joins the added lines to the file
    bool crlf;
  } cases[] = {
      {"line ends", "# mine\nbaud = 1200\n", "", false},
      {"CR LF ends: the added lines get them too", "# mine\r\nbaud = 1200\r\n", "", true},
      {"no line end after the last line", "# mine\nbaud = 1200", "\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("TELVOR.CFG", c.text);
    resetConfiguration();
    std::vector<ConfigProblem> problems;
    ASSERT_TRUE(loadConfiguration(problems));
    // One setting has to differ, or the save would leave the file alone and add nothing.
    terminalOptions.lineParity = 'E';
    ASSERT_TRUE(saveConfiguration());
    std::string added = rest();
    ASSERT_NE(added.find("\nparity = E\n"), std::string::npos);
    if (c.crlf) {
      std::string withCr;
      for (char ch : added) withCr += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
      added = withCr;
    }
    // The user's text must come first and unchanged. Where it lacks a last line end, one is put in
    // before the added part, or the addition would run on from baud = 1200.
    EXPECT_EQ(readFile("TELVOR.CFG"), c.text + c.end + added);
  }
}

TEST_F(ConfigTest, ASettingANewFileLeavesOutIsAddedWhenItIsSet) {
  // A new file shows a protocol only once it has a name or a command; a
  // file already there still keeps what is set.
  writeFile("TELVOR.CFG", "baud = 1200\n");
  std::vector<ConfigProblem> problems;
  ASSERT_TRUE(loadConfiguration(problems));
  setupRecord.protocol('E').uploadParams = "-u";
  logonRecords[6].pauseTens = 30;
  ASSERT_TRUE(saveConfiguration());
  // After the reset the two values can come only from the file, so finding them again shows that
  // the save added their lines.
  resetConfiguration();
  ASSERT_TRUE(loadConfiguration(problems));
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(setupRecord.protocol('E').uploadParams.view(), "-u");
  EXPECT_EQ(logonRecords[6].pauseTens, 30);
}

TEST_F(ConfigTest, ANewConfigurationHasAProtocolTableThatWorksOnAFreshMachine) {
  const std::string text = configurationText();
  for (const char* line : {"protocol.a.command = //ZMODEM\n", "protocol.a.autostart = **^XB00\n",
                           "protocol.a.autostart_on = on\n", "protocol.b.command = //LZMODEM\n",
                           "protocol.c.command = //XMODEM\n", "protocol.d.command = //LXMODEM\n",
                           "protocol.e.upload = sb -k %F\n", "protocol.e.download = rb\n",
                           "protocol.g.command = gkermit\n", "protocol.g.download = -X -i -r\n",
                           "zmodem_receive_option = R\n", "ascii_pace = delay\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(text.find("protocol.h."), std::string::npos) << "the letters after G are free";
  // What the file says reads back as the table it came from.
  const SetupRecord before = setupRecord;
  // The table is blanked first, so that parsing alone can fill it again and nothing is left over
  // from the defaults.
  for (ProtocolEntry& entry : setupRecord.protocols) entry = ProtocolEntry{};
  EXPECT_TRUE(parse(text).empty());
  // This compares each byte of the table, including any behind the end of a text. An entry that
  // reads the same but holds different bytes there would fail.
  EXPECT_EQ(std::memcmp(&before.protocols, &setupRecord.protocols, sizeof before.protocols), 0);
  // ^X stands for the control code 18 hex, which is 'X' (58 hex) less 40 hex. The literal is split
  // because B00 are hex digits and would be taken into the escape.
  EXPECT_EQ(setupRecord.protocol('A').autoStartText.view(), "**\x18" "B00");
}

TEST_F(ConfigTest, StartTextsTakeTheCaretNotationAndTheTransferSettingsTheirBounds) {
  EXPECT_TRUE(parse("protocol.b.autostart = ^b^Cgo^\n"
                    "ascii_pace = Echo\n"
                    "ascii_prompt_char = >\n"
                    "ascii_wait = 2500\n"
                    "ascii_strip_lf = off\n"
                    "zmodem_receive_option = n\n")
                  .empty());
  // A caret and a letter of either case make a control code, so ^b is 2 and ^C is 3. The caret at
  // the end has nothing after it and stays a caret.
  EXPECT_EQ(setupRecord.protocol('B').autoStartText.view(), "\x02\x03go^");
  EXPECT_EQ(asciiPace, asciiPaceEcho);
  EXPECT_EQ(asciiPromptChar, '>');
  EXPECT_EQ(asciiWaitMs, 2500);
  EXPECT_FALSE(asciiStripLf);
  EXPECT_EQ(zmodemReceiveOption, 'N');
  // There is no reset before this second text. The receive option was set to N above while its
  // default is R, so finding N afterwards tells a value left alone from one put back to the
  // default.
  const auto problems = parse("protocol.c.autostart = " + std::string(41, 'x') + "\n"
                              "ascii_pace = sometimes\n"
                              "ascii_wait = 50\n"
                              "zmodem_receive_option = X\n");
  EXPECT_EQ(problems.size(), 4u);
  EXPECT_EQ(zmodemReceiveOption, 'N') << "a bad value leaves the one before";
}

// Host mode's settings: the users are written only where a slot holds one,
// read back as they were, and the listening address reaches the modem.
TEST_F(ConfigTest, HostModeUsersFolderAndListeningAddress) {
  // The hashes contain = signs, commas and $ signs. A line may therefore be split only at its
  // first =, and the rest must be kept to the last character.
  const std::string alice = "alice:$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHRzYWx0c2E$aGFzaGhhc2hoYXNoaGFzaA";
  const std::string bob = "Bob.B-2:$argon2i$v=19$m=8,t=1,p=1$c2FsdA$aGFzaA";
  EXPECT_EQ(hostFilesFolder.view(), "FILES") << "a folder of its own by default";
  EXPECT_EQ(configurationText().find("host_user."), std::string::npos) << "no user, and no built-in one";
  const auto problems = parse("host_user.1 = " + alice + "\nhost_user.7 = " + bob +
                              "\nhost_files = BOARD\\FILES\ncom1_listen_port = 2323\n"
                              "com1_listen_address = 0.0.0.0\ncom3_listen_address = ::\n");
  ASSERT_TRUE(problems.empty()) << problems[0].message;
  EXPECT_EQ(hostUsers[0].view(), alice);
  EXPECT_EQ(hostUsers[6].view(), bob);
  EXPECT_EQ(hostFilesFolder.view(), "BOARD\\FILES");
  const std::string text = configurationText();
  // Users 1 and 7 stand on adjoining lines, because the empty slots between them are not written.
  EXPECT_NE(text.find("host_user.1 = " + alice + "\nhost_user.7 = " + bob + "\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("host_user.2"), std::string::npos) << "an empty slot is left out";
  applyConfiguration();
  EXPECT_EQ(platform::modemListenAddress(1), "0.0.0.0");
  EXPECT_EQ(platform::modemListenAddress(2), "") << "127.0.0.1 unless an address is given";
  EXPECT_EQ(platform::modemListenAddress(3), "::");

  // Removing a user from a file that names it empties its line.
  writeFile("TELVOR.CFG", text);
  // Leaving out empty slots holds for new text only. If the save skipped the slot here, the old
  // line would stay in the file and the next load would bring the user back.
  hostUsers[0].clear();
  ASSERT_TRUE(saveConfiguration());
  const std::string saved = readFile("TELVOR.CFG");
  EXPECT_NE(saved.find("host_user.1 = \nhost_user.7 = " + bob), std::string::npos) << saved;
  resetConfiguration();
  std::vector<ConfigProblem> loaded;
  ASSERT_TRUE(loadConfiguration(loaded));
  // An empty host_user value is accepted as no user, unlike an empty host_files, which is reported
  // as invalid.
  EXPECT_TRUE(loaded.empty());
  EXPECT_TRUE(hostUsers[0].empty());
  EXPECT_EQ(hostUsers[6].view(), bob);
}

TEST_F(ConfigTest, AnEmptyPromptCharacterMeansNone) {
  // The one way a line can take back a prompt character.
  EXPECT_TRUE(parse("logon.2.prompt_char = :\nlogon.2.prompt_char =\n").empty());
  // When a key is named twice the later line wins, so the empty value replaces the colon with 0.
  EXPECT_EQ(logonRecords[1].promptCharacter, 0);
  writeFile("TELVOR.CFG", "logon.2.prompt = Name?\nlogon.2.prompt_char = :\n");
  resetConfiguration();
  std::vector<ConfigProblem> problems;
  ASSERT_TRUE(loadConfiguration(problems));
  // A prompt character of 0 must go into the file as an empty value. If the line were left as it
  // was, the colon would return with the next load.
  logonRecords[1].promptCharacter = 0;
  ASSERT_TRUE(saveConfiguration());
  EXPECT_TRUE(readFile("TELVOR.CFG").starts_with("logon.2.prompt = Name?\nlogon.2.prompt_char = \n"));
  resetConfiguration();
  ASSERT_TRUE(loadConfiguration(problems));
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(logonRecords[1].promptCharacter, 0);
}

TEST_F(ConfigTest, ApplyingConfiguresTheDriverForThePortInUse) {
  parse("port = 2\ncom2_base = 2E0\ncom2_irq = 5\nrx_ring = 2048\ntx_ring = 512\nxonxoff = on\nrtscts = off\n"
        "message_delay = 250\n");
  applyConfiguration();
  EXPECT_EQ(portBase, 0x2E0);
  EXPECT_EQ(irqLine, 5);
  // On a PC, IRQ 0 to 7 use the interrupt vectors from 8 up, so IRQ 5 gives 8 + 5 = 13, or 0D hex.
  EXPECT_EQ(irqVector, 0x0D);
  EXPECT_EQ(rxRingSize, 2048);
  EXPECT_EQ(txRingSize, 512);
  EXPECT_TRUE(xonXoffEnabled);
  EXPECT_FALSE(rtsCtsEnabled);
  EXPECT_EQ(messageDelay, 250);
}

TEST_F(ConfigTest, ApplyingSetsUpEachLineAndTheEnvironmentOverridesForOneRun) {
  parse("com1 = tcp:127.0.0.1:2323\ncom2 = device:/dev/ttyS1\ncom2_listen_port = 6400\n"
        "modem_phonebook = PHONE\\BOARDS.PHN\n");
  ::setenv("TELVOR_COM2", "exec:cat", 1);
  // The environment is looked at when the settings are applied. It changes only what the line is
  // given and not comConnection, so a save during that run cannot write the override into the
  // file.
  applyConfiguration();
  ::unsetenv("TELVOR_COM2");
  EXPECT_EQ(platform::lineConnection(1), "tcp:127.0.0.1:2323");
  EXPECT_EQ(platform::lineConnection(2), "exec:cat");
  EXPECT_EQ(platform::modemListenPort(2), 6400);
  EXPECT_EQ(platform::modemPhoneBook(), "PHONE\\BOARDS.PHN");
  EXPECT_EQ(comConnection[1].view(), "device:/dev/ttyS1");  // what a save writes back
  // With the variable gone, applying again brings back the device from the configuration, which
  // shows that the override was not stored.
  applyConfiguration();
  EXPECT_EQ(platform::lineConnection(2), "device:/dev/ttyS1");
  // The platform holds the connections, and resetting the configuration does not reach them. They
  // are put back to modem, so that a later test does not open these lines.
  platform::setLineConnection(1, "modem");
  platform::setLineConnection(2, "modem");
}

TEST_F(ConfigTest, ThePrinterIsAttachedToThePortPrinterPortSelects) {
  applyConfiguration();
  for (int lpt = 0; lpt < platform::kPrinterPorts; ++lpt) EXPECT_EQ(platform::printerConnection(lpt), "none") << lpt;
  EXPECT_NE(configurationText().find("printer = none\n"), std::string::npos) << "none is the default";

  // Printer ports count from 0, and the first is used when no line selects one. The text is
  // recognised in either letter case but kept as typed, so File: and NONE come back with their
  // capitals.
  const struct {
    const char* lines;
    int port;
    const char* attached;
  } cases[] = {
      {"printer = lp:Office Laser\n", 0, "lp:Office Laser"},
      {"printer_port = 1\nprinter = File:PRN.TXT\n", 1, "File:PRN.TXT"},
      {"printer_port = 2\nprinter = device:/dev/usb/lp0\n", 2, "device:/dev/usb/lp0"},
      {"printer = NONE\n", 0, "NONE"},
  };
  for (const auto& c : cases) {
    resetConfiguration();
    EXPECT_TRUE(parse(c.lines).empty()) << c.lines;
    applyConfiguration();
    // The cases attach to port 1 and then to port 2. Checking the others for "none" shows that
    // applying also lets go of the port used before.
    for (int lpt = 0; lpt < platform::kPrinterPorts; ++lpt)
      EXPECT_EQ(platform::printerConnection(lpt), lpt == c.port ? c.attached : "none") << c.lines << lpt;
    EXPECT_NE(configurationText().find(std::string("printer = ").append(c.attached).append("\n")), std::string::npos) << c.lines;
  }
  // Resetting the configuration leaves the attached printers as they are, so they are detached
  // here for the tests that follow.
  platform::resetPrinters();
}

// What a program on an exec: line is given: TERM after the terminal kind,
// and the pty each port asks for.
TEST_F(ConfigTest, ApplyingHandsTheLinesTheTerminalTypeAndTheirPty) {
  const struct {
    const char* terminal;
    const char* type;
  } kinds[] = {{"ansi", "ansi"}, {"vt100", "vt100"}, {"avatar", "ansi"}, {"raw", "dumb"}};
  for (const auto& k : kinds) {
    EXPECT_TRUE(parse(std::string("terminal = ") + k.terminal + "\n").empty()) << k.terminal;
    applyConfiguration();
    EXPECT_EQ(platform::lineTerminalType(), k.type) << k.terminal;
  }

  EXPECT_TRUE(parse("com2_exec_tty = RAW\ncom3_exec_tty = sane\n").empty());
  applyConfiguration();
  // COM ports count from 1 here, while the settings arrays start at 0, so comExecTty[0] further
  // down belongs to COM1. Checking all four shows that the raw setting of COM2 does not spill over
  // to the others.
  for (int com = 1; com <= 4; ++com)
    EXPECT_EQ(platform::lineExecRawTty(*platform::lineForCom(com)), com == 2) << com;
  EXPECT_NE(configurationText().find("com2_exec_tty = raw\n"), std::string::npos);
  EXPECT_NE(configurationText().find("com1_exec_tty = sane\n"), std::string::npos) << "sane is the default";
  const auto problems = parse("com1_exec_tty = cooked\n");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].line, 1);
  EXPECT_EQ(comExecTty[0], execTtySane) << "the default stays";

  EXPECT_TRUE(parse("com2_uart = 16450\n").empty());
  applyConfiguration();
  // A 16450 has no FIFO and a 16550A has one, so only COM2 may report it missing.
  for (int com = 1; com <= 4; ++com) EXPECT_EQ(platform::lineUart(com).fifoPresent, com != 2) << com;
  EXPECT_NE(configurationText().find("com1_uart = 16550a\n"), std::string::npos) << "a 16550A is the default";
}

TEST(KeyNames, EveryNameStandsForItsCodeAndBack) {
  for (int i = 0; i < keyNameCount; ++i) {
    EXPECT_EQ(keyCodeFromName(keyNames[i].name), keyNames[i].code) << keyNames[i].name;
    EXPECT_EQ(keyNameOfCode(keyNames[i].code), keyNames[i].name);
    // Starting at i + 1 compares each pair once. If two names shared a code, keyNameOfCode could
    // give back only one of them, and the other would change its spelling on the way through a
    // saved file.
    for (int j = i + 1; j < keyNameCount; ++j) EXPECT_NE(keyNames[i].code, keyNames[j].code) << keyNames[i].name;
  }
  // Names are taken in either letter case. The code- form needs a whole decimal number from 0 to
  // 166; no digits, or a letter after them, gives -1. Failure cannot be 0, because code-0 is a
  // valid name for that code.
  const struct {
    const char* name;
    int code;
  } cases[] = {{"F10", 0x44}, {"Alt-Z", 0x2C}, {"alt-0", 0x81}, {"shift-f12", 0x88}, {"ctrl-pgup", 0x84},
               {"code-0", 0},  {"code-166", 166}, {"code-167", -1}, {"code-", -1}, {"code-1x", -1},
               {"f13", -1},    {"", -1}};
  for (const auto& c : cases) EXPECT_EQ(keyCodeFromName(c.name), c.code) << c.name;
  // A code without a name of its own is written in the code- form, so a binding on such a key can
  // still be saved.
  EXPECT_EQ(keyNameOfCode(5), "code-5");
}

}  // namespace
