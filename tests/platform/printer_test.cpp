// The parallel ports and their printers, below the printer echo.
#include "platform/pc/printer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/dos/clock.h"
#include "tests/support/headless.h"

using namespace platform;
namespace bits = platform::printer_bits;

namespace {

// A port that can take a byte reports these two bits and no others. The tests compare for
// equality, so a stray ioError, timeOut or acknowledge bit fails them too.
constexpr std::uint8_t kReady = bits::selected | bits::notBusy;

class PrinterPortsTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    resetPrinters();
  }
  // Undoes SetUp in reverse, so the ports let go of their files and devices while the base fixture
  // still stands.
  void TearDown() override {
    resetPrinters();
    HeadlessTest::TearDown();
  }
};

TEST_F(PrinterPortsTest, OnlyTheKnownFormsAttachAPrinter) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"none", true},          {"NONE", true},         {"file:PRN.TXT", true}, {"File:/tmp/x", true},
      {"lp:office", true},     {"LP:Office Laser", true}, {"device:/dev/usb/lp0", true},
      {"file:", false},        {"lp:", false},         {"device:", false},     {"", false},
      {"none ", false},        {"laser", false},       {"prn", false},         {"tcp:host:9100", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printerConnectionValid(c.text), c.valid) << c.text;
    EXPECT_EQ(setPrinterConnection(1, c.text), c.valid) << c.text;
    // An accepted text reads back with its letter case kept. A refused one leaves the port at
    // "none" and not at its previous connection: "file:" comes right after the accepted
    // "device:/dev/usb/lp0" on the same port.
    EXPECT_EQ(printerConnection(1), c.valid ? c.text : "none") << c.text;
  }
  // Ports count from 0, so kPrinterPorts is the first number past the end. A port out of range
  // answers 0, without even ioError.
  EXPECT_FALSE(setPrinterConnection(kPrinterPorts, "none")) << "LPT4 is not there";
  EXPECT_EQ(printerStatus(kPrinterPorts), 0);
  EXPECT_EQ(printerPrint(-1, 'x'), 0);
}

// The register's BUSY and ERROR lines are active low, ACK too; the BIOS
// turns each into a bit that is set when it applies. Bits 0-2 of the
// register are not status.
TEST_F(PrinterPortsTest, TheStatusRegisterReadsAsTheBiosReportsIt) {
  const struct {
    std::uint8_t reg, bios;
  } cases[] = {
      {0xDF, bits::notBusy | bits::selected},                      // idle and ready
      {0xFF, bits::notBusy | bits::outOfPaper | bits::selected},   // paper out
      {0x5F, bits::selected},                                      // busy
      {0xC7, bits::notBusy | bits::ioError},                       // off line with an error
      {0x9F, bits::notBusy | bits::acknowledge | bits::selected},  // acknowledging a byte
  };
  // Bits 6 and 3 are flipped and the low three dropped. C7h is 1100 0111: bit 7 set gives notBusy,
  // bit 6 set means no acknowledge, bit 4 clear means not selected, and bit 3 clear becomes
  // ioError.
  for (const auto& c : cases) EXPECT_EQ(printerStatusFromPort(c.reg), c.bios) << int(c.reg);
}

TEST_F(PrinterPortsTest, ARelativeFileIsInTheDirectoryOfTheMomentItWasSet) {
  ASSERT_TRUE(setPrinterConnection(0, "file:out.txt"));
  std::filesystem::create_directory(home + "/elsewhere");
  // The directory changes before the first byte goes out, so a port that resolved the name only on
  // opening the file would create it in elsewhere.
  ASSERT_EQ(chdir((home + "/elsewhere").c_str()), 0);
  EXPECT_EQ(printerStatus(0), kReady);
  EXPECT_EQ(printerPrint(0, 'A'), kReady);
  EXPECT_EQ(printerPrint(0, '\0'), kReady);
  EXPECT_TRUE(endPrinterJob(0));
  ASSERT_EQ(chdir(home.c_str()), 0);
  // The length is given because a NUL is printed like any other byte, and a plain literal would
  // end at it.
  EXPECT_EQ(readFile("out.txt"), std::string("A\0", 2));
  EXPECT_FALSE(std::filesystem::exists(home + "/elsewhere/out.txt"));
}

TEST_F(PrinterPortsTest, TheSameTextAgainKeepsTheJobAndAnotherEndsIt) {
  ASSERT_TRUE(setPrinterConnection(0, "file:PRN.TXT"));
  ASSERT_EQ(printerPrint(0, 'a'), kReady);
  // If this ended the job, the next status would start a new one and answer kReady, and the
  // removed file would go unnoticed.
  setPrinterConnection(0, "file:PRN.TXT");
  std::filesystem::remove(home + "/PRN.TXT");
  EXPECT_EQ(printerStatus(0), bits::ioError) << "the open job found its file gone";
  EXPECT_EQ(printerStatus(0), kReady) << "and the next request starts a new one";
  ASSERT_EQ(printerPrint(0, 'b'), kReady);
  setPrinterConnection(0, "file:OTHER.TXT");
  setPrinterConnection(0, "file:PRN.TXT");
  // Going to OTHER.TXT and back ended the job that wrote "b". Asking for the status afterwards
  // must not empty the file.
  EXPECT_EQ(printerStatus(0), kReady);
  EXPECT_EQ(readFile("PRN.TXT"), "b");
}

TEST_F(PrinterPortsTest, ADeviceWithNoStatusToGiveIsReadyWhileItTakesBytes) {
  ASSERT_TRUE(setPrinterConnection(0, "device:/dev/null"));
  EXPECT_EQ(printerStatus(0), kReady);
  EXPECT_EQ(printerPrint(0, 'x'), kReady);
  // Linux opens /dev/full like any device but fails each write to it for lack of space, so the
  // fault shows only when a byte is printed, and as ioError, not timeOut.
  ASSERT_TRUE(setPrinterConnection(0, "device:/dev/full"));
  EXPECT_EQ(printerStatus(0), kReady);
  EXPECT_EQ(printerPrint(0, 'x'), bits::ioError);
}

// A pty's slave that nobody reads stands in for a printer that stays busy:
// its writes stop being taken once the buffer is full.
TEST_F(PrinterPortsTest, ABusyDeviceTimesOutAfterTheBiosWait) {
  // O_NOCTTY keeps the pty from becoming the test's controlling terminal. The slave can be opened
  // only after grantpt and unlockpt, and the master stays open because closing it would hang up
  // the slave instead of leaving it busy.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  ASSERT_TRUE(setPrinterConnection(0, std::string("device:") + ptsname(master)));
  ASSERT_EQ(printerStatus(0), kReady);
  std::uint8_t status = kReady;
  // The count bounds the loop should the buffer never fill, and shows afterwards that the device
  // took bytes before it went busy.
  int taken = 0;
  while (taken < (1 << 20) && (status = printerPrint(0, 'x')) == kReady) ++taken;
  EXPECT_EQ(status, bits::timeOut);
  EXPECT_GT(taken, 0);
  const std::uint64_t before = monotonicMs();
  EXPECT_EQ(printerPrint(0, 'x'), bits::timeOut);
  EXPECT_EQ(monotonicMs() - before, kPrinterBusyTimeOutMs) << "the wait is the BIOS's, on the program's clock";
  resetPrinters();
  close(master);
}

}  // namespace
