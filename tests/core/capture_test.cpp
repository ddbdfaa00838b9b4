// The capture file: its header, appending and overwriting, the filter for
// escape sequences (through the main loop's receive branch, which applies
// it), the 1024-byte buffer, the menu, and a disk that fills up.
#include "capture/capture.h"

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/key_dispatch.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "emul/state.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "platform/dos/clock.h"
#include "platform/dos/console.h"
#include "platform/dos/exit_chain.h"
#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "tests/core/support/screen_watch.h"
#include "tests/core/support/spine_fixture.h"
#include "ui/screen.h"

namespace {

namespace sc = platform::scan;

// Builds the header as a capture file holds it: a line feed and carriage return in front, an extra
// line feed behind. An empty board name leaves the label with nothing after it.
std::string header(const std::string& board) {
  return std::string("\n\r[Capture system]:= ").append(board).append("\r\n\n");
}
// 41 bytes long. The header goes through the same buffer as the received text, so tests that count
// bytes up to a full buffer subtract its size.
const std::string kOfflineHeader = header("Unspecified Board");

// Host files of the default and a typed capture name.
constexpr const char* kDefaultFile = "CAPTURE/T_TEXT.000";

class CaptureTest : public SpineTest {
 protected:
  // The watch comes last, so it records nothing of the set-up. Tests that need another terminal
  // kind set it themselves.
  void SetUp() override {
    SpineTest::SetUp();
    std::filesystem::create_directory(home + "/CAPTURE");
    terminalOptions.terminalKind = terminalAnsi;
    platform::consoleSetWindow(1, 1, 80, terminalRows);
    watch.emplace();
  }
  // A failed ASSERT can leave a capture open, and it must not reach the next test.
  // closeCaptureAfterError does the closing here because toggleCapture ends the whole program when
  // its last write fails.
  void TearDown() override {
    watch.reset();
    if (captureOpen) closeCaptureAfterError();
    SpineTest::TearDown();
  }
  // Feeds the bytes one at a time, as they would come off the line. The cast keeps values from
  // 0x80 up from turning negative where char is signed.
  void receive(const std::string& bytes) {
    for (const char c : bytes) handleReceivedByte(static_cast<std::uint8_t>(c));
  }
  // The texts handed to the session notice entry, oldest first. They are recorded apart from the
  // message boxes, and the two can spell the same file name differently.
  std::vector<std::string> notices() const {
    std::vector<std::string> texts;
    for (const auto& call : callsOf(ovl::sessionNotice)) texts.push_back(call.text);
    return texts;
  }
  std::vector<ShownBox> boxes() const { return watch->boxes(); }

  // Optional so that its life can be set by hand: made after the base class is set up, gone before
  // the base class is torn down.
  std::optional<ScreenWatch> watch;
};

// A file-size limit stands in for a disk that fills up: past it a write
// fails as on a full disk (EFBIG instead of ENOSPC, the same DOS error),
// after the bytes that still fitted.
class DiskSpace {
 public:
  // SIGXFSZ is ignored before the limit drops, because its default action would kill the process
  // instead of letting the write fail. Only the soft limit is lowered; the hard one stays, so the
  // old value can be put back without privileges. The limit holds for every file the process
  // writes, so keep the object's scope small.
  explicit DiskSpace(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The reverse order of the constructor: the limit is lifted while the signal is still ignored,
  // so no write can meet the low limit with the default action in force.
  ~DiskSpace() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, previous_);
  }
  // A copy would restore the limit and the signal handler a second time.
  DiskSpace(const DiskSpace&) = delete;
  DiskSpace& operator=(const DiskSpace&) = delete;

 private:
  rlimit before_{};
  void (*previous_)(int) = nullptr;
};

// Three cases: a name while online, the same name ignored while offline, and an empty name while
// online, which stays empty and does not fall back to "Unspecified Board".
TEST_F(CaptureTest, TheHeaderNamesTheBoardOnlyWhileOnline) {
  const struct {
    bool online;
    const char* board;
    const char* named;
  } cases[] = {
      {true, "Night Owl BBS", "Night Owl BBS"},
      {false, "Night Owl BBS", "Unspecified Board"},
      {true, "", ""},
  };
  // All rounds use one file; overwriting keeps the text of an earlier round out of the comparison.
  terminalOptions.captureOverwrite = true;
  for (const auto& c : cases) {
    online = c.online;
    currentDirEntry.common.boardName = c.board;
    openCapture("CAPTURE\\Night.cap");
    ASSERT_TRUE(captureOpen) << c.board;
    receive("Hello\r\n");
    toggleCapture();
    EXPECT_FALSE(captureOpen);
    EXPECT_EQ(readFile("CAPTURE/Night.cap"), header(c.named) + "Hello\r\n") << c.online << " " << c.board;
  }
  // Two notices a round, one at the opening and one at the closing, make six for the three rounds.
  // Only the first pair is compared word for word. It shows the name in capitals, while the box
  // keeps it as it was passed in.
  const std::vector<std::string> told = notices();
  const std::vector<std::string> opened = {"  Opening CAPTURE\\NIGHT.CAP file for capture", "  Closing capture file"};
  ASSERT_EQ(told.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(told.begin(), told.begin() + 2), opened);
  const std::vector<ShownBox> shown = {{"Opening file for capture", "CAPTURE\\Night.cap"},
                                       {"Capture toggle", "Closing last opened file"}};
  ASSERT_GE(watch->boxes().size(), 2u);
  EXPECT_EQ(std::vector<ShownBox>(watch->boxes().begin(), watch->boxes().begin() + 2), shown);
}

// The third case asks for appending with no file there: the file is created and begins with the
// header. With old text present, the header's own leading line feed is all that separates the two
// sessions.
TEST_F(CaptureTest, AppendingAddsAHeaderAfterTheOldTextAndOverwritingEmptiesTheFileFirst) {
  const struct {
    bool overwrite;
    bool existing;
    std::string expected;
  } cases[] = {
      {false, true, "old session\r\n" + kOfflineHeader + "new"},
      {true, true, kOfflineHeader + "new"},
      {false, false, kOfflineHeader + "new"},
  };
  for (const auto& c : cases) {
    // Each round starts without the file, so what the round before captured cannot pass for old
    // text.
    std::filesystem::remove(home + "/" + kDefaultFile);
    if (c.existing) writeFile(kDefaultFile, "old session\r\n");
    terminalOptions.captureOverwrite = c.overwrite;
    openCapture("CAPTURE\\T_TEXT.000");
    receive("new");
    toggleCapture();
    EXPECT_EQ(readFile(kDefaultFile), c.expected) << c.overwrite << c.existing;
  }
}

TEST_F(CaptureTest, EscapeSequencesAreLeftOutUnlessCaptureRawAcceptsThem) {
  const std::string stream = "before\x1b[2Jafter\x1b[1;31mred\x1b[0m\r\n";
  const struct {
    std::uint8_t kind;
    bool raw;
    std::string captured;
  } cases[] = {
      {terminalAnsi, false, "beforeafterred\r\n"},
      {terminalAnsi, true, stream},
      {terminalVt100, false, "beforeafterred\r\n"},
      {terminalVt100, true, stream},
      // Raw text has no sequences: every byte is text.
      {terminalRaw, false, stream},
  };
  terminalOptions.captureOverwrite = true;
  for (const auto& c : cases) {
    // Clears what the last round left in the emulation, so that each terminal kind starts the
    // stream from the same state.
    resetEmulationState();
    terminalOptions.terminalKind = c.kind;
    terminalOptions.captureRaw = c.raw;
    openCapture("CAPTURE\\T_TEXT.000");
    receive(stream);
    toggleCapture();
    EXPECT_EQ(readFile(kDefaultFile), kOfflineHeader + c.captured) << int(c.kind) << " raw " << c.raw;
  }
  // "before" is gone from the row because the clear-screen sequence was carried out. The filter
  // therefore acts on the captured copy and not on what the screen receives.
  EXPECT_EQ(columns(1, 1, 8), "afterred") << "the emulation still got the sequences";
}

TEST_F(CaptureTest, TheDiskIsWrittenOnlyWhenTheBufferIsFullAndAtTheClose) {
  openCapture("CAPTURE\\T_TEXT.000");
  // Asks the file system for the size, so bytes still held in the buffer do not count.
  const auto onDisk = [&] { return std::filesystem::file_size(home + "/" + kDefaultFile); };
  // One byte short of full: 1024 - 41 - 1 = 982 characters, which with the header make 1023 bytes
  // held and none written.
  receive(std::string(kCaptureBufferBytes - kOfflineHeader.size() - 1, 'x'));
  EXPECT_EQ(onDisk(), 0u);
  // The 1024th byte sets off the write, and the whole buffer goes out at once, that byte included.
  receive("y");
  EXPECT_EQ(onDisk(), kCaptureBufferBytes);
  receive("tail");
  EXPECT_EQ(onDisk(), kCaptureBufferBytes);
  toggleCapture();
  EXPECT_EQ(onDisk(), kCaptureBufferBytes + 4);
  // Reads from the last byte of the first buffer onwards, so a byte lost or doubled where the two
  // writes meet would show.
  EXPECT_EQ(readFile(kDefaultFile).substr(kCaptureBufferBytes - 1), "ytail");
}

TEST_F(CaptureTest, TheCaptureKeyClosesAnOpenCaptureWithoutTheMenu) {
  KeyMacroTable[sc::f1] = "@CAPTURETOGGLE";
  openCapture("CAPTURE\\T_TEXT.000");
  receive("kept");
  // Forgets the box of the opening, leaving just what the key press shows.
  watch->clear();
  dispatchKey(sc::f1);
  EXPECT_FALSE(captureOpen);
  EXPECT_EQ(readFile(kDefaultFile), kOfflineHeader + "kept");
  const std::vector<ShownBox> shown = {{"Capture toggle", "Closing last opened file"}};
  EXPECT_EQ(boxes(), shown);
  for (const std::string& picture : watch->pictures())
    EXPECT_NE(pictureText(picture, 2, 2, 13), " COMMAND    ") << "the menu was shown";
}

// No toggle is made here: shutDownSession itself has to write the held bytes before it closes the
// file.
TEST_F(CaptureTest, ShutDownClosesTheCaptureWithEverythingInIt) {
  openCapture("CAPTURE\\T_TEXT.000");
  receive("last words");
  shutDownSession();
  EXPECT_FALSE(captureOpen);
  EXPECT_EQ(readFile(kDefaultFile), kOfflineHeader + "last words");
}

TEST_F(CaptureTest, ANameThatCannotBeOpenedAbortsTheCapture) {
  // Makes sure the directory is really absent, so that the second name fails because of its path.
  std::filesystem::remove_all(home + "/NOWHERE");
  for (const bool overwrite : {false, true}) {
    // An empty name, a file in a missing directory, a directory's own name, and that name with a
    // closing backslash. Each is tried for appending and for overwriting.
    for (const char* name : {"", "NOWHERE\\T_TEXT.000", "CAPTURE", "CAPTURE\\"}) {
      watch->clear();
      calls().clear();
      terminalOptions.captureOverwrite = overwrite;
      openCapture(name);
      EXPECT_FALSE(captureOpen) << '"' << name << '"';
      const std::vector<ShownBox> shown = {{"Could not open file", "Aborting capture"}};
      EXPECT_EQ(boxes(), shown) << '"' << name << '"';
      // The notice belongs to a successful opening; a failed one shows the box alone.
      EXPECT_TRUE(notices().empty()) << '"' << name << '"';
      receive("x");  // the main loop writes nothing
    }
  }
  // The failed attempts did not create the missing directory either.
  EXPECT_FALSE(std::filesystem::exists(home + "/NOWHERE"));
}

// --- The menu --------------------------------------------------------------------

TEST_F(CaptureTest, TheMenuShowsItsLayoutInTheSetupColoursAndPutsTheScreenBack) {
  // Six different values, so a mixed-up index would show. As the checks below read them: frame 14,
  // background 1, value 15, label 11, and the bar 0 on 7.
  const std::uint8_t colours[6] = {14, 1, 15, 11, 0, 7};
  std::memcpy(setupRecord.captureMenuColours, colours, sizeof colours);
  // Every row gets its own letter, which tells a restored row from a shifted one. Row 7 holds 'a'
  // + 7 = 'h', the letter looked for below the frame.
  for (int row = 1; row <= 24; ++row) writeAt(std::string(80, static_cast<char>('a' + row)), row, 1, 0x07);
  platform::setCursorPosition(9, 33);
  ScreenImage before;
  saveOrRestoreScreen(before, true);
  // Esc arrives 100 ms later, so the menu has to wait for it and the watch can take a picture of
  // the finished layout.
  platform::keyboardPushAt(platform::monotonicMs() + 100, 0x011B);  // Esc
  toggleCapture();

  EXPECT_FALSE(captureOpen);
  ASSERT_FALSE(watch->pictures().empty());
  const std::string& menu = watch->pictures().front();
  const std::uint8_t frame = makeAttr(14, 1), label = makeAttr(11, 1), value = makeAttr(15, 1);
  const std::uint8_t bar = makeBarAttr(0, 7);
  // Corner, 12 dashes, tee, 32 dashes, corner: 47 columns. The left corner decides whether the tee
  // points down (top border) or up (bottom border).
  const auto border = [](char left, char right) {
    return std::string(1, left).append(12, '\xC4').append(1, left == '\xDA' ? '\xC2' : '\xC1').append(32, '\xC4') +
           right;
  };
  EXPECT_EQ(pictureText(menu, 1, 1, 47), border('\xDA', '\xBF'));
  EXPECT_EQ(pictureText(menu, 6, 1, 47), border('\xC0', '\xD9'));
  // A border, the 12-column label, the divider, a blank and the value, filled with blanks to 46
  // columns so that the right border lands in column 47.
  const auto line = [](const char* name, const char* shown) {
    std::string text(1, '\xB3');
    text.append(name).append(1, '\xB3').append(1, ' ').append(shown);
    text.resize(46, ' ');
    return text + '\xB3';
  };
  const std::string rows[] = {line(" COMMAND    ", "ENTER=start, ESC=abort"), line(" If exist   ", "Append"),
                              line(" Emul codes ", "Filter out"), line(" Filename   ", "CAPTURE\\T_TEXT.000")};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pictureText(menu, 2 + i, 1, 47), rows[i]) << "row " << 2 + i;
    EXPECT_EQ(pictureAttr(menu, 2 + i, 14), frame);
    EXPECT_EQ(pictureAttr(menu, 2 + i, 16), value);
    // The COMMAND row is passed over because the bar covers its label; its colours are checked
    // after the loop.
    if (i > 0) {
      EXPECT_EQ(pictureAttr(menu, 2 + i, 2), label);
    }
  }
  EXPECT_EQ(pictureAttr(menu, 1, 1), frame);
  for (int column = 2; column <= 13; ++column) EXPECT_EQ(pictureAttr(menu, 2, column), bar) << column;
  EXPECT_EQ(pictureAttr(menu, 2, 14), frame) << "the bar is 12 columns wide";
  EXPECT_EQ(pictureText(menu, 7, 1, 10), std::string(10, 'h')) << "nothing below the frame";

  // Compares 24 rows of 80 cells at 2 bytes each. Row 25 is left out.
  EXPECT_EQ(std::memcmp(before.bytes, platform::textPage, 24 * 160), 0);
  EXPECT_EQ(platform::cursorRow(), 9);
  EXPECT_EQ(platform::cursorColumn(), 33);
  EXPECT_FALSE(platform::cursorHidden());
}

// The number becomes a three-digit extension, so entry 7 gives ".007". Offline the extension is
// ".000", even though an entry number is set.
TEST_F(CaptureTest, TheOfferedNameCarriesTheDialledEntrysNumberWhileOnline) {
  const struct {
    bool online;
    std::uint8_t entry;
    const char* name;
  } cases[] = {{false, 7, "CAPTURE\\T_TEXT.000"}, {true, 7, "CAPTURE\\T_TEXT.007"}, {true, 123, "CAPTURE\\T_TEXT.123"}};
  for (const auto& c : cases) {
    online = c.online;
    connectedEntryNumber = c.entry;
    watch->clear();
    platform::keyboardPushText("\r");  // Enter on COMMAND starts it
    toggleCapture();
    ASSERT_TRUE(captureOpen) << c.name;
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back(), (ShownBox{"Opening file for capture", c.name}));
    // Columns 16 to 33 are 18 characters, exactly the length of the name.
    EXPECT_EQ(pictureText(watch->pictures().front(), 5, 16, 33), c.name);
    if (c.online) {
      EXPECT_NE(rowText(25).find("Capture"), std::string::npos) << "the status line says so";
    }
    // The capture is open, so this closes it without a menu and the next round can start from the
    // menu again.
    toggleCapture();
  }
}

TEST_F(CaptureTest, HotKeysActAtOnceAndTheBarFollows) {
  struct Key {
    const char* text;  // typed, or
    std::uint8_t scan;  // an extended key
  };
  // In the third case "II" flips the first option twice, back to appending, and "E" accepts the
  // sequences; Esc opens nothing but the changed option stays. In the fourth, ten backspaces
  // remove "T_TEXT.000" and leave "CAPTURE\" in front of the typed name.
  const struct {
    std::vector<Key> keys;
    bool opened;
    bool overwrite, raw;
    const char* file;
  } cases[] = {
      {{{"\r", 0}}, true, false, false, kDefaultFile},
      {{{"ie", 0}, {"c", 0}}, true, true, true, kDefaultFile},
      {{{"IIE", 0}, {"\x1b", 0}}, false, false, true, nullptr},
      // F goes straight to the name; the letters are made capitals.
      {{{"f\b\b\b\b\b\b\b\b\b\bmine.txt\r", 0}, {"C", 0}}, true, false, false, "CAPTURE/MINE.TXT"},
      // Enter on the bar's row; after the name the bar is on row 4.
      {{{nullptr, sc::down}, {nullptr, sc::down}, {"\r", 0}, {nullptr, sc::end}, {"\rX\r", 0}, {nullptr, sc::up},
        {nullptr, sc::up}, {nullptr, sc::up}, {"\r", 0}},
       true, false, true, "CAPTURE/T_TEXT.000X"},
  };
  for (const auto& c : cases) {
    // The menu changes these options for good, so every round has to put them back.
    terminalOptions.captureOverwrite = terminalOptions.captureRaw = false;
    for (const Key& key : c.keys) {
      if (key.text) platform::keyboardPushText(key.text);
      else platform::keyboardPushExtended(key.scan);
    }
    toggleCapture();
    // No key may be left over: a menu that ended too early would leave some, and they would drive
    // the next round.
    EXPECT_EQ(platform::keyboardPending(), 0);
    EXPECT_EQ(captureOpen, c.opened);
    EXPECT_EQ(terminalOptions.captureOverwrite, c.overwrite);
    EXPECT_EQ(terminalOptions.captureRaw, c.raw);
    if (captureOpen) toggleCapture();
    if (c.file) {
      EXPECT_TRUE(std::filesystem::exists(home + "/" + c.file)) << c.file;
      std::filesystem::remove(home + "/" + c.file);
    }
  }
}

TEST_F(CaptureTest, IFlipsTheShownValueAtOnce) {
  const std::uint64_t now = platform::monotonicMs();
  // The keys come 100 ms apart so that the menu waits between them and the watch gets a picture of
  // each state. Pushed together, they could be handled before the change was seen.
  platform::keyboardPushAt(now + 100, 'i');
  platform::keyboardPushAt(now + 200, 'e');
  platform::keyboardPushAt(now + 300, 0x011B);
  toggleCapture();
  std::vector<std::string> shown;
  for (const std::string& picture : watch->pictures())
    shown.push_back(pictureText(picture, 3, 16, 25).append(1, '|').append(pictureText(picture, 4, 16, 25)));
  // The fields are read 10 columns wide, hence the trailing blanks after the shorter words.
  const std::vector<std::string> expected = {"Append    |Filter out", "Overwrite |Filter out", "Overwrite |Accept    "};
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 3), expected);
}

// --- A full disk -------------------------------------------------------------------

TEST_F(CaptureTest, AFullDiskClosesTheCaptureAndKeepsWhatTheDiskTook) {
  std::string stream;
  for (std::size_t i = 0; i < 3 * kCaptureBufferBytes; ++i) stream.push_back(static_cast<char>('a' + i % 26));
  // Room that ends inside the second buffer, exactly after the second, inside the first, and
  // inside the third.
  for (const rlim_t room : {rlim_t{1500}, rlim_t{2048}, rlim_t{100}, rlim_t{kCaptureBufferBytes + 1500}}) {
    watch->clear();
    std::filesystem::remove(home + "/" + kDefaultFile);
    std::size_t taken = 0;
    {
      // The inner block ends the limit before the results are checked, so reading and reporting
      // run under normal conditions.
      DiskSpace space(room);
      openCapture("CAPTURE\\T_TEXT.000");
      ASSERT_TRUE(captureOpen);
      while (captureOpen && taken < stream.size()) handleReceivedByte(static_cast<std::uint8_t>(stream[taken++]));
    }
    EXPECT_FALSE(captureOpen) << room;
    const std::vector<ShownBox> shown = {{"Opening file for capture", "CAPTURE\\T_TEXT.000"},
                                         {"Disk error", "Closing capture file"}};
    EXPECT_EQ(boxes(), shown) << room;
    // The write that fails still leaves its first part on the disk, so the file is the stream cut
    // off at exactly the room there was.
    EXPECT_EQ(readFile(kDefaultFile), (kOfflineHeader + stream).substr(0, room)) << room;
    // The error comes out at the write that fills the buffer the disk had
    // no room for.
    const std::size_t fullBuffers = (room / kCaptureBufferBytes + 1) * kCaptureBufferBytes;
    // For 1500 bytes of room: 1500 / 1024 = 1, plus 1 gives 2 buffers, so 2048 - 41 = 2007 bytes
    // were received when the error came. With exactly 2048 it takes a third buffer: 3072 - 41 =
    // 3031.
    EXPECT_EQ(taken, fullBuffers - kOfflineHeader.size()) << room;
    receive("the session goes on");
    EXPECT_EQ(readFile(kDefaultFile).size(), room);
  }

  // A device that is always full.
  watch->clear();
  // Opening this device succeeds and every write to it fails, so the error cannot show until the
  // buffer is full.
  openCapture("/dev/full");
  ASSERT_TRUE(captureOpen);
  receive(std::string(kCaptureBufferBytes - kOfflineHeader.size() - 1, 'x'));
  EXPECT_TRUE(captureOpen);
  receive("x");
  EXPECT_FALSE(captureOpen);
  EXPECT_EQ(boxes().back(), (ShownBox{"Disk error", "Closing capture file"}));
}

// Unlike the receive branch, which closes the capture and goes on, the toggle treats a failed
// write as fatal. The statement runs in a child process, so the test program itself survives the
// exit.
TEST_F(CaptureTest, AWriteErrorAtTheToggleEndsTheProgramWithTheRuntimeErrorReport) {
  // The bytes still in the buffer go to the device at the close, and fail.
  EXPECT_EXIT(
      {
        openCapture("/dev/full");
        receive("abc");
        toggleCapture();
      },
      testing::ExitedWithCode(101), "Runtime error 101 at toggleCapture");
}

TEST_F(CaptureTest, AProgramEndedAnotherWayStillLeavesTheBufferedBytesInTheFile) {
  EXPECT_EXIT(
      {
        openCapture("CAPTURE\\T_TEXT.000");
        receive("still held");
        platform::runtimeError(100, "elsewhere");
      },
      testing::ExitedWithCode(100), "Runtime error 100 at elsewhere");
  // The child process wrote the file; the parent reads it from the disk they share. Nothing in the
  // child closed the capture, so the bytes were written on the way out.
  EXPECT_EQ(readFile(kDefaultFile), kOfflineHeader + "still held");
}

}  // namespace
