// The protocol menu, the transfer menu and the start of a transfer, with
// the overlay's entries recorded instead of run.
#include <filesystem>
#include <string>

#include "ground/overlay_entries.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/text_page.h"
#include "serial/driver.h"
#include "tests/xfer/xfer_fixture.h"
#include "ui/screen.h"
#include "xfer/transfer.h"

namespace {

namespace fs = std::filesystem;

// Bit 7 of the line control register at 0x3FB switches ports 0x3F8 and 0x3F9 from data and
// interrupt enable to the low and high divisor bytes. The old value goes back afterwards, or later
// port traffic would hit the divisor instead of the data.
std::uint16_t uartDivisor() {
  const std::uint8_t lcr = platform::inPort(0x3FB);
  platform::outPort(0x3FB, lcr | 0x80);
  const auto value = static_cast<std::uint16_t>(platform::inPort(0x3F8) | platform::inPort(0x3F9) << 8);
  platform::outPort(0x3FB, lcr);
  return value;
}
std::uint8_t uartLcr() { return platform::inPort(0x3FB); }

class ProtocolMenuTest : public TransferTest {
 protected:
  // The base SetUp empties the whole table, so it has to run before the two entries are filled. B
  // stays without a name on purpose: the tests below need a gap between A and C.
  void SetUp() override {
    TransferTest::SetUp();
    setProtocol('A', "ZMODEM", "//ZMODEM", "up-a", "down-a");
    setProtocol('C', "Kermit", "gkermit", "-s %F", "-r");
  }
};

TEST_F(ProtocolMenuTest, UploadsListTheTableWithTheAsciiRowDownloadsWithout) {
  // Each letter has its own row, counted from A on row 9, so C is on row 11 and K, ten letters on,
  // is on row 19. Row strings count from 0, so index 36 is screen column 37.
  for (const bool upload : {true, false}) {
    pressLater("\x1B");
    EXPECT_EQ(protocolMenu(upload), 27);
    const std::string* menu = pageWith(9, 6, "A) ZMODEM");
    ASSERT_NE(menu, nullptr) << upload;
    EXPECT_EQ(rowOf(*menu, 9).substr(36, upload ? 4 : 6), upload ? "up-a" : "down-a") << "templates as stored";
    EXPECT_EQ(rowOf(*menu, 11).substr(36, upload ? 5 : 2), upload ? "-s %F" : "-r");
    EXPECT_EQ(rowOf(*menu, 10).substr(5, 3), "B) ") << "an entry without a name keeps its letter";
    EXPECT_EQ(rowOf(*menu, 19).substr(5, 15), upload ? "K) Ascii upload" : std::string(15, ' '));
    // These are the code page 437 line characters for a tee at the top, a vertical bar and a tee
    // at the bottom: the divider in column 35. The cast matters because a plain char may be signed
    // and would then compare as a negative number.
    EXPECT_EQ(static_cast<std::uint8_t>(rowOf(*menu, 8)[34]), 0xC2);
    EXPECT_EQ(static_cast<std::uint8_t>(rowOf(*menu, 14)[34]), 0xB3);
    EXPECT_EQ(static_cast<std::uint8_t>(rowOf(*menu, 20)[34]), 0xC1);
    // pageWith returns the first match, so without this the download round would find the upload
    // menu again. It also ends the life of what menu points to, so it must come after the last
    // look at the page.
    forgetSeen();
  }
}

// Two downs from A end on C, so the bar also stops on B although B has no name. End goes to the
// last row offered, which is K for uploads and J for downloads.
TEST_F(ProtocolMenuTest, KeysPickTheLetter) {
  const struct {
    bool upload;
    std::string keys;
    char picked;
  } cases[] = {
      {true, "c", 'C'},                                                             // lower case, at once
      {false, "J", 'J'},                                                            //
      {true, "k", 'K'},                                                             // the ASCII upload
      {false, "k\x1B", 27},                                                         // no K for downloads
      {true, extendedKey(platform::scan::down) + extendedKey(platform::scan::down) + "\r", 'C'},
      {true, extendedKey(platform::scan::end) + "\r", 'K'},
      {false, extendedKey(platform::scan::end) + "\r", 'J'},
  };
  for (const auto& c : cases) {
    pressLater(c.keys);
    EXPECT_EQ(protocolMenu(c.upload), c.picked) << c.keys;
    // An empty queue shows that the menu took the whole key string. For the download case "k" and
    // Esc it proves that K was read and passed over, and that Esc then closed the menu.
    EXPECT_EQ(platform::keyboardPending(), 0) << c.keys;
  }
}

// Enter alone returns whatever is under the bar at the start. The bar falls back to A when
// offline, when no letter is stored (0), when the letter is lower case, and when K is stored but
// the menu is for downloads, which have no such row.
TEST_F(ProtocolMenuTest, TheBarStartsOnTheBoardsProtocolOnlyWhileOnline) {
  const struct {
    bool online;
    char letter;
    bool upload;
    char underBar;
  } cases[] = {
      {true, 'C', true, 'C'},  {true, 'C', false, 'C'}, {false, 'C', true, 'A'},
      {true, 'K', true, 'K'},  {true, 'K', false, 'A'}, {true, 'c', true, 'A'}, {true, 0, true, 'A'},
  };
  for (const auto& c : cases) {
    online = c.online;
    currentDirEntry.common.protocolLetter = static_cast<std::uint8_t>(c.letter);
    pressLater("\r");
    EXPECT_EQ(protocolMenu(c.upload), c.underBar) << c.online << " " << c.letter << " " << c.upload;
  }
}

TEST_F(ProtocolMenuTest, TheMenuShowsNoClockButTheUsersClockComesBack) {
  // The clock is placed at column 70, so its eight characters are indexes 69 to 76 of the row
  // checked below. Those cells must be blank in the page recorded during the wait, while
  // clockShown must be 1 again after the return.
  clockShown = 1;
  clockRow = 1;
  clockColumn = 70;
  pressLater("\x1B");
  protocolMenu(true);
  const std::string* menu = pageWith(9, 6, "A) ZMODEM");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(rowOf(*menu, 1).substr(69, 8), std::string(8, ' ')) << "no clock while the menu waits";
  EXPECT_EQ(clockShown, 1);
}

class TransferMenuTest : public TransferTest {
 protected:
  // Every row gets its own letter, 'a' on row 1 to 'y' on row 25, so a row that is not restored or
  // lands in the wrong place shows up in a comparison. The snapshot comes last, after the painting
  // it has to contain.
  void SetUp() override {
    TransferTest::SetUp();
    fs::create_directories(home + "/UPLOAD/SUB");
    fs::create_directories(home + "/DOWNLOAD");
    for (int row = 1; row <= 25; ++row) writeAt(std::string(80, static_cast<char>('a' + row - 1)), row, 1, 0x1E);
    platform::consoleSetWindow(1, 1, 80, 24);
    platform::consoleGotoXY(17, 6);
    before = page();
  }
  // The entries called, in order, without the ones the status line and
  // notices of the session make.
  std::vector<OverlayCallRecord> transferCalls() const {
    std::vector<OverlayCallRecord> out;
    // The text "led - " is common to "Uled - " and "Dled - ", so this keeps the notices a transfer
    // makes and drops the session's others. Calls to other entries are all kept.
    for (const auto& c : calls())
      if (c.entry != ovl::sessionNotice || c.text.find("led - ") != std::string::npos) out.push_back(c);
    return out;
  }
  // The page as SetUp left it, for comparing with the page after a menu has closed.
  std::string before;
};

TEST_F(TransferMenuTest, AnUploadRunsTheProtocolInThePickedFilesFolder) {
  setProtocol('A', "ZMODEM", "//ZMODEM");
  setOverlayResultText(ovl::uploadPicker, "data.zip");
  uploadFileDir = "UPLOAD\\SUB\\";  // what the picker leaves for the file it returns
  pressLater("a");
  transferMenu(true);

  // The order is part of the check: picker, protocol, background, session notice, event notice.
  // The send must see the picked file's folder as the current one, and the background entry must
  // already see the home folder again.
  const auto c = transferCalls();
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[0].entry, ovl::uploadPicker);
  EXPECT_EQ(c[0].text, "UPLOAD");
  EXPECT_EQ(c[0].value, 1);
  EXPECT_EQ(c[1].entry, ovl::zmodemSend);
  EXPECT_EQ(c[1].text, "data.zip");
  EXPECT_EQ(c[1].directory, home + "/UPLOAD/SUB");
  EXPECT_EQ(c[2].entry, ovl::background);
  EXPECT_EQ(c[2].value, 1);
  EXPECT_EQ(c[2].text, "");
  EXPECT_EQ(c[2].directory, home) << "the program's own folder is current again";
  EXPECT_EQ(c[3].entry, ovl::sessionNotice);
  EXPECT_EQ(c[3].text, "  Uled - DATA.ZIP");
  EXPECT_EQ(c[4].entry, ovl::eventNotice);
  EXPECT_EQ(c[4].text, "transfer completed");
  EXPECT_EQ(platform::dosCurrentDir(), home);
  // A cell takes two bytes, character and attribute, so a row is 160 bytes and 24 rows are 3840.
  // Row 25 lies below the window set in SetUp and is not compared.
  EXPECT_TRUE(page().compare(0, 24 * 160, before, 0, 24 * 160) == 0) << "the terminal's rows come back";
  EXPECT_EQ(platform::consoleWhereX(), 17);
  EXPECT_EQ(platform::consoleWhereY(), 6);
}

// "UPLOAD\SUB\" and "UPLOAD\SUB" must lead to the same folder, while "C:\" has to keep its
// backslash to mean the root. An empty string means no change of folder at all.
TEST_F(TransferMenuTest, TheUploadFoldersFinalBackslashGoesUnlessItIsADrivesRoot) {
  setProtocol('A', "ZMODEM", "//ZMODEM");
  const struct {
    const char* uploadFileDir;
    std::string current;
  } cases[] = {
      {"UPLOAD\\SUB\\", home + "/UPLOAD/SUB"},
      {"UPLOAD\\SUB", home + "/UPLOAD/SUB"},
      {"C:\\", "/"},
      {"", home},
  };
  for (const auto& c : cases) {
    calls().clear();
    uploadFileDir = c.uploadFileDir;
    runTransfer(true, 'A', "f.bin");
    const auto sends = callsOf(ovl::zmodemSend);
    ASSERT_EQ(sends.size(), 1u) << c.uploadFileDir;
    EXPECT_EQ(sends[0].directory, c.current) << c.uploadFileDir;
    EXPECT_EQ(platform::dosCurrentDir(), home);
  }
}

// The L form makes no difference to a ZMODEM send but gives 1 instead of 0 for XMODEM in both
// directions. For a ZMODEM download it gives 'R', because the fixture sets zmodemReceiveOption to
// kZmodemResume.
TEST_F(TransferMenuTest, TheBuiltInProtocolsGetTheirOptions) {
  const struct {
    const char* command;
    bool upload;
    int entry;
    std::int16_t value;
  } cases[] = {
      {"//ZMODEM", true, ovl::zmodemSend, 0},     {"//LZMODEM", true, ovl::zmodemSend, 0},
      {"//XMODEM", true, ovl::xmodemSend, 0},     {"//LXMODEM", true, ovl::xmodemSend, 1},
      {"//ZMODEM", false, ovl::zmodemReceive, 'N'}, {"//LZMODEM", false, ovl::zmodemReceive, 'R'},
      {"//XMODEM", false, ovl::xmodemReceive, 0}, {"//LXMODEM", false, ovl::xmodemReceive, 1},
  };
  for (const auto& c : cases) {
    calls().clear();
    // The last argument turns on the download folder. It must leave uploads alone, so these are
    // expected in the home folder, uploadFileDir being empty here.
    setProtocol('B', "P", c.command, "", "", "", false, true);
    runTransfer(c.upload, 'B', "name.bin");
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(calls()[0].entry, c.entry) << c.command << c.upload;
    EXPECT_EQ(calls()[0].value, c.value) << c.command << c.upload;
    EXPECT_EQ(calls()[0].text, "name.bin") << c.command << c.upload;
    EXPECT_EQ(calls()[0].directory, home + (c.upload ? "" : "/DOWNLOAD")) << c.command << c.upload;
  }
  zmodemReceiveOption = kZmodemPlain;
  calls().clear();
  setProtocol('B', "P", "//LZMODEM");
  runTransfer(false, 'B', "");
  EXPECT_EQ(calls()[0].value, 'N') << "zmodem_receive_option decides for //LZMODEM";
  EXPECT_EQ(calls()[0].directory, home) << "without use_download_dir the folder stays";
}

// With askName off the menu letter is the sole key needed, since no path prompt follows. The
// notice then ends right after "Dled - " because there is no name to add.
TEST_F(TransferMenuTest, AZmodemDownloadWithoutTheNameQuestionRunsWithNoName) {
  setProtocol('A', "ZMODEM", "//ZMODEM", "", "", "", false, true);
  pressLater("A");
  transferMenu(false);
  const auto c = transferCalls();
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].entry, ovl::zmodemReceive);
  EXPECT_EQ(c[0].text, "");
  EXPECT_EQ(c[0].directory, home + "/DOWNLOAD");
  EXPECT_EQ(c[2].text, "  Dled - ");
  EXPECT_TRUE(callsOf(ovl::uploadPicker).empty());
}

TEST_F(TransferMenuTest, ADownloadThatAsksForTheNameStartsInTheDownloadFolder) {
  // A fixed free space makes the title of the prompt predictable, down to the commas between the
  // thousands.
  platform::setDiskFreeOverride(1234567);
  setProtocol('C', "XMODEM", "//XMODEM", "", "", "", true, false);
  uploadFileDir = "OLD\\";
  // "c" picks the protocol and the rest goes into the prompt behind the "DOWNLOAD\" already there.
  // The whole path is put in upper case, which gives "DOWNLOAD\FILE.BIN".
  pressLater("cfile.bin\r");
  transferMenu(false);
  const auto receives = callsOf(ovl::xmodemReceive);
  ASSERT_EQ(receives.size(), 1u);
  EXPECT_EQ(receives[0].text, "DOWNLOAD\\FILE.BIN");
  EXPECT_EQ(receives[0].value, 0);
  // The folder left over from an earlier pick must be gone, because the typed path is relative to
  // the home folder.
  EXPECT_EQ(uploadFileDir.view(), "");

  const std::string* prompt = pageWith(2, 3, "Drive:\\Path\\Name : DOWNLOAD\\");
  ASSERT_NE(prompt, nullptr) << "the prompt starts with the download folder";
  EXPECT_EQ(rowOf(*prompt, 1).substr(2, 37), "[ Disk Space Free = 1,234,567 Bytes ]");
  // 0xDA and 0xD9 are the upper left and lower right corners in code page 437, so the frame spans
  // rows 1 to 3 and all 80 columns.
  EXPECT_EQ(static_cast<std::uint8_t>(rowOf(*prompt, 1)[0]), 0xDA);
  EXPECT_EQ(static_cast<std::uint8_t>(rowOf(*prompt, 3)[79]), 0xD9);
  EXPECT_EQ(attrOf(*prompt, 4, 3), 8) << "the frame's shadow";
  EXPECT_EQ(attrOf(*prompt, 4, 78), 8);
  // The label starts in column 3 and takes 19 characters up to and including " : ", so column 22
  // is the first cell of the path. Label and path differ in one colour and share the other.
  EXPECT_EQ(attrOf(*prompt, 2, 3), makeAttr(setupRecord.pathPromptColours[3], setupRecord.pathPromptColours[1]));
  EXPECT_EQ(attrOf(*prompt, 2, 22), makeAttr(setupRecord.pathPromptColours[2], setupRecord.pathPromptColours[1]));
}

TEST_F(TransferMenuTest, CancellingAtAnyStepStartsNothingAndPutsTheScreenBack) {
  setProtocol('C', "XMODEM", "//XMODEM", "", "", "", true);
  const struct {
    bool upload;
    std::string keys;
  } cases[] = {
      {false, "\x1B"},       // the protocol menu
      {false, "c\x1B"},      // the download's path prompt
      {true, "cx.txt\x1B"},  // the upload's path prompt after the picker's Esc
      {true, std::string("c") + extendedKey(platform::scan::up)},  // any key but Enter cancels the prompt
  };
  // "|ESC|" is the picker's answer for a cancelled pick. It does not end an upload but leads to
  // the path prompt, which is why the upload cases need one more key to cancel.
  setOverlayResultText(ovl::uploadPicker, "|ESC|");
  for (const auto& c : cases) {
    calls().clear();
    pressLater(c.keys);
    transferMenu(c.upload);
    // The picker may have run before the user gave up. Any other entry here would mean that a
    // transfer or a notice was started after a cancel.
    for (const auto& call : calls())
      EXPECT_TRUE(call.entry == ovl::uploadPicker) << c.keys << ": entry " << call.entry;
    EXPECT_TRUE(page().compare(0, 24 * 160, before, 0, 24 * 160) == 0) << c.keys;
  }
}

// The typed "sub\x.txt" is added to "UPLOAD\" and put in upper case. "SOMEWHERE\" must not
// survive, or the change to that folder would make the relative path point to the wrong place.
TEST_F(TransferMenuTest, APickerCancelledLetsTheUserTypeTheNameInTheUploadFolder) {
  setProtocol('A', "ZMODEM", "//ZMODEM");
  setOverlayResultText(ovl::uploadPicker, "|ESC|");
  uploadFileDir = "SOMEWHERE\\";
  pressLater("asub\\x.txt\r");
  transferMenu(true);
  const auto sends = callsOf(ovl::zmodemSend);
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].text, "UPLOAD\\SUB\\X.TXT");
  EXPECT_EQ(sends[0].directory, home) << "a typed name is taken from the program's folder";
  EXPECT_EQ(uploadFileDir.view(), "");
}

// Folder and name are joined into one path here, in the case the picker gave, and the current
// folder stays home. The count is taken from calls() rather than transferCalls(), so that a
// filtered notice could not slip through.
TEST_F(TransferMenuTest, TheAsciiUploadGoesToItsEntryAlone) {
  setOverlayResultText(ovl::uploadPicker, "notes.txt");
  uploadFileDir = "UPLOAD\\";
  pressLater("k");
  transferMenu(true);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[1].entry, ovl::asciiUpload);
  EXPECT_EQ(calls()[1].text, "UPLOAD\\notes.txt");
  EXPECT_EQ(calls()[1].directory, home);
}

TEST_F(TransferMenuTest, TheNoticeHasTheNamesFirst40CharactersInUpperCase) {
  setProtocol('A', "ZMODEM", "//ZMODEM");
  const std::string name = "a_rather_long_file_name_that_goes_on_and_on_forever.txt";
  runTransfer(true, 'A', name);
  const auto notices = callsOf(ovl::sessionNotice);
  ASSERT_EQ(notices.size(), 1u);
  // The cut falls after "AND": exactly 40 characters of the name are left, and "_on_forever.txt"
  // is dropped. The prefix does not count towards the 40.
  EXPECT_EQ(notices[0].text, "  Uled - A_RATHER_LONG_FILE_NAME_THAT_GOES_ON_AND");
  EXPECT_EQ(callsOf(ovl::eventNotice).size(), 1u);

  eventNotices = false;
  calls().clear();
  runTransfer(false, 'A', "");
  EXPECT_EQ(callsOf(ovl::sessionNotice).size(), 1u);
  EXPECT_TRUE(callsOf(ovl::eventNotice).empty()) << "no \"transfer completed\" with event notices off";
}

// The upload fails on the picked file's folder and the download on the configured one. The box
// names "GONE" without its final backslash, as the folder change drops that first.
TEST_F(TransferMenuTest, AFolderThatIsGoneStopsTheTransferAndSaysWhich) {
  setProtocol('A', "ZMODEM", "//ZMODEM", "", "", "", false, true);
  uploadFileDir = "GONE\\";
  runTransfer(true, 'A', "f.bin");
  downloadDirectory = "ALSO\\GONE";
  runTransfer(false, 'A', "");
  EXPECT_TRUE(calls().empty()) << "no protocol, no notice";
  EXPECT_EQ(platform::dosCurrentDir(), home);
  ASSERT_EQ(boxesSeen().size(), 2u);
  EXPECT_EQ(boxesSeen()[0], std::make_pair(std::string("Cannot change to the folder"), std::string("GONE")));
  EXPECT_EQ(boxesSeen()[1].second, "ALSO\\GONE");
}

TEST_F(TransferMenuTest, EveryTransferSetsTheSessionsLineParametersAgain) {
  openRecordingLine();
  setProtocol('A', "ZMODEM", "//ZMODEM");
  terminalOptions.lineBaud = 2400;
  terminalOptions.lineParity = 'E';
  terminalOptions.lineDataBits = 7;
  terminalOptions.lineStopBits = 2;
  runTransfer(true, 'A', "f.bin");
  // The UART divides 115200 by the divisor, so 2400 baud gives 48.
  EXPECT_EQ(uartDivisor(), 48);
  // 0x02 is seven data bits, 0x18 even parity and 0x04 two stop bits, together 0x1E. The mask
  // leaves out the break and divisor access bits, which are no part of the line format.
  EXPECT_EQ(uartLcr() & 0x3F, 0x02 | 0x18 | 0x04);
  EXPECT_EQ(transferSpeed, 2400);
}

TEST_F(TransferMenuTest, NoTransferStartsInsideAnother) {
  setProtocol('A', "ZMODEM", "//ZMODEM", "", "", "**", false, false, true);
  // The ZMODEM entry's work stands for a transfer in progress; a host line
  // with the start text, and the upload key, come in the middle of it.
  static OverlayTable table = recordingOverlayTable();
  // The replacement entry is a plain function pointer, so its lambda cannot capture anything. A
  // static variable is how it hands the count back to the test.
  static int nested = 0;
  // Entry numbers start at 1 and the array at 0, hence the minus one. The replacement does not
  // record itself, so the count it takes stays 0 unless one of the two nested starts reaches an
  // entry.
  table.entries[ovl::zmodemSend - 1] = [](OverlayArgs&) -> std::int16_t {
    autoStartTransfer('A');
    transferMenu(true);
    nested = static_cast<int>(calls().size());
    return 0;
  };
  useOverlayTable(&table);
  runTransfer(true, 'A', "f.bin");
  EXPECT_EQ(nested, 0) << "nothing was called from inside the transfer";
  // The running mark has to be cleared once the outer transfer is over, or every later start would
  // be refused too.
  EXPECT_FALSE(transferRunning());
}

}  // namespace
