// Host mode (entry 19) on the virtual clock against a scripted caller
// behind a modem: answering, the login and its three tries, the menus,
// transfers through the overlay door (stand-ins that record how they were
// called), bad input from the caller, the operator's keys, messages and
// the users window.
#include <sodium.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "overlay/config/config.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "overlay/host/host_mode.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "platform/line/line_port.h"
#include "platform/pc/text_page.h"
#include "serial/driver.h"
#include "tests/core/support/screen_watch.h"
#include "tests/core/support/spine_fixture.h"
#include "tests/invariants/host_caller.h"
#include "ui/screen.h"

namespace {

namespace fs = std::filesystem;
namespace scan = platform::scan;

// These codes carry the scan byte as well as the character; for the Alt keys and Down the
// character is zero. key() below leaves the scan byte zero, which is enough for typed text.
constexpr std::uint16_t kEsc = platform::biosKey(0x01, 27);
constexpr std::uint16_t kEnter = platform::biosKey(0x1C, 13);
constexpr std::uint16_t kAltC = platform::biosKey(0x2E, 0);
constexpr std::uint16_t kAltH = platform::biosKey(0x23, 0);
constexpr std::uint16_t kAltU = platform::biosKey(0x16, 0);
constexpr std::uint16_t kDown = platform::biosKey(scan::down, 0);
constexpr std::uint16_t key(char c) { return static_cast<std::uint8_t>(c); }

// A transfer entry as host mode called it, and what the receive option was.
struct TransferCall {
  int entry;
  std::string text;
  std::int16_t value;
  bool overwriteDuringCall;
};
std::vector<TransferCall> transfers;
// What a stand-in does on the line meanwhile, and returns.
std::function<std::int16_t(const TransferCall&)> transferAction;

// The entry number is a template argument so that each slot of the table gets its own function,
// which then knows which protocol was called.
template <int N>
std::int16_t standInTransfer(OverlayArgs& args) {
  transfers.push_back({N, args.text.str(), args.value, builtinReceiveOverwrite});
  // With no action set the transfer counts as done, 0. The action is handed a reference into
  // `transfers`, so it must not add to that vector while it runs.
  return transferAction ? transferAction(transfers.back()) : 0;
}

// The file a download names, sent on the line as a sender would send it.
std::int16_t sendTheFile(const TransferCall& call) {
  platform::DosFile file;
  if (file.open(call.text, platform::DosOpenMode::read)) return 3;
  char buffer[256];
  std::size_t got = 0;
  file.read(buffer, sizeof buffer, &got);
  // The length comes from `got`, as the buffer has no terminating zero. One read of up to 256
  // bytes is enough for the 18 bytes of report.txt.
  sendString(std::string_view(buffer, got));
  return 0;
}

// Each test gives run() a list of caller and operator steps; host mode runs inside callOverlay
// until the operator leaves, and the test then reads what the modem received, the notices and the
// recorded transfers. `modem` keeps its received text and hang-up count from one run to the next.
class HostModeTest : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    // Comes before the listening port and the user are set, so that those are laid over the
    // defaults.
    resetConfiguration();
    platform::setModemListenPort(1, 2323);
    // Only the four transfer entries of this copy are replaced; host mode itself and the other
    // services stay the real ones.
    table_ = telvorOverlayTable;
    table_.entries[ovl::zmodemReceive - 1] = standInTransfer<ovl::zmodemReceive>;
    table_.entries[ovl::zmodemSend - 1] = standInTransfer<ovl::zmodemSend>;
    table_.entries[ovl::xmodemReceive - 1] = standInTransfer<ovl::xmodemReceive>;
    table_.entries[ovl::xmodemSend - 1] = standInTransfer<ovl::xmodemSend>;
    useOverlayTable(&table_);
    transfers.clear();
    // The default suits downloads. Tests of uploads or failing transfers put in their own action.
    transferAction = sendTheFile;
    sessionNotices.clear();
    // sodium_init gives 1 when the library was set up by an earlier test, so only a negative
    // result is a failure. It has to come before addUser hashes a password.
    ASSERT_GE(sodium_init(), 0);
    fs::create_directories(home + "/FILES");
    writeFile("FILES/report.txt", "the report's bytes");
    // Lies in the home directory beside FILES, for the test whose caller tries to get out of the
    // folder.
    writeFile("SECRET.TXT", "outside the folder");
    addUser("alice", "secret");
    attachCallerModem(modem);
  }
  void TearDown() override {
    // Some actions capture the test object, which is gone after the test, so none may stay in the
    // file-scope variable.
    transferAction = nullptr;
    SpineTest::TearDown();
  }

  // A user with a password hashed at libsodium's least cost (the tests' own
  // users; the operator's window hashes at the interactive cost).
  static void addUser(const std::string& name, const std::string& password) {
    char hash[crypto_pwhash_STRBYTES];
    // A nonzero result means the hash could not be made, usually for want of memory. ASSERT works
    // here because the function returns void.
    ASSERT_EQ(crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_MIN,
                                crypto_pwhash_MEMLIMIT_MIN),
              0);
    int slot = 0;
    while (!hostUsers[slot].empty()) ++slot;
    // The stored form is the name, a colon and the hash string. The hash ends in a zero byte, so
    // it can be appended as a C string.
    hostUsers[slot] = name + ":" + hash;
  }

  // Runs host mode with the caller's script; it ends when the operator
  // leaves (the script's last step, or the guard after four hours).
  void run(std::vector<CallerStep> script) {
    modem.script = std::move(script);
    // Step, search position and guard are set anew because several tests call run() more than once
    // on the same modem.
    modem.step = 0;
    // Steps look for their text only from here on; otherwise a prompt from an earlier run would
    // set them off at once.
    modem.searchFrom = modem.received.size();
    // Four hours on the virtual clock, far beyond the one-minute and three-minute limits the tests
    // wait for. A script that gets stuck therefore ends in a failure and not in a hang.
    modem.guardMs = platform::monotonicMs() + 4ULL * 3600 * 1000;
    callOverlay(ovl::hostMode);
    EXPECT_FALSE(modem.guardFired) << "the script stopped at step " << modem.step << "; the caller got:\n"
                                   << modem.plainReceived();
  }

  // Joins steps in the order given. The elements of an initializer_list are const, so the steps
  // are copied and the parts stay as they were.
  static std::vector<CallerStep> concat(std::initializer_list<std::vector<CallerStep>> parts) {
    std::vector<CallerStep> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  }
  // A call from the ring to the main menu.
  static std::vector<CallerStep> callAndLogin(const std::string& name = "alice", const std::string& password = "secret") {
    return concat({{ringing(), answersAnsi()}, loggingIn(name, password)});
  }
  // "G" at the main menu, then Esc once the call is down.
  static std::vector<CallerStep> logOffAndLeave() {
    // Esc follows the goodbye by five seconds, when the call is down. Pressed during the call it
    // would end it as \"the operator left host mode\" and not as \"logged off\".
    return {typing("Your choice: ", "g"), operatorKey("Goodbye, ", kEsc, 5000)};
  }

  int noticesWith(const std::string& text) const {
    int n = 0;
    // A notice counts once however often it holds the text: the comparison adds 1 or 0.
    for (const auto& notice : sessionNotices) n += notice.find(text) != std::string::npos;
    return n;
  }
  std::string allNotices() const {
    std::string out;
    for (const auto& notice : sessionNotices) out += notice + "\n";
    return out;
  }

  CallerModem modem;

 private:
  OverlayTable table_{};
};

TEST_F(HostModeTest, ACallerLogsInDownloadsByZmodemAndLogsOff) {
  ScreenWatch watch;
  std::uint8_t before[kScreenImageBytes];
  // A mark on the terminal's screen, copied below and compared once host mode has ended.
  writeAt("the terminal's screen", 5, 5, 7);
  std::memcpy(before, platform::textPage, sizeof before);
  // The name is typed in another case than the file on disk, and a bare Enter at the protocol
  // prompt takes ZMODEM.
  run(concat({callAndLogin(),
              {typing("Your choice: ", "d"), typing("File to download (Enter: none): ", "Report.TXT\r"),
               typing("(Enter: Z): ", "\r")},
              logOffAndLeave()}));

  EXPECT_NE(modem.commands.find("ATA\r"), std::string::npos) << "the ring is answered";
  // An ASSERT, since the lines below read the first element.
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_EQ(transfers[0].entry, ovl::zmodemSend);
  EXPECT_EQ(transfers[0].text, "FILES\\report.txt") << "the folder's own file, as the folder spells it";
  const std::string got = modem.plainReceived();
  EXPECT_NE(got.find("the report's bytes"), std::string::npos) << got;
  EXPECT_NE(got.find("Name: alice\r\nPassword: ******\r\n"), std::string::npos) << "echoed, the password as stars";
  // Searched in all that the caller received, so the password is not shown in clear anywhere else
  // either.
  EXPECT_EQ(got.find("secret"), std::string::npos);
  EXPECT_NE(got.find("The download is done."), std::string::npos);
  // Looks in the raw text; plainReceived() has the colour sequences taken out.
  EXPECT_NE(modem.received.find("\x1b[0;1;36m"), std::string::npos) << "an ANSI caller sees its keys in colour";
  EXPECT_EQ(modem.hangUps, 1);

  for (const char* notice :
       {"Host mode: waiting for calls (COM1, calls on 127.0.0.1:2323)", "Host: a call was answered",
        "Host: alice logged in", "Host: alice starts the download of report.txt by ZMODEM",
        "Host: alice's download of report.txt by ZMODEM: done", "Host: alice logged off",
        "Host: the call of alice ended (logged off)", "Host mode ended"})
    EXPECT_EQ(noticesWith(notice), 1) << notice << "\n" << allNotices();

  // The status line is gone when host mode ends, so it is looked for in the pictures taken during
  // the run.
  bool statusShown = false;
  for (const std::string& picture : watch.pictures())
    statusShown = statusShown || pictureText(picture, 2, 1, 16) == " On line: alice ";
  EXPECT_TRUE(statusShown) << "the operator sees who is on";
  // Row 25 is left out because the status line is drawn there anew; it has its own check below. A
  // row is 80 cells of character and attribute, 160 bytes.
  for (int row = 1; row <= 24; ++row)
    EXPECT_EQ(std::memcmp(before + cellOffset(row, 1), platform::textPage + cellOffset(row, 1), 160), 0)
        << "the terminal's screen comes back: row " << row;
  EXPECT_NE(rowText(25).find("Telvor Term"), std::string::npos) << "and the status line is drawn again";
}

// A real modem on a device: line rings and is answered the same way.
TEST_F(HostModeTest, ARealModemOnADeviceLineIsAnsweredTheSameWay) {
  // SetUp opened the port on the listening line, so it is closed before the same modem is attached
  // to a device.
  closePort();
  attachCallerModem(modem, "device:/dev/ttyUSB0");
  ScreenWatch watch;
  run(concat({callAndLogin(), logOffAndLeave()}));
  EXPECT_NE(modem.commands.find("ATA\r"), std::string::npos);
  EXPECT_NE(modem.plainReceived().find("Goodbye, alice."), std::string::npos);
  EXPECT_EQ(noticesWith("Host mode: waiting for calls (COM1, the modem on /dev/ttyUSB0)"), 1) << allNotices();
  ASSERT_FALSE(watch.pictures().empty());
  EXPECT_EQ(pictureText(watch.pictures().front(), 1, 1, 51), " Telvor host mode - COM1, the modem on /dev/ttyUSB0");
}

TEST_F(HostModeTest, ThreeWrongTriesEndTheCallAndTheNextCallerGetsIn) {
  // The name and password of each of the three tries. \"SECRET\" shows that the case of a password
  // counts, and mallory gives a password that is right for alice only.
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> tries;
  } cases[] = {
      {"a wrong password three times", {{"alice", "nope"}, {"alice", "SECRET"}, {"alice", ""}}},
      {"a name nobody has", {{"mallory", "secret"}, {"mallory", "secret"}, {"bob", "secret"}}},
      {"an empty name", {{"", ""}, {"alice", "x"}, {"", "secret"}}},
  };
  for (const auto& c : cases) {
    sessionNotices.clear();
    // Reset so that each case can expect exactly two: the refused call and the one that logs off.
    modem.hangUps = 0;
    std::vector<CallerStep> script = {ringing(), answersAnsi()};
    for (const auto& [name, password] : c.tries) {
      script.push_back(typing("Name: ", name + "\r"));
      script.push_back(typing("Password: ", password + "\r"));
    }
    // The received text runs on through all cases, so each case looks only at what came after this
    // point.
    const std::size_t from = modem.received.size();
    // The next ring waits for the farewell, so the second call cannot come in while the first is
    // still trying.
    script.push_back(ringing("Three wrong tries: goodbye."));
    script.push_back(answersAnsi());
    for (CallerStep& step : concat({loggingIn("alice", "secret"), logOffAndLeave()})) script.push_back(step);
    run(script);
    const std::string got = modem.received.substr(from);
    const std::size_t refused = got.find("Three wrong tries: goodbye.");
    ASSERT_NE(refused, std::string::npos) << c.name;
    // The first and last find give the same place only if the menu was sent once; the next line
    // puts that place after the refusal.
    EXPECT_EQ(got.find("Main menu"), got.rfind("Main menu")) << c.name << ": the menu only for the second caller";
    EXPECT_GT(got.find("Main menu"), refused) << c.name;
    // An unknown name and a wrong password give the same kind of notice, one for each try.
    EXPECT_EQ(noticesWith("Host: a wrong name or password for"), 3) << c.name << "\n" << allNotices();
    EXPECT_EQ(noticesWith("ended (three wrong tries)"), 1) << c.name << "\n" << allNotices();
    EXPECT_EQ(modem.hangUps, 2) << c.name;
  }
}

TEST_F(HostModeTest, ANameOutsideTheFolderDownloadsNothing) {
  fs::create_directories(home + "/FILES/sub");
  writeFile("FILES/sub/inner.txt", "in a folder of the folder");
  // Paths with both slashes, an absolute path, wildcards, a folder and a file below it.
  // \"./report.txt\" and \"FILES\\report.txt\" do lead to a real file and are refused all the
  // same: a download takes a bare name only.
  const std::vector<std::string> names = {"../SECRET.TXT", "..\\SECRET.TXT", "SECRET.TXT",        "/etc/passwd",
                                          "FILES\\report.txt", "./report.txt", "*.*",          "report.*",
                                          "sub",               "sub\\inner.txt", "..",         "."};
  std::vector<CallerStep> script = callAndLogin();
  for (const std::string& name : names) {
    script.push_back(typing("Your choice: ", "d"));
    script.push_back(typing("File to download (Enter: none): ", name + "\r"));
  }
  run(concat({script, logOffAndLeave()}));
  // The message reads transfers[0] only when the check has failed, and then there is at least one
  // element.
  EXPECT_TRUE(transfers.empty()) << transfers.size() << " transfers, the first of " << transfers[0].text;
  const std::string got = modem.plainReceived();
  for (const std::string& name : names) {
    // The reply is the same for each name, whether the path exists or not.
    EXPECT_NE(got.find("There is no file \"" + name + "\" here."), std::string::npos) << name;
    EXPECT_EQ(noticesWith("asked for \"" + name + "\", which is not a file of the folder"), 1) << name;
  }
  EXPECT_EQ(got.find("outside the folder"), std::string::npos);
}

TEST_F(HostModeTest, TheCallersLineIsEditedHere) {
  const struct {
    const char* name;
    // An empty echo skips the echo check in the loop. The CR NUL strings give their length because
    // the zero would otherwise end them, and the DEL literal is split so that \"ec\" is not read
    // as hex digits. Its two DELs take back \"ec\", and \"ecret\" completes the password.
    std::string nameTyped, passwordTyped, echo;
  } cases[] = {
      {"CR", "alice\r", "secret\r", "Name: alice\r\n"},
      {"CR LF", "alice\r\n", "secret\r\n", "Name: alice\r\n"},
      {"LF", "alice\n", "secret\n", "Name: alice\r\n"},
      {"CR NUL", std::string("alice\r\0", 7), std::string("secret\r\0", 8), "Name: alice\r\n"},
      {"backspace and DEL", "alx\bice\r", "sec\x7f\x7f" "ecret\r", "Name: alx\b \bice\r\n"},
      {"cursor keys dropped", "ali\x1b[D\x1b[Cce\x1bOA\r", "secret\r", "Name: alice\r\n"},
      {"a name past its length is cut", "alice" + std::string(30, 'x') + "\r", "secret\r", ""},
  };
  for (const auto& c : cases) {
    const std::size_t from = modem.received.size();
    std::vector<CallerStep> script = {ringing(), answersAnsi(), typing("Name: ", c.nameTyped),
                                      typing("Password: ", c.passwordTyped)};
    // \"alice\" and 30 times x make 35 characters. The field keeps 20, which is no user's name, so
    // a second try has to follow before the menu.
    if (std::string(c.name) == "a name past its length is cut") {
      // The name field holds 20 characters: the rest is refused with a bell,
      // and the wrong name is a wrong try; then the right one.
      script.push_back(typing("Name: ", "alice\r"));
      script.push_back(typing("Password: ", "secret\r"));
    }
    for (CallerStep& step : logOffAndLeave()) script.push_back(step);
    run(script);
    const std::string got = withoutColours(modem.received.substr(from));
    EXPECT_NE(got.find("Main menu"), std::string::npos) << c.name << "\n" << got;
    if (!c.echo.empty()) {
      EXPECT_NE(got.find(c.echo), std::string::npos) << c.name << "\n" << got;
    }
  }
  const std::string got = modem.plainReceived();
  // Fifteen characters did not fit, yet exactly three bells stand between the echo and the line
  // end: the bells stop while the excess is still coming in.
  EXPECT_NE(got.find("Name: alicexxxxxxxxxxxxxxx\a\a\a\r\n"), std::string::npos)
      << "20 characters echoed, three bells for what did not fit";
}

TEST_F(HostModeTest, BadInputEndsTheCallCleanlyAndHostModeWaitsAgain) {
  std::string binary;
  // Every byte but the line ends, which would make a garbage name a try.
  for (int i = 0; i < 600; ++i) {
    // 37 is odd, so 256 steps go through every byte value once and 600 steps cover them all at
    // least twice. CR and LF are replaced by 1.
    const int b = (i * 37 + 11) % 256;
    binary += static_cast<char>(b == '\r' || b == '\n' ? 1 : b);
  }
  std::string cursorKeys;
  for (int i = 0; i < 100; ++i) cursorKeys += "\x1b[A";
  // The farewell is what the caller reads, the reason what the operator's notice says. In the last
  // case keys at 50, 100 and 150 seconds keep the one-minute limit from running out, so the
  // three-minute login limit ends the call; both limits give the same reason.
  const struct {
    const char* name;
    std::vector<CallerStep> steps;
    const char* farewell;
    const char* reason;
  } cases[] = {
      {"control bytes", {typing("Name: ", std::string(100, '\x01'))}, "Too much line noise: goodbye.", "line noise"},
      {"an endless line", {typing("Name: ", std::string(1000, 'a'))}, "Too much line noise: goodbye.", "line noise"},
      {"binary garbage", {typing("Name: ", binary)}, "Too much line noise: goodbye.", "line noise"},
      {"a stream of cursor keys", {typing("Name: ", cursorKeys)}, "Too much line noise: goodbye.", "line noise"},
      {"garbage in the menu",
       concat({loggingIn("alice", "secret"), {typing("Your choice: ", std::string(100, '#'))}}),
       "Too much line noise: goodbye.", "line noise"},
      {"an endless message line",
       concat({loggingIn("alice", "secret"), {typing("Your choice: ", "m"), typing("> ", std::string(500, 'z'))}}),
       "Too much line noise: goodbye.", "line noise"},
      {"no key at the name prompt", {}, "No key for a minute: goodbye.", "no key from the caller"},
      {"keys now and then, but no login for three minutes",
       {onText("Name: ", [](CallerModem& m) { m.types("a"); }, 50'000),
        onText("", [](CallerModem& m) { m.types("b"); }, 50'000),
        onText("", [](CallerModem& m) { m.types("c"); }, 50'000),
        onText("", [](CallerModem& m) { m.types("d"); }, 50'000)},
       "Time is up: goodbye.", "no key from the caller"},
  };
  for (const auto& c : cases) {
    sessionNotices.clear();
    modem.hangUps = 0;
    const std::size_t from = modem.received.size();
    std::vector<CallerStep> script = concat({{ringing(), answersAnsi()}, c.steps});
    // The next ring waits for the farewell, so a case that never ends its call stops the script
    // and fails through the guard.
    script.push_back(ringing(c.farewell));
    script.push_back(answersAnsi());
    for (CallerStep& step : concat({loggingIn("alice", "secret"), logOffAndLeave()})) script.push_back(step);
    run(script);
    const std::string mine = modem.received.substr(from);
    EXPECT_NE(mine.find(c.farewell), std::string::npos) << c.name;
    EXPECT_EQ(noticesWith("ended (" + std::string(c.reason) + ")"), 1) << c.name << "\n" << allNotices();
    // One hang-up for the bad call and one for alice's normal call after it.
    EXPECT_EQ(modem.hangUps, 2) << c.name << ": hung up, and the next call answered";
    // The search starts at the farewell because two of the cases had logged in and seen a menu
    // before it.
    EXPECT_NE(mine.find("Main menu", mine.find(c.farewell)), std::string::npos) << c.name << ": host mode waits again";
  }
}

TEST_F(HostModeTest, ALineThatDropsInATransferEndsTheCall) {
  // Drops the line from inside the transfer and returns 3 as a failed protocol would. Host mode
  // must then see that the caller is gone and not go back to the menu.
  transferAction = [this](const TransferCall&) -> std::int16_t {
    modem.hangsUp();
    return 3;
  };
  run(concat({callAndLogin(),
              {typing("Your choice: ", "d"), typing("File to download (Enter: none): ", "report.txt\r"),
               typing("(Enter: Z): ", "x")},
              {onText("", [](CallerModem& m) { m.rings(); }, 10'000), answersAnsi()},
              loggingIn("alice", "secret"),
              logOffAndLeave()}));
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_EQ(transfers[0].entry, ovl::xmodemSend);
  // The same entry serves both block sizes: 0 here for plain XMODEM, 1 in the upload test for
  // XMODEM-1K.
  EXPECT_EQ(transfers[0].value, 0) << "128-byte blocks";
  EXPECT_EQ(noticesWith("Host: the line dropped during the download of report.txt"), 1) << allNotices();
  EXPECT_EQ(noticesWith("Host: the call of alice ended (the caller hung up)"), 1) << allNotices();
  // Counts both calls, the one that dropped and the one ten seconds later.
  EXPECT_EQ(noticesWith("Host: alice logged in"), 2) << "the next call comes in";
}

// The modem's NO CARRIER after a caller hung up is no input: no empty
// name, no wrong try.
TEST_F(HostModeTest, ACallerWhoHangsUpAtAPromptMakesNoWrongTry) {
  // The name is in and the password prompt is up when the line drops, so the modem's NO CARRIER
  // arrives just where a password is expected.
  run({ringing(), answersAnsi(), typing("Name: ", "alice\r"),
       onText("Password: ", [](CallerModem& m) { m.hangsUp(); }),
       onText("", [](CallerModem& m) { m.rings(); }, 10'000), answersAnsi(),
       typing("Name: ", "alice\r"), typing("Password: ", "secret\r"), typing("Your choice: ", "g"),
       operatorKey("Goodbye, ", kEsc, 5000)});
  EXPECT_EQ(noticesWith("a wrong name or password"), 0) << allNotices();
  // alice had typed her name but had not logged in, so the notice does not name her.
  EXPECT_EQ(noticesWith("Host: the call of a caller who did not log in ended (the caller hung up)"), 1) << allNotices();
  EXPECT_EQ(noticesWith("Host: alice logged in"), 1);
}

TEST_F(HostModeTest, TheOperatorHangsUpOrLeaves) {
  // Alt-H ends the call only: host mode waits for the next one until Esc comes five seconds later.
  run(concat({callAndLogin(), {operatorKey("Your choice: ", kAltH)}, {operatorKey("Goodbye.", kEsc, 5000)}}));
  EXPECT_NE(modem.plainReceived().find("The operator ended the call. Goodbye."), std::string::npos);
  EXPECT_EQ(noticesWith("ended (the operator hung up)"), 1) << allNotices();
  EXPECT_EQ(modem.hangUps, 1);
  EXPECT_EQ(noticesWith("Host mode ended"), 1);

  // Esc in a call hangs up and leaves host mode: no second Esc is needed.
  sessionNotices.clear();
  run(concat({callAndLogin(), {operatorKey("Your choice: ", kEsc)}}));
  EXPECT_EQ(noticesWith("ended (the operator left host mode)"), 1) << allNotices();
  EXPECT_EQ(noticesWith("Host mode ended"), 1);
  // Two because the count runs on from the first run above; only the notices were cleared.
  EXPECT_EQ(modem.hangUps, 2);
}

TEST_F(HostModeTest, TheOperatorBreaksInForAChatInTwoColours) {
  ScreenWatch watch;
  // The operator types once the chat banner has reached the caller, and the caller answers only
  // after the operator's line has come through. So the two do not mix, and each colour change
  // falls at a known place. Ctrl-Z from the caller, 1Ah, ends the chat.
  run(concat({callAndLogin(),
              {operatorKey("Your choice: ", kAltC),
               onText("(Ctrl-Z ends it) ***",
                      [](CallerModem&) {
                        for (const char c : std::string("hi there")) platform::keyboardPush(key(c));
                        platform::keyboardPush(kEnter);
                      }),
               typing("hi there\r\n", "yo\r\x1b[Aok"), typing("ok", "\x1a")},
              logOffAndLeave()}));
  // The raw text, since the colour sequences are what is checked here.
  const std::string& got = modem.received;
  const std::size_t chat = got.find("*** Chat with the operator (Ctrl-Z ends it) ***");
  ASSERT_NE(chat, std::string::npos);
  EXPECT_NE(got.find("\x1b[0;1;33mhi there\r\n", chat), std::string::npos) << "the operator in yellow\n" << got.substr(chat);
  // \"ok\" follows the line end directly: the caller is still the one typing, so no new colour is
  // sent, and the cursor key between the lines left no trace.
  EXPECT_NE(got.find("\x1b[0;1;36myo\r\nok", chat), std::string::npos) << "the caller in cyan, its cursor key dropped";
  const std::size_t ended = got.find("*** Chat ended ***", chat);
  ASSERT_NE(ended, std::string::npos);
  EXPECT_NE(got.find("Your choice: ", ended), std::string::npos) << "the prompt comes again after the chat";

  // On the operator's screen too, each in its colour.
  bool yellow = false, cyan = false;
  // The chat scrolls and is gone at the end, so every picture is searched. find() counts from 0
  // and screen columns from 1, hence the plus one for the attribute.
  for (const std::string& picture : watch.pictures()) {
    for (int row = 3; row <= 23; ++row) {
      const std::string text = pictureText(picture, row, 1, 80);
      if (const auto at = text.find("hi there"); at != std::string::npos)
        yellow = yellow || pictureAttr(picture, row, static_cast<int>(at) + 1) == makeAttr(14, 0);
      if (text.starts_with("yo"))
        cyan = cyan || pictureAttr(picture, row, 1) == makeAttr(11, 0);
    }
  }
  EXPECT_TRUE(yellow);
  EXPECT_TRUE(cyan);
}

TEST_F(HostModeTest, ACallerPagesTheOperator) {
  // The first page is answered with Alt-C after seven seconds, long enough for at least two dots.
  // The second gets no answer and must time out on its own.
  run(concat({callAndLogin(),
              {typing("Your choice: ", "c"), operatorKey("Paging the operator", kAltC, 7000),
               typing("(Ctrl-Z ends it) ***", "\x1a"), typing("Your choice: ", "c")},
              logOffAndLeave()}));
  const std::string got = modem.plainReceived();
  const std::size_t first = got.find("Paging the operator");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(got.find("..", first), std::string::npos) << "a dot every few seconds";
  EXPECT_NE(got.find("*** Chat ended ***", first), std::string::npos);
  // Searched from one place past the first page, or the same text would be found again.
  const std::size_t second = got.find("Paging the operator", first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(got.find("The operator is not at the keyboard. Leave a message with M.", second), std::string::npos);
}

TEST_F(HostModeTest, AMessageIsKeptForTheOperator) {
  ScreenWatch watch;
  // The second line looks like the heading of a message, to show that a caller cannot add a false
  // one to the file. The empty line is part of the text; the dot alone ends it.
  run(concat({callAndLogin(),
              {typing("Your choice: ", "m"), typing("> ", "Hello there\r"), typing("> ", "From mallory, 1999\r"),
               typing("> ", "\r"), typing("> ", ".\r"), typing("Send it? (Y/N) ", "y")},
              logOffAndLeave()}));
  // The heading has the date and time of the clock when it was written.
  const std::string kept = readFile("HOSTMSG.TXT");
  EXPECT_TRUE(kept.starts_with("From alice, 1994-07-03 09:0")) << kept;
  // Typed lines are stored two spaces in, which is what tells them from a heading. The empty line
  // typed before the dot adds nothing beyond the single blank line at the end.
  EXPECT_TRUE(kept.ends_with("\r\n  Hello there\r\n  From mallory, 1999\r\n\r\n")) << kept;
  // Checks the length of the heading only: a fixed-width date and time with nothing after it. The
  // seconds themselves may differ.
  EXPECT_EQ(kept.find('\n'), std::string("From alice, 1994-07-03 09:07:03\r").size()) << kept;
  EXPECT_EQ(hostMessageCount(), 1) << "a line the caller typed is no heading";
  EXPECT_EQ(noticesWith("Host: alice left a message"), 1);
  bool counted = false;
  for (const std::string& picture : watch.pictures())
    counted = counted || pictureText(picture, 24, 1, 25) == " Messages from callers: 1";
  EXPECT_TRUE(counted);
}

TEST_F(HostModeTest, UploadsGoIntoTheFolderAndNeverReplaceAFile) {
  // Set to the opposite of what host mode must use, so both the change during a transfer and the
  // return to it afterwards can be seen.
  builtinReceiveOverwrite = true;  // the operator's own setting
  transferAction = [this](const TransferCall& call) -> std::int16_t {
    // Writes a file as a ZMODEM receiver would, under a name host mode was not told. Its notice
    // below must still name new.bin and its 12 bytes.
    if (call.entry == ovl::zmodemReceive) writeFile("FILES/new.bin", "twelve bytes");
    return 0;
  };
  // Four uploads are tried: ZMODEM, XMODEM onto an existing name in another case, XMODEM with a
  // path, and XMODEM-1K with a new name. The middle two are refused at the name prompt.
  run(concat({callAndLogin(),
              {typing("Your choice: ", "u"), typing("(Enter: Z): ", "z"), typing("Your choice: ", "u"),
               typing("(Enter: Z): ", "x"), typing("Name for the file (Enter: none): ", "REPORT.TXT\r"),
               typing("Your choice: ", "u"), typing("(Enter: Z): ", "x"),
               typing("Name for the file (Enter: none): ", "../evil.txt\r"), typing("Your choice: ", "u"),
               typing("(Enter: Z): ", "k"), typing("Name for the file (Enter: none): ", "fresh.txt\r")},
              logOffAndLeave()}));
  // Only the first and the last upload got as far as a transfer.
  ASSERT_EQ(transfers.size(), 2u);
  EXPECT_EQ(transfers[0].entry, ovl::zmodemReceive);
  EXPECT_EQ(transfers[0].text, "FILES") << "the folder names the place";
  EXPECT_EQ(transfers[0].value, 'N') << "a file of the same name gets a new one";
  EXPECT_FALSE(transfers[0].overwriteDuringCall);
  EXPECT_EQ(transfers[1].entry, ovl::xmodemReceive);
  // XMODEM carries no file name, so the caller's own is joined to the folder; ZMODEM above was
  // given the folder alone.
  EXPECT_EQ(transfers[1].text, "FILES\\fresh.txt");
  EXPECT_EQ(transfers[1].value, 1) << "XMODEM-1K";
  EXPECT_FALSE(transfers[1].overwriteDuringCall);
  EXPECT_TRUE(builtinReceiveOverwrite) << "the operator's setting back after";
  const std::string got = modem.plainReceived();
  EXPECT_NE(got.find("The board has a file of that name already."), std::string::npos);
  EXPECT_EQ(got.find("The board has no room for uploads now."), std::string::npos);
  EXPECT_NE(got.find("A name of letters, digits and . _ - without a folder, please."), std::string::npos);
  EXPECT_EQ(noticesWith("Host: alice uploaded new.bin (12 bytes)"), 1) << allNotices();
}

TEST_F(HostModeTest, AnUploadNeedsRoomOnTheDisk) {
  // Pretends that 1000 bytes are free. The setting outlives the run, so it is cleared before the
  // checks.
  platform::setDiskFreeOverride(1000);
  run(concat({callAndLogin(), {typing("Your choice: ", "u")}, logOffAndLeave()}));
  platform::clearDiskFreeOverride();
  EXPECT_NE(modem.plainReceived().find("The board has no room for uploads now."), std::string::npos);
  // The caller was sent back to the menu before any protocol was chosen.
  EXPECT_TRUE(transfers.empty());
  EXPECT_EQ(noticesWith("Host: no room for alice's upload"), 1);
}

// The operator reads the messages in host mode's window and can delete them.
TEST_F(HostModeTest, TheOperatorReadsAndDeletesTheMessages) {
  ASSERT_TRUE(appendHostMessage("alice", {"first line", "second line"}));
  ASSERT_TRUE(appendHostMessage("bob", {"hello"}));
  EXPECT_EQ(hostMessageCount(), 2);
  ScreenWatch watch;
  // Makes a script step that presses the given keys. The list is held by value because the step
  // runs long after this call has returned.
  const auto keys = [](std::vector<std::uint16_t> list) {
    return [list](CallerModem&) {
      for (const std::uint16_t k : list) platform::keyboardPush(k);
    };
  };
  const std::uint16_t altR = platform::biosKey(0x13, 0), del = platform::biosKey(scan::del, 0);
  // The second step waits a second, so the message window is drawn and pictured before the
  // deletion empties it.
  run({onText("", keys({altR})), onText("", keys({del, key('y'), kEsc, kEsc}), 1000)});
  bool shown = false;
  for (const std::string& picture : watch.pictures()) {
    std::string window;
    for (int row = 3; row <= 8; ++row) window += pictureText(picture, row, 4, 40) + "\n";
    // All three texts must stand in one picture, which shows both messages in the window at the
    // same time.
    shown = shown || (window.find("From alice, 1994-07-03") != std::string::npos &&
                      window.find("  first line") != std::string::npos && window.find("From bob") != std::string::npos);
  }
  EXPECT_TRUE(shown);
  // Deleting the messages removes the file itself; it is not left behind empty.
  EXPECT_FALSE(platform::dosFileExists(kHostMessageFile));
  EXPECT_EQ(hostMessageCount(), 0);
}

TEST_F(HostModeTest, WithoutTheBuiltInProtocolsNoTransferIsOffered) {
  // The real table without the four protocols.
  OverlayTable real = telvorOverlayTable;
  // The four protocols have consecutive entry numbers, so the range covers them exactly. A null
  // entry counts as a service that is not built.
  for (int entry = ovl::zmodemReceive; entry <= ovl::xmodemSend; ++entry) real.entries[entry - 1] = nullptr;
  useOverlayTable(&real);
  for (int entry = ovl::zmodemReceive; entry <= ovl::xmodemSend; ++entry) EXPECT_FALSE(overlayServiceBuilt(entry));
  EXPECT_TRUE(overlayServiceBuilt(ovl::hostMode));
  // A download asks for the file name before it finds no protocol, while an upload is refused at
  // once. Both return to the menu.
  run(concat({callAndLogin(),
              {typing("Your choice: ", "d"), typing("File to download (Enter: none): ", "report.txt\r"),
               typing("Your choice: ", "u")},
              logOffAndLeave()}));
  const std::string got = modem.plainReceived();
  EXPECT_NE(got.find("This board has no transfer protocol yet."), std::string::npos);
  // The second search starts past the first hit, so the reply must have come twice, for the
  // download and for the upload.
  EXPECT_NE(got.find("This board has no transfer protocol yet.", got.find("This board has no transfer protocol yet.") + 1),
            std::string::npos);
  EXPECT_TRUE(transfers.empty());
}

TEST_F(HostModeTest, HostModeSaysWhyItCannotStart) {
  // `arrange` spoils one condition of an otherwise good start, and `box` is the whole message
  // expected for it.
  const struct {
    const char* name;
    std::function<void()> arrange;
    ShownBox box;
  } cases[] = {
      {"no listening port", [] { platform::setModemListenPort(1, 0); }, {"No call can come in:", "com1_listen_port is 0"}},
      {"a call up", [this] { modem.online = true; platform::lineSetModemInputs(*platform::lineForCom(1), 0xB0); },
       {"A call is up:", "hang it up before host mode"}},
      {"a folder outside the home", [] { hostFilesFolder = "..\\FILES"; },
       {"host_files must name a folder", "inside the home directory"}},
      {"an absolute folder", [] { hostFilesFolder = "\\srv"; },
       {"host_files must name a folder", "inside the home directory"}},
      {"the port closed", [] { closePort(); }, {"Host mode needs the port", "and the port is not open"}},
  };
  for (const auto& c : cases) {
    // Each round rebuilds the good state before arrange() spoils it, so no case inherits the fault
    // of the one before.
    resetConfiguration();
    platform::setModemListenPort(1, 2323);
    modem.online = false;
    // Differs from the value in the call-up case only in bit 80h, which that case sets.
    platform::lineSetModemInputs(*platform::lineForCom(1), 0x30);
    if (!portOpen) {
      openPort(1);
      setLineParams(38400, 'N', 8, 1);
    }
    c.arrange();
    sessionNotices.clear();
    ScreenWatch watch;
    callOverlay(ovl::hostMode);
    ASSERT_FALSE(watch.boxes().empty()) << c.name;
    EXPECT_EQ(watch.boxes()[0], c.box) << c.name << ": " << watch.boxes()[0].line1 << " / " << watch.boxes()[0].line2;
    // Host mode gives its first notice when it begins to wait, so a refused start leaves none.
    EXPECT_TRUE(sessionNotices.empty()) << c.name;
  }
}

TEST_F(HostModeTest, TheOperatorAddsAUserWhoseHashAloneIsSaved) {
  // Removes alice, so that the first ring finds no user at all and Carol goes into the first slot.
  for (auto& user : hostUsers) user.clear();
  ScreenWatch watch;
  const auto keys = [](std::vector<std::uint16_t> list) {
    return [list](CallerModem&) {
      for (const std::uint16_t k : list) platform::keyboardPush(k);
    };
  };
  // Alt-U opens the users window and Enter edits the first slot. The name follows, then the
  // password twice; as the first pair differs, it is asked for twice more.
  std::vector<std::uint16_t> adding = {kAltU, kEnter};
  for (const char c : std::string("Carol")) adding.push_back(key(c));
  adding.push_back(kEnter);
  for (const char* typed : {"pw1", "pw2", "pw1", "pw1"}) {  // a slip, then the same twice
    for (const char* c = typed; *c; ++c) adding.push_back(key(*c));
    adding.push_back(kEnter);
  }
  adding.push_back(kEsc);
  // The modem rings on until a user is there to answer it for.
  run(concat({{ringing(), onText("", keys(adding), 20'000), answersAnsi()},
              loggingIn("carol", "pw1"),
              {typing("Your choice: ", "g"),
               onText("Goodbye, Carol.", keys({kAltU, kEnter, kDown, kEnter, kEsc, kEsc}), 5000)}}));
  // The first ring found no user and was not answered.
  EXPECT_EQ(modem.commands.find("ATA"), modem.commands.rfind("ATA"));
  EXPECT_NE(modem.plainReceived().find("Main menu"), std::string::npos) << "the new user logs in";
  // Read after the last run, when the window had saved the new user and later the removal.
  const std::string saved = readFile("TELVOR.CFG");
  EXPECT_EQ(saved.find("pw1"), std::string::npos);
  bool asked = false;
  for (const ShownBox& box : watch.boxes()) asked = asked || box == ShownBox{"The two were not the same", "Type it again"};
  EXPECT_TRUE(asked);
  // Removed again at the end: the saved file has the slot empty.
  EXPECT_NE(saved.find("host_user.1 = \n"), std::string::npos) << saved;
  // The second visit to the window, at the end of the script, removed Carol again.
  EXPECT_EQ(hostUserCount(), 0);
}

TEST_F(HostModeTest, TheOperatorsPasswordIsHashedWithASaltAndVerifies) {
  // Two users with the same password, so that any difference between the stored hashes comes from
  // the salt.
  ASSERT_TRUE(setHostUser(4, "dave", "correct horse"));
  ASSERT_TRUE(setHostUser(5, "erin", "correct horse"));
  const std::string text = hostUsers[4].str();
  ASSERT_TRUE(text.starts_with("dave:$argon2id$")) << text;
  EXPECT_EQ(text.find("correct horse"), std::string::npos);
  // Both names have four letters, so substr(5) skips the name and the colon in each and leaves the
  // hash alone.
  EXPECT_NE(hostUsers[4].view().substr(5), hostUsers[5].view().substr(5)) << "a salt of its own";
  EXPECT_TRUE(hostPasswordMatches("DAVE", "correct horse")) << "the name in any case";
  EXPECT_FALSE(hostPasswordMatches("dave", "correct horsE"));
  // An unknown name is a plain no, even with a password that two users have.
  EXPECT_FALSE(hostPasswordMatches("nobody", "correct horse"));
  EXPECT_TRUE(hostUserTextValid(text)) << "what TELVOR.CFG reads back";
}

}  // namespace
