// Printer echo: "@PRINTER" and the main loop's echo, on the printers a
// connection text names (a file, a device, lp) and on a test's own printer
// for the status bits no host printer can be made to show.
#include "core/printer.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "ground/session.h"
#include "platform/dos/console.h"
#include "platform/dos/wait.h"
#include "platform/pc/printer.h"
#include "tests/core/support/screen_watch.h"
#include "tests/core/support/spine_fixture.h"
#include "tests/support/needed_tools.h"

namespace {

namespace bits = platform::printer_bits;

// The printer reset (ESC "@" 0) and the quality selection (ESC "x" 0) that
// switching on sends, and the line end that switching off sends.
const std::string kSwitchedOn("\x1b@\0\x1bx\0", 6);
const std::string kSwitchedOff = "\n\r";

const ShownBox kNotReady{"Printer not ready", "Port #1"};
const ShownBox kOn{"Printer is now On", "Port #1"};
const ShownBox kOff{"Printer is now Off", "Port #1"};

class PrinterTest : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    platform::resetPrinters();
    terminalOptions.terminalKind = terminalAnsi;
    platform::consoleSetWindow(1, 1, 80, terminalRows);
    const char* path = std::getenv("PATH");
    pathBefore_ = path ? path : "";
    watch.emplace();
  }
  void TearDown() override {
    watch.reset();
    platform::resetPrinters();
    ::setenv("PATH", pathBefore_.c_str(), 1);
    SpineTest::TearDown();
  }
  void receive(const std::string& bytes) {
    for (const char c : bytes) handleReceivedByte(static_cast<std::uint8_t>(c));
  }
  std::vector<ShownBox> boxes() const { return watch->boxes(); }

  // A program called lp in a folder put first on PATH: it records its
  // arguments, one a line, in lp.args and its input in lp.job beside it,
  // and ends with exitCode.
  void installFakeLp(int exitCode) {
    const std::string bin = home + "/bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin + "/lp") << "#!/bin/sh\n"
                               << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << bin << "/lp.args\"\n"
                               << "cat > \"" << bin << "/lp.job\"\n"
                               << "exit " << exitCode << "\n";
    ::chmod((bin + "/lp").c_str(), 0755);
    ::setenv("PATH", (bin + ":" + pathBefore_).c_str(), 1);
  }

  std::optional<ScreenWatch> watch;

 private:
  std::string pathBefore_;
};

// A printer whose status the test sets.
struct TestPrinter {
  std::uint8_t status = bits::selected | bits::notBusy;
  std::string printed;
};
const platform::PrinterOps testPrinterOps = {
    [](void* p) { return static_cast<TestPrinter*>(p)->status; },
    [](void* p, std::uint8_t byte) {
      auto& printer = *static_cast<TestPrinter*>(p);
      printer.printed.push_back(static_cast<char>(byte));
      return printer.status;
    },
    [](void*) { return true; },
    nullptr,
};

TEST_F(PrinterTest, AFilePrinterGetsExactlyTheEchoedText) {
  writeFile("PRN.TXT", "earlier job|");
  ASSERT_TRUE(platform::setPrinterConnection(0, "file:PRN.TXT"));
  togglePrinter();
  ASSERT_TRUE(printerEcho);
  receive("Hello \x1b[1;31mthere\x1b[0m\r\n\x1b[2J");
  togglePrinter();
  EXPECT_FALSE(printerEcho);
  EXPECT_EQ(readFile("PRN.TXT"), "earlier job|" + kSwitchedOn + "Hello there\r\n" + kSwitchedOff);
  EXPECT_EQ(boxes(), (std::vector<ShownBox>{kOn, kOff}));
}

TEST_F(PrinterTest, APrinterThatCannotTakeBytesIsNotReadyAndTheEchoStaysOff) {
  writeFile("plain.txt", "");
  std::filesystem::create_directory(home + "/nolp");
  const char* const connections[] = {
      "none",
      "file:NOWHERE/PRN.TXT",
      "device:/dev/full",      // takes nothing: no space left on it
      "device:/no/such/device",
      "device:plain.txt",      // not a device
      "lp:office",             // with no lp program to be found
  };
  for (const char* connection : connections) {
    watch->clear();
    ::setenv("PATH", (home + "/nolp").c_str(), 1);
    ASSERT_TRUE(platform::setPrinterConnection(0, connection)) << connection;
    togglePrinter();
    EXPECT_FALSE(printerEcho) << connection;
    EXPECT_EQ(boxes(), std::vector<ShownBox>{kNotReady}) << connection;
    receive("x");  // the main loop prints nothing
    platform::setPrinterConnection(0, "none");
  }
  EXPECT_FALSE(std::filesystem::exists(home + "/NOWHERE"));
}

TEST_F(PrinterTest, OnlyASelectedPrinterWithPaperAndNoErrorPrints) {
  const struct {
    std::uint8_t status;
    bool prints;
  } cases[] = {
      {bits::selected | bits::notBusy, true},
      {bits::selected | bits::notBusy | bits::acknowledge, true},
      {bits::selected | bits::outOfPaper | bits::notBusy, false},
      {bits::notBusy, false},
      {bits::selected | bits::ioError, false},
      {bits::selected | bits::timeOut, false},
      {0, false},
  };
  for (const auto& c : cases) {
    watch->clear();
    TestPrinter printer{c.status, {}};
    platform::attachPrinter(0, &testPrinterOps, &printer);
    togglePrinter();
    EXPECT_EQ(printerEcho, c.prints) << int(c.status);
    EXPECT_EQ(boxes(), std::vector<ShownBox>{c.prints ? kOn : kNotReady}) << int(c.status);
    EXPECT_EQ(printer.printed, c.prints ? kSwitchedOn : "") << int(c.status);
    EXPECT_EQ(printChar(0, 'A'), c.prints);
    printerEcho = false;
    platform::setPrinterConnection(0, "none");
  }
}

TEST_F(PrinterTest, APrinterRunningOutOfPaperTurnsTheEchoOffAndTheSessionGoesOn) {
  TestPrinter printer;
  platform::attachPrinter(0, &testPrinterOps, &printer);
  togglePrinter();
  receive("one ");
  printer.status = bits::selected | bits::outOfPaper | bits::notBusy;
  receive("two ");
  EXPECT_FALSE(printerEcho);
  receive("three");
  EXPECT_EQ(boxes(), (std::vector<ShownBox>{kOn, kNotReady}));
  EXPECT_EQ(printer.printed, kSwitchedOn + "one ");
  EXPECT_EQ(columns(1, 1, 13), "one two three");
}

TEST_F(PrinterTest, AFileThatGoesAwayIsAPrinterSwitchedOff) {
  const struct {
    const char* what;
    void (*away)(const std::string& path);
    const char* left;  // what the file holds when the echo comes back
  } cases[] = {
      {"deleted", [](const std::string& path) { std::filesystem::remove(path); }, ""},
      {"replaced",
       [](const std::string& path) {
         std::ofstream(path + ".new") << "other";
         std::filesystem::rename(path + ".new", path);
       },
       "other"},
  };
  const std::string path = home + "/PRN.TXT";
  for (const auto& c : cases) {
    watch->clear();
    std::filesystem::remove(path);
    ASSERT_TRUE(platform::setPrinterConnection(0, "file:PRN.TXT"));
    togglePrinter();
    receive("before ");
    c.away(path);
    receive("after");
    EXPECT_FALSE(printerEcho) << c.what;
    EXPECT_EQ(boxes(), (std::vector<ShownBox>{kOn, kNotReady})) << c.what;
    // Switched on again, it prints to the file that is there now.
    togglePrinter();
    EXPECT_TRUE(printerEcho) << c.what;
    receive("again");
    togglePrinter();
    EXPECT_EQ(readFile("PRN.TXT"), c.left + kSwitchedOn + "again" + kSwitchedOff) << c.what;
    platform::setPrinterConnection(0, "none");
  }
}

TEST_F(PrinterTest, PortByteOneIsShownAsPortTwo) {
  setupRecord.printerPort = 1;
  ASSERT_TRUE(platform::setPrinterConnection(1, "file:LPT2.TXT"));
  togglePrinter();
  receive("on two");
  std::filesystem::remove(home + "/LPT2.TXT");
  receive("!");
  platform::pumpEvents();  // the box is gone before the next one
  platform::setPrinterConnection(1, "none");
  togglePrinter();
  const std::vector<ShownBox> shown = {
      {"Printer is now On", "Port #2"}, {"Printer not ready", "Port #2"}, {"Printer not ready", "Port #2"}};
  EXPECT_EQ(boxes(), shown);
  EXPECT_EQ(platform::printerStatus(0), 0) << "LPT1 has nothing attached";
}

TEST_F(PrinterTest, AQueuePrinterHandsTheJobToLpWhenTheEchoGoesOff) {
  TELVOR_NEED_PROGRAMS("sh", "cat");
  installFakeLp(0);
  // A queue name with a space stays one argument.
  ASSERT_TRUE(platform::setPrinterConnection(0, "lp:Office Laser"));
  togglePrinter();
  ASSERT_TRUE(printerEcho);
  receive("Page one\r\n\x1b[2J");
  togglePrinter();
  EXPECT_EQ(readFile("bin/lp.args"), "-d\nOffice Laser\n");
  EXPECT_EQ(readFile("bin/lp.job"), kSwitchedOn + "Page one\r\n" + kSwitchedOff);
  EXPECT_EQ(boxes(), (std::vector<ShownBox>{kOn, kOff}));

  // An lp that refuses the job says so when the echo goes off.
  watch->clear();
  installFakeLp(1);
  togglePrinter();
  receive("lost");
  togglePrinter();
  EXPECT_EQ(readFile("bin/lp.job"), kSwitchedOn + "lost" + kSwitchedOff);
  EXPECT_EQ(boxes(), (std::vector<ShownBox>{kOn, kNotReady, kOff}));
}

}  // namespace
