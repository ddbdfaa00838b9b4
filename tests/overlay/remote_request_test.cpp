// What a host may ask of the terminal: "#SYSTEM" requests (entry 18) and
// the marker (entry 39), driven through the main loop's receive branch with
// the real entries, a host on COM1 and keys on the virtual clock. Entries
// that would hand the machine over only count their calls.
#include <filesystem>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/remote_triggers.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "platform/dos/clock.h"
#include "platform/dos/console.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/line/line_port.h"
#include "platform/terminal/host_bell.h"
#include "serial/driver.h"
#include "tests/core/support/spine_fixture.h"
#include "ui/text_grab.h"

namespace {

// Keys are 16 bits wide, as the keyboard queue takes them. kAltX serves both as an index into
// KeyMacroTable and, through biosKey(), as the key itself.
constexpr std::uint16_t kEsc = 27, kEnter = 13;
constexpr std::uint8_t kAltX = 0x2D;
// The trigger ends with the byte 0xAD. A whole request is this, then the text, then a CR.
const std::string kSystem = "#SYSTEM\xAD";

// These counters stand outside the class because the overlay entries and the wait source that
// change them are functions without captures, which can't reach the fixture. SetUp() clears them
// for each test.
int commandRuns;    // entry 31, which runs the command afterwards
int handedOver;     // the DOS shell, mini-DOS, setup, the macro menu, host mode
std::string boxShown;  // rows 8 to 14 the first time a wait found the request box
int boxesShown;
// What the last wait saw, so that a box which stays up over many waits counts once.
bool boxUp;
int problemBoxes;  // "Problem writing file"
bool problemUp;

// The number makes five separate functions, one for each table slot. The body doesn't use it, and
// all of them add to the same count.
template <int>
std::int16_t countHandOver(OverlayArgs&) {
  ++handedOver;
  return 0;
}

// Drives the receive branch with a changed overlay table and a wait source that watches the
// screen. Tests queue keys for a later time with keyLater(), send with fromHost(), then look at
// the boxes counted, the bytes sent and the last notice.
class RemoteRequestTest : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    terminalOptions.terminalKind = terminalRaw;
    platform::consoleSetWindow(1, 1, 80, terminalRows);
    // A copy, so that the real table stays unchanged for other tests. It is a member because its
    // address is handed over below and must stay valid while the test runs.
    table_ = telvorOverlayTable;
    // Entry numbers start at 1 and table slots at 0. This entry is counted and still runs for
    // real, so that a command which got through would also leave its mark on the disk for pwned()
    // to find.
    table_.entries[ovl::runCommand - 1] = [](OverlayArgs& args) -> std::int16_t {
      ++commandRuns;
      return entryRunCommand(args);
    };
    table_.entries[ovl::dosShell - 1] = countHandOver<1>;
    table_.entries[ovl::miniDos - 1] = countHandOver<2>;
    table_.entries[ovl::setup - 1] = countHandOver<3>;
    table_.entries[ovl::macroMenu - 1] = countHandOver<4>;
    table_.entries[ovl::hostMode - 1] = countHandOver<5>;
    useOverlayTable(&table_);
    commandRuns = handedOver = 0;
    resetSessionNotices();
    resetRemoteRequests();
    // Asking is the setting the tests start from; those about "allow" change it themselves.
    remoteRequests = remoteRequestsAsk;
    sessionLogLimit = kDefaultSessionLogLimit;
    // Alt-X gets its work from the macro table, so the tests leave through the real exit window
    // and not by setting a flag.
    KeyMacroTable[kAltX] = "@EXITWINDOW";
    openRecordingLine(false);

    platform::WaitSource watcher;
    // The watcher has nothing of its own to wait for. It is there for its dispatch, which looks at
    // the screen while something else waits.
    watcher.collect = [](void*, pollfd*, int, std::uint64_t*) { return 0; };
    watcher.dispatch = [](void*, const pollfd*, int) {
      std::string rows;
      for (int row = 8; row <= 14; ++row) rows += rowText(row) + "\n";
      const bool shown = rows.find("Request from the host") != std::string::npos;
      // Counted on the change from not shown to shown. The rows are kept for the first box only,
      // until forgetBoxes() clears them.
      if (shown && !boxUp) {
        ++boxesShown;
        if (boxShown.empty()) boxShown = rows;
      }
      boxUp = shown;
      const bool problem = rows.find("Problem writing file") != std::string::npos;
      if (problem && !problemUp) ++problemBoxes;
      problemUp = problem;
    };
    watcher_ = platform::addWaitSource(watcher);
    // Last, so that nothing seen while setting up is counted.
    forgetBoxes();
  }
  void TearDown() override {
    // The watcher goes before the base class takes down the rest, and the settings go back because
    // they are globals the next test would inherit.
    platform::removeWaitSource(watcher_);
    remoteRequests = remoteRequestsAsk;
    sessionLogLimit = kDefaultSessionLogLimit;
    SpineTest::TearDown();
  }

  // Clears the "up" flags as well as the counts, so a box still on the screen would be counted
  // again. Call it when no box shows.
  static void forgetBoxes() {
    boxShown.clear();
    boxesShown = problemBoxes = 0;
    boxUp = problemUp = false;
  }
  // The host sends the bytes; passes of the loop run until it has taken
  // them all.
  void fromHost(const std::string& bytes) {
    // Both the line and the receive buffer must be empty before this returns. The limit on passes
    // makes a byte that is never taken a failed test instead of an endless one. An empty text
    // sends nothing and just works off what is already queued.
    hostSends(bytes);
    for (int i = 0; i < 200000 && (platform::lineQueued(1) > 0 || !receiveEmpty()); ++i) mainLoopPass();
    platform::pumpEvents();
  }
  // A key that arrives once the box (or whatever waits) has been up for a
  // moment.
  static void keyLater(std::uint16_t key, std::uint64_t ms = 100) {
    // The time counts from now on the virtual clock, so call this just before the step that will
    // wait.
    platform::keyboardPushAt(platform::monotonicMs() + ms, key);
  }
  // No notice at all gives an empty text, which then fails the comparison.
  static std::string lastNotice() { return sessionNotices.empty() ? std::string() : sessionNotices.back(); }
  bool pwned() const { return std::filesystem::exists(home + "/PWNED"); }

 private:
  OverlayTable table_{};
  int watcher_ = -1;
};

// A request text and the end of the notice it must produce, word for word.
struct Refused {
  const char* text;
  const char* reason;
};
// Names are compared exactly: lower case or a trailing space makes "@DOSSHELL" an unknown
// function, refused for that reason and not as a forbidden one. Control characters are refused
// even in a text that otherwise could be sent.
const Refused kRefusedAlways[] = {
    {"!touch PWNED", "a host never runs a command"},
    {"!%F", "a host never runs a command"},
    {"#0", "a host never ends the program"},
    {"#", "a host never ends the program"},
    {"@DOSSHELL", "a host never runs that function"},
    {"@MINIDOS", "a host never runs that function"},
    {"@SETUP_TELVOR", "a host never runs that function"},
    {"@MACRO_MENU", "a host never runs that function"},
    {"@HOST_MODE", "a host never runs that function"},
    {"@dosshell", "there is no such function"},
    {"@DOSSHELL ", "there is no such function"},
    {"@DIAL_MENUS", "there is no such function"},
    {"hello", "it is not a function text"},
    {"", "it is empty"},
    {"$hi\x1b[2J", "it holds control characters"},
    {"@HANGUP\x7f", "it holds control characters"},
};

TEST_F(RemoteRequestTest, WhatAHostMayNeverRunIsRefusedWithoutABoxWhateverTheSetting) {
  for (const std::uint8_t mode : {remoteRequestsAsk, remoteRequestsAllow}) {
    remoteRequests = mode;
    // The clock isn't moved between requests, yet each must give its own reason. These refusals
    // therefore have to come before the limit of one request a second.
    for (const Refused& r : kRefusedAlways) {
      SCOPED_TRACE(std::string(mode == remoteRequestsAsk ? "ask: " : "allow: ") + r.text);
      forgetBoxes();
      fromHost(kSystem + r.text + "\r");
      EXPECT_EQ(commandRuns, 0);
      EXPECT_EQ(handedOver, 0);
      EXPECT_FALSE(exitRequested);
      EXPECT_FALSE(pwned());
      EXPECT_EQ(boxesShown, 0) << boxShown;
      EXPECT_EQ(takeSent(), "");
      EXPECT_TRUE(commandSlot().empty());
      EXPECT_EQ(lastNotice(), std::string("  Host request \"") + r.text + "\" refused: " + r.reason);
    }
  }
  fromHost("\r\nstill here");
  // "still here" is ten characters from column 1, which leaves the cursor in column 11.
  EXPECT_EQ(platform::consoleWhereX(), 11) << "the session goes on";
  EXPECT_NE(rowText(platform::consoleWhereY()).find("still here"), std::string::npos);
}

TEST_F(RemoteRequestTest, TheHostileHostGetsNothingWithoutTheUsersYesAndTheTextWithIt) {
  const std::string hostile = kSystem + "!touch PWNED\r" + kSystem + "#0\r" + kSystem + "@DOSSHELL\r";
  // No key is queued, so the box stays until its 30 seconds run out on the virtual clock.
  fromHost(hostile + kSystem + "$hello\r");
  ASSERT_EQ(boxesShown, 1) << "only the text a host may send is asked about";
  EXPECT_NE(boxShown.find("The host asks Telvor to send it this text:"), std::string::npos) << boxShown;
  EXPECT_NE(boxShown.find("$hello"), std::string::npos) << "the box names the text\n" << boxShown;
  EXPECT_NE(lastNotice().find("\"$hello\" refused: no answer within 30 seconds"), std::string::npos) << lastNotice();

  // The same again, each answered as the user may answer; only Y sends.
  const struct {
    std::uint16_t key;
    const char* sent;
    const char* notice;
  } answers[] = {
      {'n', "", "refused by the user"},      {'N', "", "refused by the user"},
      {kEsc, "", "refused by the user"},     {kEnter, "", "refused by the user"},
      {'y', "hello", "run: the user said yes"}, {'Y', "hello", "run: the user said yes"},
  };
  for (const auto& a : answers) {
    SCOPED_TRACE(a.key);
    // Puts a second between this request and the last box; otherwise the limit on requests would
    // refuse it unasked.
    platform::advanceVirtualClock(1000);
    forgetBoxes();
    // The bytes are only queued here. The key gets its time next, and the loop starts with the
    // empty fromHost() below, so the key arrives after the box is up.
    hostSends(hostile + kSystem + "$hello\r");
    // The box is up only once the refusals before it have passed.
    keyLater(a.key);
    fromHost("");
    EXPECT_EQ(boxesShown, 1);
    EXPECT_EQ(takeSent(), a.sent);
    EXPECT_EQ(lastNotice(), std::string("  Host request \"$hello\" ") + a.notice);
    EXPECT_EQ(commandRuns, 0);
    EXPECT_EQ(handedOver, 0);
    EXPECT_FALSE(exitRequested);
    EXPECT_FALSE(pwned());
  }
  // The last four notices are three refusals and the user's answer. The range ends before the
  // answer.
  const std::vector<std::string> refusals(sessionNotices.end() - 4, sessionNotices.end() - 1);
  EXPECT_EQ(refusals, (std::vector<std::string>{"  Host request \"!touch PWNED\" refused: a host never runs a command",
                                                "  Host request \"#0\" refused: a host never ends the program",
                                                "  Host request \"@DOSSHELL\" refused: a host never runs that function"}));
}

TEST_F(RemoteRequestTest, AYesRunsTheFunctionTheBoxNamed) {
  fromHost("some text on row 1\r\n");
  keyLater('y');
  fromHost(kSystem + "@CLRSCREEN\r");
  EXPECT_NE(boxShown.find("The host asks Telvor to run this function:"), std::string::npos) << boxShown;
  EXPECT_NE(boxShown.find("@CLRSCREEN"), std::string::npos) << boxShown;
  // The trigger's last byte, handed on as 0 after the function ran, is all
  // that shows.
  EXPECT_EQ(rowText(1).find("some text"), std::string::npos) << rowText(1);
  // Column 1 is left out for that last byte; the other 79 of the 80 columns must be blank.
  EXPECT_EQ(rowText(1).substr(1), std::string(79, ' '));
  EXPECT_EQ(lastNotice(), "  Host request \"@CLRSCREEN\" run: the user said yes");

  // Caret codes go out as control characters; the box shows them as written.
  platform::advanceVirtualClock(1000);
  forgetBoxes();
  keyLater('y');
  fromHost(kSystem + "$hello^M\r");
  EXPECT_NE(boxShown.find("$hello^M"), std::string::npos) << boxShown;
  // The "^M" shown in the box went out as a single CR.
  EXPECT_EQ(takeSent(), "hello\r");
}

TEST_F(RemoteRequestTest, WithAllowWhatAHostMayRunRunsUnaskedButTheUsersTextsAndFilesAreAsked) {
  remoteRequests = remoteRequestsAllow;
  // Both are filled so that a request which ran without asking would have something to give away.
  // Empty ones would let the test pass for nothing.
  currentDirEntry.common.userB = "SECRET";
  grabRing[grabSlot] = "grabbed";
  const struct {
    const char* text;
    bool asked;
    const char* sent;
  } cases[] = {
      {"$hi", false, "hi"},
      {"@CLRSCREEN", false, ""},
      {"$%Ub^M", true, ""},  // the password goes nowhere unseen
      {"@STAMPTEXT", true, ""},
      {"@SCREENDUMP", true, ""},
      {"@CAPTURETOGGLE", true, ""},
      {"@PRINTER", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    platform::advanceVirtualClock(1000);
    forgetBoxes();
    const std::uint64_t start = platform::monotonicMs();
    // A key is queued only where a box will take it. Without a box it would go to the host as
    // typed and spoil what takeSent() returns.
    if (c.asked) keyLater('n');
    fromHost(kSystem + c.text + "\r");
    EXPECT_EQ(boxesShown, c.asked ? 1 : 0);
    EXPECT_EQ(takeSent(), c.sent);
    if (!c.asked) {
      // On the virtual clock, so a box or any other wait would show as time passed.
      EXPECT_LT(platform::monotonicMs() - start, 100u) << "nothing waited";
      EXPECT_EQ(lastNotice(), std::string("  Host request \"") + c.text + "\" run: remote_requests = allow");
    }
  }
  // The folder may not exist at all. That is asked first, because is_empty() throws for a missing
  // path.
  EXPECT_TRUE(!std::filesystem::exists(home + "/BINARY") || std::filesystem::is_empty(home + "/BINARY"))
      << "no screen dump without a yes";
  EXPECT_FALSE(captureOpen);
  EXPECT_FALSE(printerEcho);
}

TEST_F(RemoteRequestTest, ALockedKeyboardRefusesEveryRequestEvenWithAllow) {
  remoteRequests = remoteRequestsAllow;
  // The lock comes before the setting: with "allow" this same "$hi" runs unasked in the test
  // above.
  keyboardLocked = true;
  forgetBoxes();
  fromHost(kSystem + "$hi\r");
  EXPECT_EQ(boxesShown, 0);
  EXPECT_EQ(takeSent(), "");
  EXPECT_NE(lastNotice().find("refused: the keyboard is locked"), std::string::npos) << lastNotice();
  // Put back by hand, since TearDown() in this fixture doesn't do it.
  keyboardLocked = false;
}

TEST_F(RemoteRequestTest, OnlyAKeyPressedWhileTheBoxShowsAnswersIt) {
  // A "y" typed for the host just before the box came up is no answer: it
  // goes to the host afterwards, as typed.
  hostSends("$hello\r");
  platform::keyboardPushText("y");
  keyLater(kEsc);
  // The trigger is fed by hand, with the rest of the request already on the line, so the box comes
  // up inside the last call. A pass of the main loop could take the waiting "y" and send it before
  // there was a box.
  for (const char c : kSystem) handleReceivedByte(static_cast<std::uint8_t>(c));
  EXPECT_EQ(boxesShown, 1);
  EXPECT_EQ(lastNotice(), "  Host request \"$hello\" refused by the user");
  // The loop runs only now, and the early "y" is handled as ordinary typing.
  for (int i = 0; i < 50; ++i) mainLoopPass();
  EXPECT_EQ(takeSent(), "y");

  // Any other key says no and then does its own work: Alt-X still leaves.
  platform::advanceVirtualClock(1000);
  // Alt-X at 100 ms closes the box as a no and then opens the exit window; "y" at 200 ms answers
  // that window. Had the "y" reached the box, "hello" would have been sent.
  keyLater(platform::biosKey(kAltX, 0));
  keyLater('y', 200);
  fromHost(kSystem + "$hello\r");
  EXPECT_EQ(lastNotice(), "  Host request \"$hello\" refused by the user");
  for (int i = 0; i < 50 && !exitRequested; ++i) mainLoopPass();
  EXPECT_TRUE(exitRequested) << "Alt-X opened the exit window, and Y there left";
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(takeSent(), "");
}

TEST_F(RemoteRequestTest, TheTextMustFollowAtOnceEndInCrAndFitTheSlot) {
  const struct {
    const char* what;
    std::string line;  // what the host sends after the trigger
    // A key to press 500 ms in, or 0 for none.
    std::uint16_t keyAt500;
    // How long the whole request holds up the caller, exactly, on the virtual clock. 0 means it is
    // refused as soon as the text is too long.
    std::uint64_t waitedMs;
    const char* notice;
  } cases[] = {
      {"nothing follows", "", 0, 3000, "  Host request refused: no CR ended it within 3 seconds"},
      {"no CR", "$abc", 0, 3000, "  Host request refused: no CR ended it within 3 seconds"},
      {"51 characters", "$" + std::string(50, 'x') + "rest\r", 0, 0, "  Host request refused: longer than 50 characters"},
      {"a key meanwhile", "", 'k', 500, "  Host request refused: a key was pressed while it came"},
      {"50 characters", "$" + std::string(49, 'x') + "\r", 0, 30000,
       "  Host request \"$xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\" refused: no answer within 30 seconds"},
  };
  // The limit is 50 characters with the "$" counted: "$" and 50 x make 51 and are refused at once,
  // "$" and 49 x make 50 and get a box, which then waits its 30 seconds.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::advanceVirtualClock(1000);
    hostSends(c.line);
    if (c.keyAt500) keyLater(c.keyAt500, 500);
    const std::uint64_t start = platform::monotonicMs();
    for (const char ch : kSystem) handleReceivedByte(static_cast<std::uint8_t>(ch));
    EXPECT_EQ(platform::monotonicMs() - start, c.waitedMs);
    EXPECT_EQ(lastNotice(), c.notice);
    // A refused text must not stay in the slot, where something later could run it.
    EXPECT_TRUE(commandSlot().empty());
    if (c.keyAt500) {
      // Taking the keys also empties the queue, so this one can't disturb the next case.
      EXPECT_EQ(platform::keyboardTakeAll(), std::vector<std::uint16_t>{c.keyAt500}) << "left for the terminal";
    }
    fromHost("");  // the rest of an over-long text, on the screen
  }
  // What follows an over-long text is the host's to show.
  platform::consoleClearWindow();
  // The request takes in "$" and the 50 x, 51 characters, and gives up there. "shown" is still on
  // the line and comes out as ordinary text.
  hostSends("$" + std::string(50, 'x') + "shown");
  for (const char ch : kSystem) handleReceivedByte(static_cast<std::uint8_t>(ch));
  fromHost("");
  EXPECT_EQ(rowText(1).find("xx"), std::string::npos) << rowText(1);
  EXPECT_NE(rowText(1).find("shown"), std::string::npos) << rowText(1);
}

TEST_F(RemoteRequestTest, OneRequestASecondReachesTheUserTheRestAreRefusedAndCounted) {
  keyLater('n');
  std::string five;
  for (int i = 0; i < 5; ++i) five += kSystem + "$a\r";
  // The first request gets the box and its "n" after 100 ms. The other four arrive within the same
  // second and are refused without one.
  fromHost(five);
  EXPECT_EQ(boxesShown, 1);
  platform::advanceVirtualClock(1000);
  keyLater('n');
  fromHost(kSystem + "$b\r");
  EXPECT_EQ(boxesShown, 2) << "a second after the last box closed";
  const std::vector<std::string> expected = {
      "  Host request \"$a\" refused by the user", "  Host request refused: more than one a second",
      "  The last notice repeated 3 times", "  Host request \"$b\" refused by the user"};
  // Four equal refusals make two lines: the first in full, then "repeated 3 times", which comes
  // before the next different notice.
  EXPECT_EQ(sessionNotices, expected);

  // With allow, a second one within the second does not run either.
  remoteRequests = remoteRequestsAllow;
  platform::advanceVirtualClock(1000);
  // Running a request counts against the limit just as asking does: "$1" is sent, "$2" is not.
  fromHost(kSystem + "$1\r" + kSystem + "$2\r");
  EXPECT_EQ(takeSent(), "1");
}

TEST_F(RemoteRequestTest, TheMarkerRingsAndIsNotedAndRunsNothing) {
  audibleBell = true;
  // Drops bells left from before, so the counts below belong to the marker.
  platform::takePendingBells();
  fromHost(kMarkerSequence + std::string("!touch PWNED\r"));
  EXPECT_EQ(platform::takePendingBells(), 0) << "the marker watch is off";
  EXPECT_TRUE(sessionNotices.empty());

  markerWatchEnabled = true;
  // The command and the "#0" after the marker are plain text here: one bell and one notice are all
  // that comes of them.
  fromHost(kMarkerSequence + std::string("!touch PWNED\r#0\r"));
  EXPECT_EQ(platform::takePendingBells(), 1);
  EXPECT_EQ(sessionNotices, std::vector<std::string>{"  Marker received at 09:07:03"});
  EXPECT_EQ(boxesShown, 0);
  EXPECT_EQ(commandRuns, 0);
  EXPECT_EQ(handedOver, 0);
  EXPECT_FALSE(exitRequested);
  EXPECT_FALSE(pwned());
  EXPECT_EQ(takeSent(), "");
}

// --- Floods ---------------------------------------------------------------

struct Flood {
  const char* what;
  std::string unit;          // sent again and again
  bool fullDisk;             // TELVOR.LOG on a device that takes nothing
  // With fullDisk set this isn't looked at, as the log is then a link to a device and has no size
  // to check.
  std::uintmax_t logAtMost;  // 0: no log at all
  bool trimmed;              // the log reached its limit: the older half is in TELVOR.LO1
};

// Adds nothing; it gives the flood test a suite name of its own with the same setup.
class RemoteFloodTest : public RemoteRequestTest {};

// 40000 bytes of each trigger at 38400 baud (about ten seconds of line
// time), with Alt-X and Y eight seconds in. The keys must still leave at
// once, the log stay under its limit (8192 bytes here), and nothing run.
TEST_F(RemoteFloodTest, ATriggerFloodNeitherFillsTheDiskNorHoldsUpTheKeys) {
  // Equal notices fold into a count, so those logs stay far below the limit. Two refusals in turn
  // differ from one another each time, so they alone fill the log to 8192 bytes and have its older
  // half moved away.
  const Flood floods[] = {
      {"#SYSTEM alone", kSystem, false, 1024, false},
      {"#SYSTEM with an empty text", kSystem + "\r", false, 1024, false},
      {"#SYSTEM with a command", kSystem + "!touch PWNED\r", false, 1024, false},
      {"#SYSTEM with a text to send", kSystem + "$hello\r", false, 1024, false},
      {"the marker", kMarkerSequence, false, 2048, false},
      {"#TELVOR, answered each time", "#TELVOR\xAD", false, 0, false},
      {"two refusals in turn, which do not fold", kSystem + "!a\r" + kSystem + "#0\r", false, 8192, true},
      {"the same with the disk full", kSystem + "!a\r" + kSystem + "#0\r", true, 0, false},
  };
  for (const Flood& f : floods) {
    SCOPED_TRACE(f.what);
    // The floods share one SetUp(), so each must start by clearing the notices, the request limit,
    // the exit flags and the logs of the one before.
    resetSessionNotices();
    resetRemoteRequests();
    forgetBoxes();
    exitRequested = false;
    // A value other than 0, so that the 0 expected below must have been set by the exit window.
    exitCode = 9;
    markerWatchEnabled = true;
    sessionLogLimit = 8192;
    std::filesystem::remove(home + "/TELVOR.LOG");
    std::filesystem::remove(home + "/TELVOR.LO1");
    // Writing to /dev/full fails as on a full disk, though the file itself opens.
    if (f.fullDisk) std::filesystem::create_symlink("/dev/full", home + "/TELVOR.LOG");
    // The last flood was left in the middle. Closing the port and resetting the lines drops its
    // unread bytes before a new line is opened.
    closePort();
    platform::resetLines();
    openRecordingLine(false);
    // Bytes now arrive at the speed of the line. Unpaced, the whole flood would be there at once
    // and be over before the keys came.
    platform::setLinePacing(1, true);

    std::string bytes;
    while (bytes.size() < 40000) bytes += f.unit;
    hostSends(bytes);
    // At 38400 baud and ten bits a byte, 3840 bytes arrive each second. After 8 seconds about
    // 30700 of the 40000 have come, so the keys fall well inside the flood.
    const std::uint64_t altX = platform::monotonicMs() + 8000;
    platform::keyboardPushAt(altX, platform::biosKey(kAltX, 0));
    platform::keyboardPushAt(altX + 50, 'y');
    runMainLoop();

    EXPECT_EQ(exitCode, 0) << "the user left, through the exit window";
    // 50 of these 300 ms are the gap between Alt-X and "y".
    EXPECT_LT(platform::monotonicMs() - altX, 300u) << "the keys were acted on at once";
    EXPECT_GT(platform::lineQueued(1), 0u) << "the flood was still coming";
    EXPECT_EQ(commandRuns, 0);
    EXPECT_EQ(handedOver, 0);
    EXPECT_FALSE(pwned());
    const std::string sent = takeSent();
    if (f.unit.starts_with("#TELVOR")) {
      // The trigger is 8 bytes long, so about 3800 can have arrived by then. The bound leaves wide
      // room and still shows that the answers kept coming.
      EXPECT_GT(sent.size(), 1000u);
      EXPECT_EQ(sent.find_first_not_of(static_cast<char>(kTelvorAnswer)), std::string::npos) << "only the answers";
    } else {
      EXPECT_EQ(sent, "");
    }
    EXPECT_LE(boxesShown, 1) << "the first request to send a text only";
    // The watcher counts a box each time it comes up, so a second one for the same full disk would
    // make this 2.
    EXPECT_EQ(problemBoxes, f.fullDisk ? 1 : 0) << "a log that cannot be written is told once";
    if (!f.fullDisk && f.logAtMost == 0) {
      EXPECT_FALSE(std::filesystem::exists(home + "/TELVOR.LOG")) << "nothing to note";
    } else if (!f.fullDisk) {
      EXPECT_LE(std::filesystem::file_size(home + "/TELVOR.LOG"), f.logAtMost);
      EXPECT_EQ(std::filesystem::exists(home + "/TELVOR.LO1"), f.trimmed);
      if (f.trimmed) {
        // Half the limit is 4096 bytes; the 200 more allow for a cut that doesn't fall exactly in
        // the middle.
        EXPECT_LE(std::filesystem::file_size(home + "/TELVOR.LO1"), 8192u / 2 + 200);
      }
    }
    // For the full disk this removes the link, not the device, and leaves nothing for the base
    // class to trip over.
    std::filesystem::remove(home + "/TELVOR.LOG");
  }
}

}  // namespace
