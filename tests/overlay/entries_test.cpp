/*
 * Calls the overlay's entries by number, as callOverlayText does it, and checks the result, the
 * global session state, the files written and the text page. Boxes and lists block until a key
 * comes, so what they show is caught from inside the wait: a wait source is added, its dispatch
 * callback copies rows of the screen, and the source is removed after the call. Those callbacks
 * are plain functions without captures, so the rows land in variables at namespace scope that must
 * be cleared before the next use. The hang-up tests put a scripted modem behind COM1 in the same
 * manner and measure it on the virtual clock.
 */
#include "overlay/entries.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_line.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "ground/session_block.h"
#include "overlay/config/config.h"
#include "overlay/config/config_values.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/line/line_backend.h"
#include "platform/line/line_port.h"
#include "platform/pc/text_page.h"
#include "platform/pc/uart_8250.h"
#include "platform/terminal/cp437.h"
#include "serial/driver.h"
#include "tests/core/support/spine_fixture.h"
#include "ui/screen_tools.h"

namespace {

class EntriesTest : public SpineTest {
 protected:
  // Notices and configuration problems are globals that outlive a test, so both are emptied here;
  // the tests count them from zero. The overlay table has to be in place before the first call,
  // since call() goes through it.
  void SetUp() override {
    SpineTest::SetUp();
    useOverlayTable(&telvorOverlayTable);
    resetSessionNotices();
    configProblems.clear();
  }
  // Goes through the resident side's loader instead of calling the function directly, so the table
  // and the passing of text and value are tested along with the entry.
  std::int16_t call(int n, std::string_view text = {}, std::int16_t value = 0) {
    return callOverlayText(n, text, value);
  }
};

TEST_F(EntriesTest, TheTableIsCompleteAndOfThisVersion) {
  EXPECT_EQ(telvorOverlayTable.version, kOverlayAbiVersion);
  EXPECT_EQ(telvorOverlayTable.entryCount, static_cast<std::uint32_t>(kOverlayEntryCount));
  // Entry numbers start at 1 and the array at 0: entry n is in entries[n - 1].
  for (int n = 1; n <= kOverlayEntryCount; ++n) EXPECT_NE(telvorOverlayTable.entries[n - 1], nullptr) << n;
}

TEST_F(EntriesTest, OptionSearchFindsTheParameterNumber) {
  // Parameters count from 1, and words that are no options count too: "/l" comes after "/F" and
  // "#3" and is therefore number 3. That leaves 0 free to mean not found.
  commandLineParams = {"/F", "#3", "/l", "start.scr"};
  EXPECT_EQ(call(ovl::optionSearch, "/F"), 1);
  EXPECT_EQ(call(ovl::optionSearch, "/L"), 3) << "either letter case";
  EXPECT_EQ(call(ovl::optionSearch, "/X"), 0);
  EXPECT_EQ(commandLineParam(2), "#3");
  // Only four parameters are given; asking for one past the end yields an empty text, not an
  // error.
  EXPECT_EQ(commandLineParam(5), "");
}

TEST_F(EntriesTest, SessionNoticesAreLoggedWithDateAndTimeAndKept) {
  call(ovl::sessionNotice, "first");
  // 61000 ms are one minute and one second, which takes the stamp from 09:07:03 to 09:08:04 and
  // shows that both fields carry on correctly.
  platform::advanceVirtualClock(61000);
  call(ovl::sessionNotice, "second");
  EXPECT_EQ(readFile("TELVOR.LOG"), "1994-07-03 09:07:03  first\r\n1994-07-03 09:08:04  second\r\n");
  ASSERT_EQ(sessionNotices.size(), 2u);
  // The list in memory holds the bare text; the stamp and the line end are in the log alone.
  EXPECT_EQ(sessionNotices[1], "second");
}

// What row 4 showed while the program waited for a key.
std::string rowWhileWaiting;

// Opens the history and closes it with Esc; row 4 as it showed meanwhile.
std::string rowOfTheHistory() {
  // Without this a history that never waited would seem to show the row left by an earlier call.
  rowWhileWaiting.clear();
  platform::WaitSource watcher;
  // The source has no descriptors to poll and reports 0; it is there for its dispatch, which runs
  // while the program waits.
  watcher.collect = [](void*, pollfd*, int, std::uint64_t*) { return 0; };
  watcher.dispatch = [](void*, const pollfd*, int) { rowWhileWaiting = rowText(4); };
  const int id = platform::addWaitSource(watcher);
  // Esc comes 10 ms later, not at once, so that the history has to wait for it and the watcher
  // gets its turn while the window is still up.
  platform::keyboardPushAt(platform::monotonicMs() + 10, 27);
  callOverlayText(ovl::history, {}, 0);
  platform::removeWaitSource(id);
  return rowWhileWaiting;
}

TEST_F(EntriesTest, HistoryShowsTheNoticesAndRestoresTheScreen) {
  call(ovl::sessionNotice, "Carrier detected");
  call(ovl::sessionNotice, "Carrier dropped");
  const std::string before = rowText(4);
  const std::string shown = rowOfTheHistory();
  EXPECT_NE(shown.find("Carrier detected"), std::string::npos) << shown;
  EXPECT_EQ(rowText(4), before);
}

// The code page 437 bytes that a UTF-8 text stands for; '?' for a character
// the code page has no byte for, or for a broken sequence.
std::string cp437FromUtf8(std::string_view utf8) {
  // Example: E2 94 8C. The lead E2 announces two more bytes and keeps its low four bits, 2; adding
  // 14h gives 94h, adding 0Ch gives 250Ch, the upper left corner, which is byte DAh in code page
  // 437.
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[i++]);
    // A byte from 80h to BFh can't begin a character, hence -1: it is marked broken and becomes
    // one '?'.
    const int more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    char32_t codePoint = more > 0 ? lead & (0x3Fu >> more) : lead;
    bool broken = more < 0;
    for (int k = 0; k < more; ++k, ++i) {
      // On a break the index stays at the byte that didn't fit, so that byte is read next as a
      // lead of its own and is not swallowed.
      if (i >= utf8.size() || (static_cast<std::uint8_t>(utf8[i]) & 0xC0) != 0x80) {
        broken = true;
        break;
      }
      codePoint = (codePoint << 6) | (static_cast<std::uint8_t>(utf8[i]) & 0x3Fu);
    }
    const int byte = broken ? -1 : platform::unicodeToCp437(codePoint);
    bytes += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return bytes;
}

TEST_F(EntriesTest, TheLogIsUtf8AndTheHistoryStaysCodePage437) {
  const std::string banner = "\xDA\xC4\xC4 Telvor \xC4\xC4\xBF";
  call(ovl::sessionNotice, banner);
  EXPECT_EQ(readFile("TELVOR.LOG"), "1994-07-03 09:07:03  \u250C\u2500\u2500 Telvor \u2500\u2500\u2510\r\n");
  EXPECT_NE(rowOfTheHistory().find(banner), std::string::npos) << "the history shows the code page 437 frame";
  EXPECT_EQ(sessionNotices.back(), banner);

  // Every byte, line breaks and 00h among them, comes back from the log:
  // each notice stays one line, and no byte turns into another.
  std::string low, high;
  for (int b = 0; b < 128; ++b) low += static_cast<char>(b);
  for (int b = 128; b < 256; ++b) high += static_cast<char>(b);
  call(ovl::sessionNotice, low);
  call(ovl::sessionNotice, high);
  const std::string log = readFile("TELVOR.LOG");
  std::vector<std::string> lines;
  // The search resumes behind the CR LF just found; a last piece without a line end would not be
  // counted as a line.
  for (std::size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(log.substr(start, end - start));
  ASSERT_EQ(lines.size(), 3u) << "no notice is broken over two lines";
  const std::string stamp = "1994-07-03 09:07:03  ";
  // The stamp is plain ASCII and passes the decoder unchanged, so the whole line can be compared
  // at once.
  EXPECT_EQ(cp437FromUtf8(lines[1]), stamp + low);
  EXPECT_EQ(cp437FromUtf8(lines[2]), stamp + high);
  // Seven bytes: one for 00h and three for each of the two glyphs. The length is given because the
  // literal begins with a zero byte and would otherwise count as empty.
  EXPECT_EQ(lines[1].substr(stamp.size(), 7), std::string("\0\u263A\u263B", 7)) << "00h is kept, 01h is a glyph";
  EXPECT_EQ(sessionNotices.back(), high);
}

TEST_F(EntriesTest, AntiOffTogglesAndRestartsTheCount) {
  // A count other than zero, so that the restart can be seen when the switch goes on. The entry
  // returns the new state: 1 for on, 0 for off.
  antiOffCounter = 9;
  EXPECT_EQ(call(ovl::antiOffSwitch), 1);
  EXPECT_TRUE(antiOffActive);
  EXPECT_EQ(antiOffCounter, 0);
  EXPECT_EQ(call(ovl::antiOffSwitch), 0);
  EXPECT_FALSE(antiOffActive);
}

// The message box's rows 11 and 12 from column 23 to 57, its side borders
// included, as the screen showed them while the box stayed.
std::string boxRows[2];

// Watches for as long as the object lives. The constructor empties the rows and the destructor
// removes the source, so a watch declared inside a loop starts afresh with each pass. It can't be
// copied, because two objects would remove the same source.
class MessageBoxWatch {
 public:
  MessageBoxWatch() {
    boxRows[0].clear();
    boxRows[1].clear();
    platform::WaitSource watcher;
    watcher.collect = [](void*, pollfd*, int, std::uint64_t*) { return 0; };
    watcher.dispatch = [](void*, const pollfd*, int) {
      // Waits that come before the box is drawn are passed over by looking for its title in row
      // 10, and the first match is kept so that later waits can't overwrite it.
      if (!boxRows[0].empty() || rowText(10).find(" Message ") == std::string::npos) return;
      boxRows[0] = rowText(11).substr(22, 35);
      boxRows[1] = rowText(12).substr(22, 35);
    };
    id_ = platform::addWaitSource(watcher);
  }
  ~MessageBoxWatch() { platform::removeWaitSource(id_); }
  MessageBoxWatch(const MessageBoxWatch&) = delete;
  MessageBoxWatch& operator=(const MessageBoxWatch&) = delete;

 private:
  int id_;
};

TEST_F(EntriesTest, AntiOffTellsThePeriodOfTheConfiguredInterval) {
  // The period told is not the interval itself: 0 gives one second, 9 gives 10, 60 gives 64, and
  // 255 means that nothing is sent at all.
  const struct {
    std::uint8_t interval;
    const char* text;
  } cases[] = {{60, "Every 64 seconds (interval 60)"},
               {0, "Every second (interval 0)"},
               {9, "Every 10 seconds (interval 9)"},
               {255, "Never sent (interval 255)"}};
  for (const auto& c : cases) {
    // The entry is a toggle; without this the second pass would switch off and return 0.
    antiOffActive = false;
    setupRecord.keepAliveInterval = c.interval;
    MessageBoxWatch watch;
    EXPECT_EQ(call(ovl::antiOffSwitch), 1);
    EXPECT_NE(boxRows[1].find(c.text), std::string::npos) << boxRows[1];
  }
}

TEST_F(EntriesTest, SaveConfigurationWritesTheFile) {
  resetConfiguration();
  terminalOptions.lineBaud = 4800;
  EXPECT_EQ(call(ovl::saveConfiguration, {}, 0), 1);
  // The line break in front makes sure that the key is matched at the start of a line, not as the
  // tail of a longer key.
  EXPECT_NE(readFile("TELVOR.CFG").find("\nbaud = 4800\n"), std::string::npos);
}

TEST_F(EntriesTest, ConfigurationProblemsAreToldOnceAfterTheScreenIsUp) {
  writeFile("TELVOR.CFG", "baud = 9600\nnonsense = 1\nparity = Q\n");
  EXPECT_EQ(call(ovl::startupStep46), 2);
  EXPECT_EQ(terminalOptions.lineBaud, 9600);
  EXPECT_TRUE(sessionNotices.empty()) << "nothing is told before the screen is up";
  call(ovl::terminalReentry);
  ASSERT_EQ(sessionNotices.size(), 2u);
  EXPECT_EQ(sessionNotices[0], "TELVOR.CFG line 2: unknown key \"nonsense\"");
  EXPECT_EQ(sessionNotices[1], "TELVOR.CFG line 3: invalid value \"Q\" for parity");
  // A second return to the terminal finds the problems already told and adds no notice.
  call(ovl::terminalReentry);
  EXPECT_EQ(sessionNotices.size(), 2u);
}

// Rows 10 to 13 as the message box showed them.
std::vector<std::string> boxWhileWaiting;

TEST_F(EntriesTest, AConfigurationProblemIsFittedInsideTheMessageBox) {
  struct Case {
    const char* what;
    std::string file;
    const char* line1;
    const char* line2;
  };
  // The box has 33 columns between its borders. The shortened texts fill them exactly: in the
  // second case 15 characters up to the opening quote, "vvv..." with 6, the closing quote and 11
  // for " for key.f1" make 33. A change to the wording or the width moves the place of the cut.
  const Case cases[] = {
      {"a short problem as it is", "baud = fast\n", "TELVOR.CFG line 1", "invalid value \"fast\" for baud"},
      {"a long value is shortened, the key it was for stays", "# mine\nkey.f1 = " + std::string(60, 'v') + "\n",
       "TELVOR.CFG line 2", "invalid value \"vvv...\" for key.f1"},
      {"a long value among other problems: their count goes on line 1",
       "key.f1 = " + std::string(60, 'v') + "\ncolour = 3\n", "TELVOR.CFG line 1 (+1 more)",
       "invalid value \"vvv...\" for key.f1"},
      {"a long key", std::string(50, 'k') + " = 1\nbaud = fast\nparity = Q\n", "TELVOR.CFG line 1 (+2 more)",
       "unknown key \"kkkkkkkkkkkkkkkk...\""},
      {"nothing quoted: cut at the end", "\n\n\n\n\n\n\n\n\n\n\n\nkey.code-4 = x\n", "TELVOR.CFG line 13",
       "key.code-4 cannot be bound: co..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetSessionNotices();
    writeFile("TELVOR.CFG", c.file);
    call(ovl::startupStep46);
    // Every second byte of the page is a character, the others are attributes. With dots all over
    // the screen, a box that draws beyond its frame leaves a trace in the columns checked below.
    for (std::size_t i = 0; i < platform::kPageBytes; i += 2) platform::textPage[i] = '.';
    boxWhileWaiting.clear();
    platform::WaitSource watcher;
    watcher.collect = [](void*, pollfd*, int, std::uint64_t*) { return 0; };
    watcher.dispatch = [](void*, const pollfd*, int) {
      if (boxWhileWaiting.empty())
        for (int row = 10; row <= 13; ++row) boxWhileWaiting.push_back(rowText(row));
    };
    const int id = platform::addWaitSource(watcher);
    call(ovl::terminalReentry);
    platform::removeWaitSource(id);
    ASSERT_EQ(boxWhileWaiting.size(), 4u);
    // Corner, 12 lines, the 9 characters of the title, 12 lines and corner make the 35 columns of
    // the frame.
    EXPECT_EQ(boxWhileWaiting[0].substr(22, 35), '\xDA' + std::string(12, '\xC4') + " Message " + std::string(12, '\xC4') + "\xBF");
    EXPECT_EQ(boxWhileWaiting[3].substr(22, 35), '\xC0' + std::string(33, '\xC4') + "\xD9");
    const char* lines[] = {c.line1, c.line2};
    for (int n = 0; n < 2; ++n) {
      const std::string& row = boxWhileWaiting[1 + n];
      EXPECT_EQ(row.substr(0, 22), std::string(22, '.')) << "nothing left of the frame";
      EXPECT_EQ(row.substr(22, 1), "\xB3");
      EXPECT_EQ(row.substr(56, 1), "\xB3");
      EXPECT_EQ(row.substr(57), std::string(23, '.')) << "nothing right of the frame";
      const std::string inside = row.substr(23, 33);
      // The padding inside the box is stripped before comparing, so the test doesn't fix where the
      // text is placed.
      const std::size_t from = inside.find_first_not_of(' '), to = inside.find_last_not_of(' ');
      EXPECT_EQ(inside.substr(from, to - from + 1), lines[n]);
    }
    ASSERT_FALSE(sessionNotices.empty());
    EXPECT_EQ(sessionNotices[0], configProblems[0]) << "the notices keep the whole text";
  }
}

TEST_F(EntriesTest, RestoreReadsOnlyAWholeSessionBlock) {
  SessionBlock saved{};
  saved.grabSlot = 3;
  saved.grabRing[3] = "grabbed text";
  saved.scrollWritePos = 77;
  saved.onlineStartSeconds = 3600;
  // The file is the raw image of the structure, so its size and layout are the file format.
  writeFile("TELVOR.LST", std::string(reinterpret_cast<const char*>(&saved), sizeof saved));
  EXPECT_EQ(call(ovl::startupStep51), 1);
  EXPECT_EQ(grabSlot, 3);
  EXPECT_EQ(grabRing[3].view(), "grabbed text");
  EXPECT_EQ(static_cast<int>(sessionBlock.scrollWritePos), 77);
  EXPECT_EQ(onlineStartSeconds, 3600u);

  // Empty, one byte short and one byte long: the size has to match exactly. The 05h filling would
  // show as a nonzero position if a part had been read all the same.
  for (std::size_t size : {std::size_t{0}, sizeof saved - 1, sizeof saved + 1}) {
    sessionBlock = SessionBlock{};
    writeFile("TELVOR.LST", std::string(size, '\x05'));
    EXPECT_EQ(call(ovl::startupStep51), 0) << size;
    EXPECT_EQ(static_cast<int>(sessionBlock.scrollWritePos), 0) << size;
  }
}

TEST_F(EntriesTest, NotBuiltEntriesSayItAndChangeNothing) {
  for (int n : {ovl::unassigned12}) {
    EXPECT_EQ(call(n), 0) << n;
    EXPECT_FALSE(connectPending);
    EXPECT_FALSE(exitRequested);
  }
}

// Every row of the screen while the program waited.
std::string screenWhileWaiting;

TEST_F(EntriesTest, ANotBuiltEntryNamesItsRoleInTheBox) {
  struct Case {
    int entry;
    const char* shown;
  };
  for (const Case& c : {Case{ovl::unassigned12, "Entry 12:"}}) {
    screenWhileWaiting.clear();
    platform::WaitSource watcher;
    watcher.collect = [](void*, pollfd*, int, std::uint64_t*) { return 0; };
    watcher.dispatch = [](void*, const pollfd*, int) {
      if (!screenWhileWaiting.empty()) return;
      // The rows are joined with nothing between them, each 80 characters wide; a text is found if
      // the box shows it unbroken.
      for (int row = 1; row <= 25; ++row) screenWhileWaiting += rowText(row);
    };
    const int id = platform::addWaitSource(watcher);
    call(c.entry);
    platform::removeWaitSource(id);
    EXPECT_NE(screenWhileWaiting.find(c.shown), std::string::npos) << c.entry;
    EXPECT_NE(screenWhileWaiting.find("not available yet in this version"), std::string::npos) << c.entry;
  }
}

TEST_F(EntriesTest, ShutDownLeavesABlankDosScreen) {
  rowText(1);
  call(ovl::shutdownStep30);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(row), std::string(80, ' ')) << row;
}

}  // namespace

namespace {

class ServiceEntriesTest : public EntriesTest {};

TEST_F(ServiceEntriesTest, RunCommandHandsTheTextToTheShell) {
  ::unsetenv("COMSPEC");
  ::setenv("SHELL", "/bin/sh", 1);
  // The redirection and the semicolon need a real shell, and the 4 shows that the exit code comes
  // back as the entry's result.
  EXPECT_EQ(call(ovl::runCommand, "echo ran > ran.txt; exit 4"), 4);
  EXPECT_EQ(readFile("ran.txt"), "ran\n");
  EXPECT_EQ(call(ovl::runCommand, ""), 0) << "an empty command runs nothing";
}

TEST_F(ServiceEntriesTest, HangUpDropsDtrAndTellsAModemThatStaysOnLine) {
  openRecordingLine(true);  // the recording host keeps its carrier whatever DTR does
  call(ovl::hangUp);
  EXPECT_EQ(takeSent(), "+++ATH\r");
}

// A modem whose carrier goes some time after DTR drops (never: &D0).
constexpr std::uint64_t kNever = UINT64_MAX;
// State of the scripted modem. Once gone, the carrier doesn't return until the whole structure is
// set anew, even if DTR rises again.
struct DtrModem {
  std::uint64_t carrierLasts = 0;  // ms after DTR drops
  bool carrier = true;
  std::uint64_t droppedAt = 0, raisedAt = 0;
  bool dtr = false;
  std::string sent;
  platform::Line* line = nullptr;
};
// Shared by all the callbacks below, which ignore their context pointer; it is attached as null.
DtrModem dtrModem;

void tellDtrModemInputs() {
  platform::lineSetModemInputs(*dtrModem.line, static_cast<std::uint8_t>(
      platform::uart_bits::msrCts | platform::uart_bits::msrDsr | (dtrModem.carrier ? platform::uart_bits::msrDcd : 0)));
}
void dtrModemService(void*) {
  // The test is "at least", so a modem with carrierLasts 0 loses its carrier in the very call that
  // drops DTR.
  if (!dtrModem.dtr && dtrModem.carrier && dtrModem.carrierLasts != kNever &&
      platform::monotonicMs() - dtrModem.droppedAt >= dtrModem.carrierLasts)
    dtrModem.carrier = false;
  tellDtrModemInputs();
}
void dtrModemControl(void*, bool dtr, bool) {
  // Times are taken on the edges alone, which is why the old state is compared before it is
  // overwritten. Setting DTR low twice doesn't move droppedAt, and raisedAt - droppedAt stays the
  // length of the pause.
  if (dtrModem.dtr && !dtr) dtrModem.droppedAt = platform::monotonicMs();
  if (!dtrModem.dtr && dtr) dtrModem.raisedAt = platform::monotonicMs();
  dtrModem.dtr = dtr;
  // The inputs are updated at once, so the caller can see the carrier gone without waiting for the
  // next service call.
  dtrModemService(nullptr);
}
bool dtrModemTransmit(void*, std::uint8_t byte) {
  dtrModem.sent.push_back(static_cast<char>(byte));
  return true;
}
int dtrModemCollect(void*, pollfd*, int, std::uint64_t*) { return 0; }
void dtrModemDestroy(void*) {}
const platform::LineBackendOps kDtrModemOps = {dtrModemTransmit, dtrModemControl, nullptr, nullptr,
                                               dtrModemService,  dtrModemCollect, dtrModemDestroy, false};

// The hang-up waits for the carrier, and only as long as it stays: a modem
// that lets the call go at once is hung up without a moment's standstill.
TEST_F(ServiceEntriesTest, HangUpWaitsOnlyWhileTheCarrierStays) {
  struct Case {
    const char* modem;
    bool carrier;                 // before the hang-up
    std::uint64_t carrierLasts;   // after DTR dropped
    std::uint64_t dtrDownMs;      // how long DTR was down
    std::uint64_t tookMs;         // how long the hang-up took
    const char* sent;
  };
  // The modem that ignores DTR is the long case: 600 ms with DTR down, then 2600 ms more for the
  // "+++ATH" way, 3200 in all. Without a carrier DTR still goes down for 100 ms, and nothing is
  // sent.
  const Case cases[] = {
      {"drops the call at once", true, 0, 0, 0, ""},
      {"drops it after 250 ms", true, 250, 250, 250, ""},
      {"ignores DTR", true, kNever, 600, 600 + 1500 + 1100, "+++ATH\r"},
      {"has no call to drop", false, 0, 100, 100, ""},
  };
  for (const Case& c : cases) {
    dtrModem = DtrModem{};
    dtrModem.carrierLasts = c.carrierLasts;
    dtrModem.carrier = c.carrier;
    // The line must be known before the backend is attached and the port opened, because the
    // callbacks follow this pointer.
    dtrModem.line = platform::lineForCom(1);
    platform::attachLineBackend(1, {&kDtrModemOps, nullptr});
    openPort(1);
    ASSERT_EQ(carrierDetect(), c.carrier) << c.modem;
    const std::uint64_t start = platform::monotonicMs();
    // The result tells whether the carrier is gone: 0 just for the modem that keeps it, 1
    // otherwise, also when there was no call.
    EXPECT_EQ(call(ovl::hangUp), c.carrierLasts == kNever ? 0 : 1) << c.modem;
    // The virtual clock moves in the 10 ms steps the hang-up waits in.
    EXPECT_NEAR(static_cast<double>(platform::monotonicMs() - start), static_cast<double>(c.tookMs), 10) << c.modem;
    EXPECT_NEAR(static_cast<double>(dtrModem.raisedAt - dtrModem.droppedAt), static_cast<double>(c.dtrDownMs), 10)
        << c.modem;
    EXPECT_TRUE(dtrModem.dtr) << c.modem << ": DTR is up again for the next call";
    // Lets bytes still on their way reach the modem before its record is compared and the port
    // closed.
    for (int i = 0; i < 64; ++i) platform::pumpEvents();
    EXPECT_EQ(dtrModem.sent, c.sent) << c.modem;
    closePort();
  }
}

// A direct line that is down (hung up, or ended by the far end) comes up
// again through the dialing key; the program on an exec: line starts anew.
TEST_F(ServiceEntriesTest, TheDialingMenuConnectsADirectLineThatIsDownAgain) {
  resetConfiguration();
  comPortNumber = 1;
  // The program writes nothing and outlasts the test, so the carrier ends through the hang-up and
  // the screen stays undisturbed.
  comConnection[0] = "exec:exec sleep 30";
  call(ovl::startupStep20);
  ASSERT_TRUE(portOpen);
  EXPECT_TRUE(carrierDetect());
  EXPECT_EQ(call(ovl::hangUp), 1);
  EXPECT_FALSE(carrierDetect()) << "hung up, and down";
  const std::string screenBefore = rowText(11);
  // No key is queued for this call: with the line down it must connect and return without opening
  // the directory. The same entry, called below with a carrier, opens it and needs the Esc.
  call(ovl::dialingMenu);
  EXPECT_TRUE(carrierDetect()) << "connected again";
  EXPECT_EQ(rowText(11), screenBefore);
  EXPECT_TRUE(sessionNotices.empty());

  screenWhileWaiting.clear();
  platform::WaitSource watcher;
  watcher.collect = [](void*, pollfd*, int, std::uint64_t*) { return 0; };
  watcher.dispatch = [](void*, const pollfd*, int) {
    if (screenWhileWaiting.empty()) screenWhileWaiting = rowText(3);
  };
  const int id = platform::addWaitSource(watcher);
  platform::keyboardPushAt(platform::monotonicMs() + 10, 27);
  call(ovl::dialingMenu);
  platform::removeWaitSource(id);
  EXPECT_TRUE(carrierDetect());
  EXPECT_NE(screenWhileWaiting.find("No entries yet"), std::string::npos) << "with a carrier: the directory";
  EXPECT_EQ(rowText(11), screenBefore) << "and the screen back after Esc";
}

TEST_F(ServiceEntriesTest, LineParametersArePickedFromLists) {
  resetConfiguration();
  terminalOptions.lineBaud = 38400;
  // Speed list: one down from 38400 is 57600; framing list: two down is 7O1.
  platform::keyboardPushExtended(platform::scan::down);
  // All keys are queued beforehand since one call runs both lists; this Enter closes the speed
  // list and the next one the framing list.
  platform::keyboardPushText("\r");
  platform::keyboardPushExtended(platform::scan::down);
  platform::keyboardPushExtended(platform::scan::down);
  platform::keyboardPushText("\r");
  EXPECT_EQ(call(ovl::lineParameters), 1);
  EXPECT_EQ(static_cast<int>(terminalOptions.lineBaud), 57600);
  EXPECT_EQ(terminalOptions.lineParity, 'O');
  EXPECT_EQ(terminalOptions.lineDataBits, 7);
  EXPECT_EQ(terminalOptions.lineStopBits, 1);

  // Esc in the first list ends the entry with 0, without going on to the framing.
  platform::keyboardPushText("\x1b");
  EXPECT_EQ(call(ovl::lineParameters), 0);
  EXPECT_EQ(static_cast<int>(terminalOptions.lineBaud), 57600) << "Esc changes nothing";
}

}  // namespace
