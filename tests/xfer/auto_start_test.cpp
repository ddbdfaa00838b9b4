// The auto-start: a host that begins a transfer with a known text and a
// line end starts the download by itself, from the main loop's line-end
// check, without a key press.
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

// What sz sends first: "rz" and CR, then ZRQINIT as a hex header, its CR,
// LF with the high bit and XON.
const std::string kZrqinit = "rz\r**\x18" "B00000000000000\r\x8a\x11";

std::uint16_t uartDivisor() {
  const std::uint8_t lcr = platform::inPort(0x3FB);
  platform::outPort(0x3FB, lcr | 0x80);
  const auto value = static_cast<std::uint16_t>(platform::inPort(0x3F8) | platform::inPort(0x3F9) << 8);
  platform::outPort(0x3FB, lcr);
  return value;
}

class AutoStartTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    fs::create_directories(home + "/DOWNLOAD");
    openRecordingLine();
    takeSent();
  }
  std::vector<std::string> noticeTexts() const {
    std::vector<std::string> out;
    for (const auto& c : callsOf(ovl::sessionNotice)) out.push_back(c.text);
    return out;
  }
};

TEST_F(AutoStartTest, TheZmodemStartHeaderStartsTheReceiverWithoutAKey) {
  setProtocol('A', "ZMODEM", "//ZMODEM", "", "", "**\x18" "B00", false, true, true);
  hostSends(kZrqinit);
  runLoopUntilQuiet();
  const auto receives = callsOf(ovl::zmodemReceive);
  ASSERT_EQ(receives.size(), 1u);
  EXPECT_EQ(receives[0].value, 'N');
  EXPECT_EQ(receives[0].text, "") << "the sender names the files";
  EXPECT_EQ(receives[0].directory, home + "/DOWNLOAD");
  EXPECT_EQ(noticeTexts(), (std::vector<std::string>{"  Start Auto-ZMODEM", "  End Auto-ZMODEM"}));
  ASSERT_EQ(callsOf(ovl::background).size(), 1u);
  EXPECT_EQ(callsOf(ovl::background)[0].value, 1);
  ASSERT_EQ(callsOf(ovl::eventNotice).size(), 1u);
  EXPECT_EQ(callsOf(ovl::eventNotice)[0].text, "transfer completed");
  EXPECT_EQ(platform::dosCurrentDir(), home);
  EXPECT_EQ(platform::keyboardPending(), 0);
}

TEST_F(AutoStartTest, TheTextCountsOnlyAtTheLineEnd) {
  setProtocol('A', "ZMODEM", "//ZMODEM", "", "", "**\x18" "B00", false, true, true);
  hostSends("**\x18" "B0000");
  runLoopUntilQuiet();
  EXPECT_TRUE(callsOf(ovl::zmodemReceive).empty()) << "no CR yet";
  hostSends("\r\n**\x18");
  hostSends("B00\r");
  runLoopUntilQuiet();
  EXPECT_EQ(callsOf(ovl::zmodemReceive).size(), 2u) << "the first line, then the second, each at its CR";

  setProtocol('A', "ZMODEM", "//ZMODEM", "", "", "**\x18" "B00", false, true, false);
  calls().clear();
  hostSends(kZrqinit);
  runLoopUntilQuiet();
  EXPECT_TRUE(callsOf(ovl::zmodemReceive).empty()) << "auto-start switched off";
}

TEST_F(AutoStartTest, TwoEntriesWithTheSameTextBothStartInLetterOrder) {
  setProtocol('C', "Second", "//LZMODEM", "", "", "GO!", false, false, true);
  setProtocol('B', "First", "//ZMODEM", "", "", "GO!", false, false, true);
  hostSends("ready GO! now\r");
  runLoopUntilQuiet();
  const auto receives = callsOf(ovl::zmodemReceive);
  ASSERT_EQ(receives.size(), 2u);
  EXPECT_EQ(receives[0].value, 'N');
  EXPECT_EQ(receives[1].value, 'R');
  EXPECT_EQ(noticeTexts(), (std::vector<std::string>{"  Start Auto-First", "  End Auto-First", "  Start Auto-Second",
                                                     "  End Auto-Second"}));
}

// The header an external auto-start shows above its program, as the page
// holds it when the program has ended (the end notice is given before the
// screen is put back).
std::string pageAtEnd;
std::int16_t keepPageAtEnd(OverlayArgs& args) {
  if (args.text.view().find("End Auto-") != std::string_view::npos)
    pageAtEnd.assign(reinterpret_cast<const char*>(platform::textPage), kScreenImageBytes);
  return 0;
}

TEST_F(AutoStartTest, AnExternalProtocolRunsUnderItsHeaderAndTheLineIsSetAgain) {
  static OverlayTable table = recordingOverlayTable();
  table.entries[ovl::sessionNotice - 1] = keepPageAtEnd;
  useOverlayTable(&table);
  pageAtEnd.clear();
  platform::setDiskFreeOverride(5000);
  for (int row = 1; row <= 24; ++row) writeAt(std::string(80, '.'), row, 1, 0x1E);
  const std::string before = page();
  // The external program is a shell command that leaves its folder behind.
  setProtocol('D', "Outside", "pwd >", "", "where%P.txt", "\x02go\x03", false, true, true);
  // The line runs at another speed than the session's until the start.
  setLineParams(2400, 'N', 8, 1);
  hostSends("\x02go\x03\r");
  runLoopUntilQuiet();

  EXPECT_EQ(readFile("DOWNLOAD/where1.txt"), home + "/DOWNLOAD\n") << "the program ran in the download folder";
  ASSERT_EQ(pageAtEnd.size(), kScreenImageBytes);
  EXPECT_EQ(rowOf(pageAtEnd, 1), std::string(80, '\xDC'));
  EXPECT_EQ(attrOf(pageAtEnd, 1, 40), 0x0F);
  EXPECT_EQ(rowOf(pageAtEnd, 2).substr(1, 12), "Protocol   :");
  EXPECT_EQ(rowOf(pageAtEnd, 2).substr(14, 7), "Outside");
  EXPECT_EQ(attrOf(pageAtEnd, 2, 15), 0x71);
  EXPECT_EQ(attrOf(pageAtEnd, 2, 2), 0x70) << "the labels keep the row's colours";
  EXPECT_EQ(rowOf(pageAtEnd, 2).substr(55, 6), "Free :");
  EXPECT_EQ(rowOf(pageAtEnd, 2).substr(62, 11), "5,000 Bytes");
  EXPECT_EQ(rowOf(pageAtEnd, 3).substr(1, 12), "Parameters :");
  EXPECT_EQ(rowOf(pageAtEnd, 3).substr(14, 12), "where%P.txt ") << "the template as stored";
  EXPECT_EQ(rowOf(pageAtEnd, 3).substr(55, 6), "Time :");
  EXPECT_EQ(rowOf(pageAtEnd, 3).substr(62, 3), "09:");
  EXPECT_EQ(rowOf(pageAtEnd, 3).substr(70, 3), " AM");
  EXPECT_EQ(rowOf(pageAtEnd, 4), std::string(80, '\xDF'));
  EXPECT_EQ(attrOf(pageAtEnd, 4, 1), 0x08);
  EXPECT_EQ(rowOf(pageAtEnd, 5), std::string(80, ' '));

  EXPECT_TRUE(portOpen);
  EXPECT_EQ(uartDivisor(), 3) << "the session's 38400 again";
  // The host's line (row 1, where the cursor was) shows what it sent,
  // cleared from the cursor on (the CR reaches the screen after the
  // check); the rest is as it was.
  EXPECT_EQ(rowOf(page(), 1), "\x02go\x03" + std::string(76, ' '));
  EXPECT_TRUE(page().compare(160, 23 * 160, before, 160, 23 * 160) == 0) << "the screen comes back";
  EXPECT_EQ(platform::dosCurrentDir(), home);
}

TEST_F(AutoStartTest, ABuiltInAutoStartLeavesTheLineParametersAlone) {
  setProtocol('A', "ZMODEM", "//ZMODEM", "", "", "**\x18" "B00", false, false, true);
  setLineParams(2400, 'N', 8, 1);
  hostSends(kZrqinit);
  runLoopUntilQuiet();
  ASSERT_EQ(callsOf(ovl::zmodemReceive).size(), 1u);
  EXPECT_EQ(uartDivisor(), 48);
}

TEST_F(AutoStartTest, ADownloadFolderThatIsGoneRunsNothingAndSaysSo) {
  setProtocol('A', "ZMODEM", "//ZMODEM", "", "", "**\x18" "B00", false, true, true);
  downloadDirectory = "NOWHERE";
  hostSends(kZrqinit);
  runLoopUntilQuiet();
  EXPECT_TRUE(callsOf(ovl::zmodemReceive).empty());
  EXPECT_TRUE(callsOf(ovl::eventNotice).empty());
  EXPECT_EQ(noticeTexts(), (std::vector<std::string>{"  Start Auto-ZMODEM", "  Not started Auto-ZMODEM"}));
  ASSERT_FALSE(boxesSeen().empty());
  EXPECT_EQ(boxesSeen()[0].second, "NOWHERE");
}

}  // namespace
