/*
 * Drives the terminal's main loop by single bytes, keys or passes and checks what reaches the
 * screen, the line and the recorded overlay calls. Receive tests hand bytes straight to
 * handleReceivedByte, while idle tests queue keys and run mainLoopPass or runMainLoop, where
 * waiting line data goes ahead of keys. Options, tables and flags are globals, so a test sets them
 * before the pass that reads them. A function such as "#4" shows up as exitRequested with exitCode
 * 4. Waits run on the platform's virtual clock, except where a test starts a real program.
 */
#include "core/main_loop.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/line_notices.h"
#include "core/remote_triggers.h"
#include "emul/state.h"
#include "ground/line_match.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "platform/dos/clock.h"
#include "platform/dos/console.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/line/line_backend.h"
#include "platform/line/line_port.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/text_page.h"
#include "platform/pc/uart_8250.h"
#include "serial/driver.h"
#include "serial/driver_config.h"
#include "tests/core/support/spine_fixture.h"
#include "ui/line_wait.h"
#include "ui/screen.h"

namespace {

class LoopTest : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    // Raw has no lead-in bytes, so received text goes to the screen as it is. Tests about
    // sequences pick another kind after this.
    terminalOptions.terminalKind = terminalRaw;
    // The window ends at terminalRows, which keeps scrolling text away from the status line on row
    // 25.
    platform::consoleSetWindow(1, 1, 80, terminalRows);
  }
  // Bypasses the port and the driver, so these bytes are handled even when no line is open.
  void receive(const std::string& bytes) {
    for (char c : bytes) handleReceivedByte(static_cast<std::uint8_t>(c));
  }
  // Runs passes until the line is empty and the keys are taken.
  void runPasses(int n = 200) {
    // The bound turns a loop that never settles into a failed expectation instead of a hang. A
    // requested exit stops it early, as it would stop the program.
    for (int i = 0; i < n && !exitRequested; ++i) mainLoopPass();
  }
};

// --- Receive branch ------------------------------------------------------------------

TEST_F(LoopTest, ReceivedBytesAreTranslatedThenShown) {
  // 'b' keeps its own value, so "abc" shows as "bbc": the table is looked up once per byte, and
  // the result is not translated again.
  receiveTable[static_cast<unsigned char>('a')] = 'b';
  receive("abc");
  EXPECT_EQ(columns(1, 1, 3), "bbc");
}

TEST_F(LoopTest, StripHighBitClearsOnlyTheTopBit) {
  terminalOptions.stripHighBit = true;
  // Clearing bit 7 takes 128 off: 200 becomes 72 and 255 becomes 127, while values up to 127 stay
  // as they are.
  const struct {
    std::uint8_t in, out;
  } cases[] = {{128, 0}, {255, 127}, {200, 72}, {127, 127}, {65, 65}, {0, 0}};
  for (const auto& c : cases) {
    handleReceivedByte(c.in);
    EXPECT_EQ(receivedByte, c.out) << int(c.in);
  }
}

TEST_F(LoopTest, EscapePendingFollowsTheTerminalKind) {
  const struct {
    std::uint8_t kind, byte;
    bool pending;
  } cases[] = {
      {terminalAnsi, 27, true},    {terminalAnsi, 'A', false},  {terminalVt100, 27, true},
      {terminalAvatar, 22, true},  {terminalAvatar, 25, true},  {terminalAvatar, 12, true},
      {terminalAvatar, 'x', false}, {terminalRaw, 27, false},   {7, 22, false},
  };
  for (const auto& c : cases) {
    // A lead-in leaves the emulation waiting for the rest of its sequence. Without both resets the
    // next case's byte would be read as a continuation, or would find the flag already set.
    resetEmulationState();
    escapePending = false;
    terminalOptions.terminalKind = c.kind;
    handleReceivedByte(c.byte);
    EXPECT_EQ(escapePending, c.pending) << int(c.kind) << "/" << int(c.byte);
  }
}

TEST_F(LoopTest, SequenceBytesStayOutOfTheLineMatchBuffer) {
  terminalOptions.terminalKind = terminalAnsi;
  // The seven bytes from ESC to 'm' are consumed by the emulation. The match buffer then holds 'b'
  // directly followed by 'c', so a text split by a colour change can still be matched.
  receive("ab\x1b[1;31mcd");
  EXPECT_TRUE(lineContains("abcd"));
  EXPECT_FALSE(lineContains("["));
  EXPECT_EQ(columns(1, 1, 4), "abcd");
}

TEST_F(LoopTest, ReceivedCrWithAddLineFeedStartsANewLine) {
  terminalOptions.addLineFeed = true;
  receive("one\rtwo");
  EXPECT_EQ(columns(1, 1, 3), "one");
  EXPECT_EQ(columns(2, 1, 3), "two");
  terminalOptions.addLineFeed = false;
  // With the option off, CR takes the cursor to column 1 of the same row, and the X overwrites the
  // 't' of "two".
  receive("\rX");
  EXPECT_EQ(columns(2, 1, 3), "Xwo");
}

TEST_F(LoopTest, LineFeedsHandTheCursorRowToTheScrollLines) {
  receive("first\r\n");
  ASSERT_EQ(scrollLineCount, 1);
  // The buffer holds character and attribute pairs, as a text page does: column c has its
  // character at 2 * (c - 1) and its attribute one byte later. Index 8 is therefore column 5, the
  // 't' of "first".
  EXPECT_EQ(scrollLineBuffer[0], 'f');
  EXPECT_EQ(scrollLineBuffer[8], 't');
  EXPECT_EQ(scrollLineBuffer[1], 0x07);
}

TEST_F(LoopTest, TheFiftiethLineIsFlushedAndTheCountRestarts) {
  // 49 lines fill all but the last place. The 50th triggers the flush within the same byte, so a
  // count of 50 is not seen from outside.
  for (int i = 0; i < 49; ++i) receive("x\n");
  EXPECT_EQ(scrollLineCount, 49);
  receive("x\n");
  EXPECT_EQ(scrollLineCount, 0);
  receive("x\n");
  EXPECT_EQ(scrollLineCount, 1);
}

TEST_F(LoopTest, RowsTheEmulationFinishesGoToTheScrollLinesEvenInsideASequence) {
  terminalOptions.terminalKind = terminalVt100;
  receive("abc\r\n");
  ASSERT_EQ(scrollLineCount, 1);
  // IND (ESC D) on row 2 finishes row 1 again; both of its bytes belong to
  // a sequence, and the hand-off still happens after the emulation.
  receive("\x1b" "D");
  // Zero means that the finished row has been taken over; a row number left here would be handed
  // off again with a later byte.
  EXPECT_EQ(finishedLineRow, 0);
  ASSERT_EQ(scrollLineCount, 2);
  // A row takes 160 bytes, so the second stored line starts at 160, and its third column, 'c', is
  // at 164.
  EXPECT_EQ(scrollLineBuffer[160], 'a');
  EXPECT_EQ(scrollLineBuffer[164], 'c');
  // 47 line feeds bring the count from 2 to 49, so that the next finished row comes from an escape
  // sequence and has to cause the flush too.
  for (int i = 2; i < 49; ++i) receive("\n");
  ASSERT_EQ(scrollLineCount, 49);
  receive("\x1b" "D");
  EXPECT_EQ(scrollLineCount, 0) << "the 50th line was written out";
}

TEST_F(LoopTest, TelvorTriggerAnswersAndKeepsTheBuffer) {
  openRecordingLine();
  receive("#TELVOR\xAD");
  EXPECT_EQ(receivedByte, 0) << "the final 173 reaches the emulation as 0";
  EXPECT_EQ(takeSent(), std::string(1, static_cast<char>(kTelvorAnswer)));
  // The trigger does not clear the match buffer, so the earlier name is still among the held bytes
  // when the second 173 comes, and the answer goes out again.
  receive("more\xAD");
  EXPECT_EQ(takeSent(), std::string(1, static_cast<char>(kTelvorAnswer))) << "the run is found again";
}

TEST_F(LoopTest, SystemTriggerAsksEntry18AndRunsOnlyWhatItLeaves) {
  // If this were still in the slot after the request, it would run and ask for an exit. The slot
  // has to be emptied before the entry is called, so that what it holds afterwards came from the
  // entry.
  commandSlot() = "#9";  // left over from earlier: must not run
  receive("#SYSTEM\xAD");
  EXPECT_EQ(callsOf(ovl::remoteSystemRequest).size(), 1u);
  EXPECT_FALSE(exitRequested);
  // Unlike the trigger above, this one empties the match buffer, so a later 173 does not find the
  // same request again.
  EXPECT_EQ(lineMatchPos, 0);
}

TEST_F(LoopTest, MarkerCallsEntry39OnlyWhenWatched) {
  receive(kMarkerSequence);
  EXPECT_TRUE(callsOf(ovl::markerReaction).empty());
  markerWatchEnabled = true;
  receive(kMarkerSequence);
  EXPECT_EQ(callsOf(ovl::markerReaction).size(), 1u);
}

TEST_F(LoopTest, ACrSplitsATrigger) {
  openRecordingLine();
  // The name has to be held as one unbroken run; with a CR between its halves the closing 173
  // finds nothing to answer.
  receive("#TEL\rVOR\xAD");
  EXPECT_EQ(takeSent(), "");
}

TEST_F(LoopTest, LineWatchRunsTheCommandLineAtTheEndOfALine) {
  lineWatchEnabled = true;
  lineWatchText = "NO CARRIER";
  setupRecord.commandLine = "backup.bat";
  receive("NO CARRIER\r");
  const auto runs = callsOf(ovl::runCommand);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "backup.bat");
}

TEST_F(LoopTest, AutoLogonAnswersThePromptOnce) {
  openRecordingLine();
  // The selector is the index into logonRecords, so the record filled in below has to be number 2.
  currentDirEntry.common.logonSelector = 2;
  currentDirEntry.common.userA = "JOE";
  currentDirEntry.common.userB = "SECRET";
  LogonRecord& logon = logonRecords[2];
  logon.promptText = "name?";
  logon.promptCharacter = '?';
  logon.sendFirst = 1;
  logon.sendSecond = 1;
  logon.pauseTens = 5;
  autoLogonArmed = true;
  receive("Your name?");
  EXPECT_EQ(takeSent(), "JOE\rSECRET\r");
  EXPECT_FALSE(autoLogonArmed);
  // The prompt comes a second time, but the first answer disarmed the logon, so the name and
  // password are not sent again.
  receive(" name?");
  EXPECT_EQ(takeSent(), "");
}

// --- Idle branch ---------------------------------------------------------------------

TEST_F(LoopTest, TypedKeysGoOutThroughTheSendTable) {
  openRecordingLine();
  // 'b' has no new entry and goes out unchanged, which makes the expected text "Ab".
  sendTable[static_cast<unsigned char>('a')] = 'A';
  platform::keyboardPushText("ab");
  runPasses();
  EXPECT_EQ(takeSent(), "Ab");
}

TEST_F(LoopTest, TypedCrGetsALineFeedWhenAsked) {
  openRecordingLine();
  sendTable[13] = 13;
  terminalOptions.addLineFeed = true;
  platform::keyboardPushText("\r");
  runPasses();
  EXPECT_EQ(takeSent(), "\r\n");
  terminalOptions.addLineFeed = false;
  platform::keyboardPushText("\r");
  runPasses();
  EXPECT_EQ(takeSent(), "\r");
}

TEST_F(LoopTest, KeysWaitWhileTheLineKeepsDelivering) {
  openRecordingLine();
  hostSends("0123456789");
  platform::keyboardPushText("k");
  // Five passes are not enough to use up ten received bytes, so the key has to be still queued
  // here.
  for (int i = 0; i < 5; ++i) mainLoopPass();
  EXPECT_EQ(takeSent(), "") << "received bytes come first";
  runPasses();
  EXPECT_EQ(takeSent(), "k");
  EXPECT_EQ(columns(1, 1, 10), "0123456789");
}

TEST_F(LoopTest, LocalEchoShowsTheUntranslatedKey) {
  openRecordingLine();
  terminalOptions.localEcho = true;
  sendTable[static_cast<unsigned char>('q')] = 'Z';
  // The line gets the translated 'Z' while the screen shows the typed 'q'. The CR goes out without
  // a line feed, yet its echo moves to the next row, where 'w' appears.
  platform::keyboardPushText("q\rw");
  runPasses();
  EXPECT_EQ(takeSent(), "Z\rw");
  EXPECT_EQ(columns(1, 1, 1), "q");
  EXPECT_EQ(columns(2, 1, 1), "w");
}

TEST_F(LoopTest, LocalEchoOfControlKeys) {
  platform::consoleWrite("abc");
  terminalOptions.destructiveBackspace = true;
  // The cursor stands in column 4 after "abc". A destructive backspace steps to column 3 and
  // blanks it; the plain one further down steps to column 2 and leaves the 'b'.
  echoLocalKey(8);
  EXPECT_EQ(columns(1, 1, 3), "ab ");
  EXPECT_EQ(platform::consoleWhereX(), 3);
  terminalOptions.destructiveBackspace = false;
  echoLocalKey(8);
  EXPECT_EQ(columns(1, 1, 3), "ab ");
  EXPECT_EQ(platform::consoleWhereX(), 2);
  // A form feed clears the window and takes the cursor home.
  echoLocalKey(12);
  EXPECT_EQ(columns(1, 1, 3), "   ");
  EXPECT_EQ(platform::consoleWhereX(), 1);
}

TEST_F(LoopTest, ExtendedKeysAreDispatchedAndFollowedByTheConnectFunction) {
  // @DOORWAY is a toggle: here it turns the mode on, and in the next test the same function turns
  // it off.
  KeyMacroTable[0x3C] = "@DOORWAY";
  platform::keyboardPushExtended(0x3C);
  runPasses();
  EXPECT_TRUE(doorwayActive);
}

TEST_F(LoopTest, DoorwaySendsExtendedKeysUntilTheDoorwayKey) {
  openRecordingLine();
  KeyMacroTable[0x3E] = "@DOORWAY";
  // Outside doorway mode this macro would request an exit with code 1, so a clear exitRequested
  // shows that the key was sent and its macro passed over.
  KeyMacroTable[0x48] = "#1";
  doorwayActive = true;
  platform::keyboardPushExtended(0x48);
  runPasses();
  // An extended key travels as a zero byte followed by its scan code. The length is given because
  // the string starts with a NUL.
  EXPECT_EQ(takeSent(), std::string("\0\x48", 2));
  EXPECT_FALSE(exitRequested) << "the key's macro did not run";
  platform::keyboardPushExtended(0x3E);
  runPasses();
  EXPECT_FALSE(doorwayActive);
  EXPECT_EQ(takeSent(), "");
}

TEST_F(LoopTest, LockedKeyboardHandsEveryKeyToEntry7) {
  keyboardLocked = true;
  platform::keyboardPushText("a");
  mainLoopPass();
  EXPECT_EQ(callsOf(ovl::keyboardLock).size(), 1u);
}

TEST_F(LoopTest, ConnectFollowUpRunsTheEntrysFunctionOnce) {
  connectPending = true;
  currentDirEntry.connectFunction = "#4";
  connectFollowUp();
  EXPECT_TRUE(exitRequested);
  EXPECT_EQ(exitCode, 4);
  EXPECT_FALSE(connectPending);
  // Cleared by hand, so that a second run of the function would be noticed.
  exitRequested = false;
  connectFollowUp();
  EXPECT_FALSE(exitRequested);
  currentDirEntry.connectFunction.clear();
  connectPending = true;
  connectFollowUp();
  EXPECT_TRUE(connectPending) << "an empty function leaves the flag";
}

TEST_F(LoopTest, CarrierChangesReachTheHandler) {
  // The line opens without carrier, so the first pass below sees it rise. A rise leaves online as
  // it is; the fall afterwards ends the session, the script and the automatic logon.
  openRecordingLine(false);
  online = true;
  scriptRunning = autoLogonArmed = true;
  currentDirEntry.common.boardName = "Board";
  setCarrier(true);
  mainLoopPass();
  EXPECT_TRUE(lastCarrier);
  EXPECT_TRUE(online);
  setCarrier(false);
  mainLoopPass();
  EXPECT_FALSE(lastCarrier);
  EXPECT_FALSE(online);
  EXPECT_FALSE(scriptRunning);
  EXPECT_FALSE(autoLogonArmed);
  const auto notices = callsOf(ovl::sessionNotice);
  ASSERT_EQ(notices.size(), 1u);
  // The board name is padded to 23 columns: five letters and 18 spaces.
  EXPECT_EQ(notices[0].text, "[Board" + std::string(18, ' ') + "] Carrier dropped");
}

// What rows 11 and 12 showed while the program waited last.
std::string boxWhileWaiting;

// A direct line stays down once it went down: the user is told the key
// that connects it again. A modem line says nothing of the kind.
TEST_F(LoopTest, ADirectLineThatWentDownNamesTheKeyThatConnectsItAgain) {
  platform::WaitSource watcher;
  // The source has no descriptors to poll. It is there for its dispatch, which runs during a wait
  // and can read the box while it is still on the screen.
  watcher.collect = [](void*, pollfd*, int, std::uint64_t*) { return 0; };
  watcher.dispatch = [](void*, const pollfd*, int) {
    const std::string rows = rowText(11) + rowText(12);
    if (rows.find("The line is down") != std::string::npos) boxWhileWaiting = rows;
  };
  const int id = platform::addWaitSource(watcher);
  boxWhileWaiting.clear();
  openRecordingLine(true);
  mainLoopPass();
  setCarrier(false);
  mainLoopPass();
  EXPECT_FALSE(lastCarrier);
  EXPECT_EQ(boxWhileWaiting, "") << "not a direct line";
  closePort();

  // The program ends when it has read a line.
  platform::setLineConnection(1, "exec:read line");
  openPort(1);
  ASSERT_TRUE(carrierDetect());
  mainLoopPass();
  EXPECT_TRUE(lastCarrier);
  // This CR ends the line the program is reading. The program then exits, and that takes the
  // carrier down.
  sendString("\r");
  // The child process does not follow the virtual clock, so the limit is measured in real time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (lastCarrier && std::chrono::steady_clock::now() < deadline) {
    mainLoopPass();
    poll(nullptr, 0, 5);  // the program runs in real time
  }
  EXPECT_FALSE(lastCarrier);
  EXPECT_NE(boxWhileWaiting.find("Alt-D connects it again"), std::string::npos) << boxWhileWaiting;
  // The source is registered with the platform and not with the fixture, so it would go on being
  // called in later tests.
  platform::removeWaitSource(id);
}

TEST_F(LoopTest, ALineThatCannotConnectIsToldInTheIdleBranch) {
  watchLineNotices();
  platform::setLineConnection(2, "device:/nonexistent/ttyS9");
  // 0x2F8 + 5 is COM2's line status register. Reading it is enough to make the platform open the
  // device; the failure is kept until the next idle pass.
  platform::inPort(0x2F8 + 5);  // the first access to COM2 tries the device
  EXPECT_TRUE(callsOf(ovl::sessionNotice).empty());  // nothing is drawn inside the wait
  mainLoopPass();
  const auto notices = callsOf(ovl::sessionNotice);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text.rfind("COM2: cannot open /nonexistent/ttyS9", 0), 0u) << notices[0].text;
  mainLoopPass();
  EXPECT_EQ(callsOf(ovl::sessionNotice).size(), 1u);  // told once
  platform::setLineNoticeHandler(nullptr);
  // The connection of COM2 and the notice handler are global, so both are put back for the tests
  // that follow.
  platform::setLineConnection(2, "modem");
  resetLineNotices();
}

TEST_F(LoopTest, AClosedPortIsAnIdleLineWithoutCarrier) {
  platform::keyboardPushText("z");
  runPasses();
  // The key is used up although it could not be sent; if it stayed queued, it would go out when a
  // port is opened later.
  EXPECT_EQ(platform::keyboardPending(), 0);
  EXPECT_FALSE(lastCarrier);
  const auto notices = callsOf(ovl::sessionNotice);
  ASSERT_EQ(notices.size(), 1u) << "the key did not go out, and the user is told";
  EXPECT_EQ(notices[0].text, "The serial port is not open, 1 byte not sent");
}

// --- A host that sends faster than the terminal takes it ---------------------------

namespace {
// The host sends numbered lines, up to 64 bytes each time the line asks it
// for more, and each such chunk takes a millisecond of the platform clock:
// the ring never runs empty, as under a host faster than the terminal.
// What it receives is kept with the platform time of its arrival.
struct StreamingHost {
  // Not owned. openStreamingLine sets it after attaching the backend, and streamService needs it
  // to deliver anything.
  platform::Line* line = nullptr;
  std::size_t toSend = 0;
  std::size_t sent = 0;
  // Text already made but not yet delivered. Chunks and lines differ in length, so the rest of a
  // line waits here for the next chunk.
  std::string pending;
  int nextLine = 0;
  std::vector<std::pair<char, std::uint64_t>> received;
};
// Global because the backend functions below ignore their context pointer and work on this one
// host.
StreamingHost streamer;

// One chunk a millisecond makes 64,000 bytes a second, far above the 3,840 that 38400 baud carries
// with ten bits to a byte.
constexpr std::size_t kStreamChunk = 64;

std::string streamLine(int n) {
  // Starting at 100000 keeps the number at six digits for n up to 899,999. The text is then 26
  // characters, and 12 dots fill it to 38.
  std::string text = "stream line " + std::to_string(100000 + n) + " of many";
  return text + std::string(38 - text.size(), '.') + "\r\n";  // 40 bytes
}

bool streamTransmit(void*, std::uint8_t byte) {
  streamer.received.emplace_back(static_cast<char>(byte), platform::monotonicMs());
  return true;
}
void streamModemControl(void*, bool, bool) {}
void streamBreak(void*, bool) {}
void streamConfigure(void*, std::uint16_t, std::uint8_t) {}
void streamService(void*) {
  // Limited by the free room in the ring, so a slow reader makes the host wait and no byte is
  // lost. With no room or nothing left to send, the function returns before the clock moves.
  const std::size_t n = std::min({kStreamChunk, platform::lineReceiveRoom(*streamer.line), streamer.toSend - streamer.sent});
  if (n == 0) return;
  while (streamer.pending.size() < n) streamer.pending += streamLine(streamer.nextLine++);
  // The first chunk of 64 needs two lines, 80 bytes, and leaves 16 pending; the next adds two more
  // lines to those and leaves 32.
  platform::lineReceive(*streamer.line, reinterpret_cast<const std::uint8_t*>(streamer.pending.data()), n);
  streamer.pending.erase(0, n);
  streamer.sent += n;
  platform::advanceVirtualClock(1);
}
void streamDestroy(void*) {}
const platform::LineBackendOps streamOps = {streamTransmit, streamModemControl, streamBreak, streamConfigure,
                                            streamService,  nullptr,            streamDestroy, false};

class StreamTest : public LoopTest {
 protected:
  // COM1 connected to the streaming host, which sends this many bytes. A
  // test's "endless" stream lasts seconds past its end, so that a loop that
  // never reads a key under it fails instead of hanging.
  void openStreamingLine(std::size_t bytes) {
    // Counters and received keys from an earlier test would otherwise carry over.
    streamer = StreamingHost{};
    streamer.toSend = bytes;
    platform::attachLineBackend(1, {&streamOps, nullptr});
    streamer.line = platform::lineForCom(1);
    // The backend ignores modem control and never raises these inputs itself, so they are set
    // here, before the port is opened.
    platform::lineSetModemInputs(*streamer.line, platform::uart_bits::msrCts | platform::uart_bits::msrDsr |
                                                     platform::uart_bits::msrDcd);
    openPort(1);
    setLineParams(38400, 'N', 8, 1);
  }
  static constexpr std::size_t kSeconds = kStreamChunk * 1000;  // bytes a second
  static constexpr std::uint8_t kAltX = 0x2D;
};

TEST_F(StreamTest, KeysTypedDuringAStreamThatNeverPausesAreActedOnWithin20Ms) {
  // The stream lasts about ten seconds and Alt-X comes after two, so the loop has to act on the
  // key while data is still arriving.
  openStreamingLine(10 * kSeconds);
  KeyMacroTable[kAltX] = "#5";
  const std::uint64_t start = platform::monotonicMs();
  const struct {
    std::uint64_t at;
    char key;
  } typed[] = {{start + 37, 'q'}, {start + 101, 'w'}, {start + 260, 'e'}, {start + 263, 'r'}, {start + 1500, 't'}};
  for (const auto& t : typed) platform::keyboardPushAt(t.at, static_cast<std::uint8_t>(t.key));
  const std::uint64_t leaveAt = start + 2000;
  // A character of 0 marks an extended key, so Alt-X goes to its macro, "#5", and is not sent down
  // the line.
  platform::keyboardPushAt(leaveAt, platform::biosKey(kAltX, 0));

  runMainLoop();
  EXPECT_EQ(exitCode, 5);
  const std::uint64_t end = platform::monotonicMs();
  EXPECT_GE(end, leaveAt);
  EXPECT_LE(end, leaveAt + 20) << "Alt-X ended the loop in time";
  ASSERT_EQ(streamer.received.size(), std::size(typed));
  for (std::size_t i = 0; i < std::size(typed); ++i) {
    EXPECT_EQ(streamer.received[i].first, typed[i].key);
    EXPECT_GE(streamer.received[i].second, typed[i].at) << typed[i].key;
    EXPECT_LE(streamer.received[i].second, typed[i].at + 20) << typed[i].key << " was typed at " << typed[i].at - start;
  }
  // Two seconds at 64,000 bytes each: serving the keys did not hold up the stream.
  EXPECT_GE(streamer.sent, 2 * kSeconds) << "the stream went on meanwhile";
  EXPECT_EQ(columns(1, 1, 12), "stream line ") << "and reached the screen";
}

TEST_F(StreamTest, TheOnceASecondWorkGoesOnUnderTheStream) {
  platform::useVirtualClock(1994, 7, 3, 10, 0, 0);
  // Puts the last refresh at the start of the stream. Refreshes 19 ticks apart then come at about
  // 1.04, 2.09 and 3.13 s; Alt-X at 3 s comes before the third, so the clock shows second 2.
  lastClockTick = static_cast<std::uint16_t>(platform::biosTicks());
  openStreamingLine(10 * kSeconds);
  KeyMacroTable[kAltX] = "#5";
  platform::keyboardPushAt(platform::monotonicMs() + 3000, platform::biosKey(kAltX, 0));
  runMainLoop();
  // Refreshes come after more than 18 ticks: at about 1.05 s and 2.1 s.
  EXPECT_EQ(columns(25, 68, 78), "10:00:02 AM");
}

TEST_F(StreamTest, AKeyWaitsWhileAShortBurstIsShown) {
  openStreamingLine(8 * 40);  // eight lines, 5 ms of the line
  KeyMacroTable[kAltX] = "#5";
  platform::keyboardPushExtended(kAltX);  // typed before the first byte came
  runMainLoop();
  EXPECT_EQ(exitCode, 5);
  // The CR and LF that end each line leave no mark, so columns 39 and 40 are blank.
  for (int row = 1; row <= 8; ++row) EXPECT_EQ(rowText(row).substr(0, 40), streamLine(row - 1).substr(0, 38) + "  ");
  EXPECT_EQ(platform::consoleWhereY(), 9) << "the whole burst, its last line end included";
}
}  // namespace

// --- A line that stops taking data ----------------------------------------------------

namespace {
constexpr std::uint16_t kEscKey = 0x011B;

// A paste of numbered lines, each byte telling its place.
std::string pasteOf(int lines) {
  // Each line is "line ", five digits and a CR, 11 bytes, so 300 lines make 3300.
  std::string text;
  for (int i = 0; i < lines; ++i) text += "line " + std::to_string(10000 + i) + "\r";
  return text;
}

// "... N bytes not sent": N.
std::size_t unsentIn(const std::string& notice) {
  const auto comma = notice.rfind(", ");
  // Skips the comma and the space; stoul then reads digits up to the next space. A notice without
  // a comma counts as 0.
  return comma == std::string::npos ? 0 : std::stoul(notice.substr(comma + 2));
}
}  // namespace

TEST_F(LoopTest, APasteToAHostThatStopsReadingStopsWithANotice) {
  openRecordingLine();
  transmitWaiter = waitForTheLine;
  hostStopsReading();
  const std::string paste = pasteOf(300);  // 3300 bytes: more than THR and the ring hold
  platform::keyboardPushText(paste);
  const std::uint64_t start = platform::monotonicMs();
  // Esc during the wait; the rest of the paste still arriving from the host
  // terminal right after; and a key typed once the notice is gone.
  platform::keyboardPushAt(start + 5000, kEscKey);
  // These stand for the end of the paste, 30 ms apart. They have to be thrown away with the rest
  // and counted in the notice, while the 'k' almost four seconds later is new typing and has to be
  // sent.
  for (int i = 1; i <= 3; ++i) platform::keyboardPushAt(start + 5000 + 30 * i, 'x');
  platform::keyboardPushAt(start + 9000, 'k');
  runPasses(5000);
  EXPECT_EQ(platform::keyboardPending(), 0) << "the rest of the paste is not sent later";
  const auto notices = callsOf(ovl::sessionNotice);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text.rfind("The line is not taking data, ", 0), 0u) << notices[0].text;
  EXPECT_LT(platform::monotonicMs() - start, 9000u) << "Esc ended the wait at once";

  // The wait ended after 5000 ms, so this delay carries the clock past 9000 and the 'k' is in the
  // keyboard queue.
  platform::delayMs(5000);  // the host reads again, and the user types
  hostStopsReading(0);
  runPasses();
  const std::string sent = takeSent();
  ASSERT_FALSE(sent.empty());
  const std::string pasted = sent.substr(0, sent.size() - 1);
  EXPECT_EQ(pasted, paste.substr(0, pasted.size())) << "the paste's beginning, whole";
  EXPECT_EQ(sent.back(), 'k') << "and nothing of it after the first byte not sent";
  EXPECT_EQ(pasted.size(), 1u + kMaxTxRingSize) << "THR and the ring";
  // The count covers what remained of the 3300 bytes plus the three late 'x' keys.
  EXPECT_EQ(unsentIn(notices[0].text), paste.size() - pasted.size() + 3) << notices[0].text << ": the tail too";
}

TEST_F(LoopTest, APasteToAHostThatResumesInTimeGoesOutWhole) {
  openRecordingLine();
  transmitWaiter = waitForTheLine;
  const std::uint64_t start = platform::monotonicMs();
  // The host stays silent for 25 seconds, which the wait has to outlast without giving up.
  hostStopsReading(start + 25'000);
  const std::string paste = pasteOf(300);
  platform::keyboardPushText(paste);
  for (int i = 0; i < 20 && platform::keyboardPending() > 0; ++i) runPasses(5000);
  EXPECT_EQ(platform::keyboardPending(), 0);
  EXPECT_GE(platform::monotonicMs() - start, 25'000u) << "it waited for the host";
  EXPECT_TRUE(callsOf(ovl::sessionNotice).empty());
  EXPECT_EQ(takeSent(), paste);
}

// --- Once a second ---------------------------------------------------------------

TEST(ClockText, TwelveHourClock) {
  const struct {
    int h, m, s;
    const char* text;
  } cases[] = {{0, 0, 0, "12:00:00 AM"}, {12, 0, 0, "12:00:00 PM"}, {1, 2, 3, "01:02:03 AM"},
               {11, 59, 59, "11:59:59 AM"}, {13, 5, 9, "01:05:09 PM"}, {23, 59, 59, "11:59:59 PM"}};
  for (const auto& c : cases) {
    // Eleven characters and the closing NUL.
    char out[12];
    clockText(static_cast<std::uint8_t>(c.h), static_cast<std::uint8_t>(c.m), static_cast<std::uint8_t>(c.s), out);
    EXPECT_STREQ(out, c.text);
  }
}

TEST_F(LoopTest, TheClockRunsOnRow25AtMidnightAndNoon) {
  platform::useVirtualClock(1994, 7, 3, 23, 59, 58);
  writeAt("           ", 25, 68, 0x1F);
  runPasses(1);
  // From 23:59:58 this leads to half a second past midnight, where hour 0 has to read as 12 AM.
  platform::advanceVirtualClock(2500);
  runPasses(1);
  EXPECT_EQ(columns(25, 68, 78), "12:00:00 AM");
  EXPECT_EQ(attrAt(25, 68), 0x1F) << "the attributes already there stay";
  platform::useVirtualClock(1994, 7, 3, 12, 0, 0);
  // 19 ticks back is the smallest distance that makes a refresh due. Noon is near tick 786,500,
  // more than 16 bits hold, so both sides are cut to 16 bits and their difference is taken modulo
  // 65536.
  lastClockTick = static_cast<std::uint16_t>(platform::biosTicks() - 19);
  runPasses(1);
  EXPECT_EQ(columns(25, 68, 78), "12:00:00 PM");
}

TEST_F(LoopTest, TheClockRefreshesOnlyAfterMoreThan18Ticks) {
  platform::useVirtualClock(1994, 7, 3, 10, 0, 0);
  lastClockTick = static_cast<std::uint16_t>(platform::biosTicks());
  platform::advanceVirtualClock(900);  // 16 ticks
  runPasses(1);
  EXPECT_EQ(columns(25, 68, 78), std::string(11, ' '));
  platform::advanceVirtualClock(200);  // 20 ticks
  runPasses(1);
  EXPECT_EQ(columns(25, 68, 78), "10:00:01 AM");
}

TEST_F(LoopTest, OnlineTimerRestartsWhenTheDayChanges) {
  online = true;
  platform::useVirtualClock(1994, 7, 3, 23, 59, 0);
  onlineStartSeconds = 23 * 3600 + 58 * 60;  // 23:58:00
  onceASecond();
  EXPECT_EQ(columns(25, 59, 66), "00:01:00");
  EXPECT_EQ(attrAt(25, 59), makeAttr(setupRecord.statusTextFore, setupRecord.statusBack));
  platform::useVirtualClock(1994, 7, 4, 0, 0, 5);
  // Five seconds after midnight is less than the stored start of 23:58:00. Instead of going
  // negative, the timer takes the current second as its new start and shows zero.
  onceASecond();
  EXPECT_EQ(columns(25, 59, 66), "00:00:00");
  EXPECT_EQ(onlineStartSeconds, 5u);
  // 3 h 4 min 7 s, counted from the new start at second 5.
  platform::advanceVirtualClock(3 * 3600 * 1000 + 4 * 60 * 1000 + 7000);
  onceASecond();
  EXPECT_EQ(columns(25, 59, 66), "03:04:07");
}

TEST_F(LoopTest, KeepAliveIntervalZeroSendsEverySecondAnd255Never) {
  openRecordingLine();
  antiOffActive = true;
  setupRecord.keepAliveByte = 0x20;
  setupRecord.keepAliveInterval = 0;
  for (int i = 0; i < 3; ++i) onceASecond();
  EXPECT_EQ(takeSent(), "   ");
  setupRecord.keepAliveInterval = 255;
  // 600 calls run well past 255, so a count held in one byte would have wrapped on the way; still
  // nothing may be sent.
  for (int i = 0; i < 600; ++i) onceASecond();
  EXPECT_EQ(takeSent(), "");
  setupRecord.keepAliveInterval = 2;
  // The count left by the 600 calls would shift the first send. From 0 it goes 1, 2, 3, and 3
  // exceeds the interval of 2, so six calls send twice.
  antiOffCounter = 0;
  for (int i = 0; i < 6; ++i) onceASecond();
  EXPECT_EQ(takeSent(), "  ") << "sent when the count exceeds the interval";
}

TEST_F(LoopTest, KeepAliveComesEveryPeriodThatTheSwitchAnnounces) {
  openRecordingLine();
  antiOffActive = true;
  setupRecord.keepAliveByte = '*';
  constexpr std::uint64_t kStepMs = 10;
  for (const std::uint8_t interval : {0, 2, 60}) {
    setupRecord.keepAliveInterval = interval;
    antiOffCounter = 0;
    takeSent();
    // The refreshes that left the count at 0 are the ones that sent.
    std::vector<std::uint64_t> sends;
    const std::uint64_t start = platform::monotonicMs();
    // The longest case needs three periods of about 63.7 s, 191 s in all, which fits under this
    // limit.
    while (sends.size() < 3 && platform::monotonicMs() - start < 200'000) {
      const std::uint16_t refreshed = lastClockTick;
      platform::advanceVirtualClock(kStepMs);
      mainLoopPass();
      // A changed lastClockTick shows that this pass refreshed. Testing the count alone would also
      // catch the passes between refreshes, while it stays at 0.
      if (lastClockTick != refreshed && antiOffCounter == 0) sends.push_back(platform::monotonicMs());
    }
    ASSERT_EQ(sends.size(), 3u) << "interval " << int(interval);
    EXPECT_EQ(takeSent(), std::string(3, '*')) << "interval " << int(interval);
    const std::uint64_t period = keepAlivePeriodMs(interval);
    for (int i = 1; i < 3; ++i) {
      const std::uint64_t gap = sends[i] - sends[i - 1];
      // A send can be off by one BIOS tick, about 55 ms, and by one step of this loop.
      EXPECT_LE(gap, period + 55 + kStepMs) << "interval " << int(interval);
      // The tolerance is added on the left because subtracting it from an unsigned period could
      // wrap below zero.
      EXPECT_GE(gap + 55 + kStepMs, period) << "interval " << int(interval);
    }
  }
  // 61 * 19 is 1159 ticks of about 54.925 ms each.
  EXPECT_EQ(keepAlivePeriodMs(60), 63659u) << "61 refreshes of 19 ticks";
  EXPECT_EQ(keepAlivePeriodMs(255), 0u) << "never";
}

TEST_F(LoopTest, HiddenStatusLineMeansNoClockTimerOrKeepAlive) {
  openRecordingLine();
  statusLineShown = false;
  online = antiOffActive = true;
  setupRecord.keepAliveInterval = 0;
  for (int i = 0; i < 5; ++i) {
    // 1100 ms is 20 ticks, so each pass would be due for a refresh and, with interval 0, for a
    // keep-alive byte if the status line were shown.
    platform::advanceVirtualClock(1100);
    mainLoopPass();
  }
  EXPECT_EQ(takeSent(), "");
  EXPECT_EQ(columns(25, 59, 78), std::string(20, ' '));
}

TEST_F(LoopTest, AnIdleLoopSleepsInsteadOfSpinning) {
  // On the virtual clock a wait moves time on; a spinning loop would not.
  KeyMacroTable[0x3B] = "#7";
  const std::uint64_t start = platform::monotonicMs();
  // The key lies five virtual seconds ahead. The loop can reach it if its idle wait moves the
  // clock on, so a loop that polled without waiting would not return.
  platform::keyboardPushAt(start + 5000, platform::biosKey(0x3B, 0));
  runMainLoop();
  EXPECT_EQ(exitCode, 7);
  EXPECT_GE(platform::monotonicMs(), start + 5000);
}

}  // namespace
