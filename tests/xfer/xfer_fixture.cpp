/*
 * Records what the user would see while the program waits, and feeds it keys on a timetable. SetUp
 * registers watch as a wait source, so each wait compares the screen with the last page kept and
 * stores it if it changed. A test schedules its keys with pressLater, calls the program, and then
 * searches the records through pageWith and boxesSeen. The records are shared by the whole file,
 * so SetUp empties them and TearDown removes the watcher before the base fixture goes.
 */
#include "tests/xfer/xfer_fixture.h"

#include "core/main_loop.h"
#include "ground/session.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/line/line_port.h"
#include "platform/pc/text_page.h"
#include "serial/driver.h"
#include "ui/screen.h"
#include "xfer/transfer.h"

namespace {

// pageWith hands out pointers into this vector. They hold until a new page is added or forgetSeen
// is called, so a test should finish with one before it lets the program wait again.
std::vector<std::string> pages;
std::vector<std::pair<std::string, std::string>> boxes;

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  // A blank row has no first character to cut from, so it gives an empty string.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void watch(void*, const pollfd*, int) {
  std::string now = TransferTest::page();
  // The comparison is with the latest page alone: A, B, A gives three records, but a screen that
  // stands still gives one.
  if (pages.empty() || pages.back() != now) pages.push_back(now);
  // A message box is known by its title on row 10; its two lines are columns 24 to 56 of rows 11
  // and 12. The same box twice in a row counts once.
  if (TransferTest::rowOf(now, 10).find(" Message ") != std::string::npos) {
    std::pair<std::string, std::string> box{trimmed(TransferTest::rowOf(now, 11).substr(23, 33)),
                                            trimmed(TransferTest::rowOf(now, 12).substr(23, 33))};
    if (boxes.empty() || boxes.back() != box) boxes.push_back(box);
  }
}

}  // namespace

void TransferTest::SetUp() {
  SpineTest::SetUp();
  pages.clear();
  boxes.clear();
  for (ProtocolEntry& entry : setupRecord.protocols) entry = ProtocolEntry{};
  uploadFileDir.clear();
  zmodemReceiveOption = kZmodemResume;
  // The source adds no descriptors to the wait; it is there for its callback.
  const auto noDescriptors = [](void*, pollfd*, int, std::uint64_t*) { return 0; };
  watcher_ = platform::addWaitSource({nullptr, noDescriptors, watch});
}

void TransferTest::TearDown() {
  platform::removeWaitSource(watcher_);
  SpineTest::TearDown();
}

void TransferTest::setProtocol(char letter, const std::string& name, const std::string& command,
                               const std::string& upload, const std::string& download, const std::string& autoStart,
                               bool askName, bool useDownloadDir, bool autoStartOn) {
  ProtocolEntry& entry = setupRecord.protocol(letter);
  entry.name = std::string_view(name);
  entry.command = std::string_view(command);
  entry.uploadParams = std::string_view(upload);
  entry.downloadParams = std::string_view(download);
  entry.autoStartText = std::string_view(autoStart);
  entry.askNameOnDownload = askName ? 1 : 0;
  entry.useDownloadDir = useDownloadDir ? 1 : 0;
  entry.autoStartEnabled = autoStartOn ? 1 : 0;
}

void TransferTest::pressLater(const std::string& keys) {
  std::uint64_t at = platform::monotonicMs();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    at += 10;
    // "\x01" takes the next character as a scan code and sends character 0 with it. As the last
    // character it has nothing to take and goes out as a plain key. Keys are 10 ms apart, so "c"
    // and an up arrow arrive after 10 and 20 ms.
    if (keys[i] == '\x01' && i + 1 < keys.size()) {
      platform::keyboardPushAt(at, platform::biosKey(static_cast<std::uint8_t>(keys[++i]), 0));
    } else {
      platform::keyboardPushAt(at, platform::biosKey(0, static_cast<std::uint8_t>(keys[i])));
    }
  }
}

const std::vector<std::string>& TransferTest::pagesSeen() { return pages; }

void TransferTest::forgetSeen() {
  pages.clear();
  boxes.clear();
}

const std::string* TransferTest::pageWith(int row, int column, const std::string& text) {
  for (const std::string& p : pages)
    if (rowOf(p, row).compare(static_cast<std::size_t>(column - 1), text.size(), text) == 0) return &p;
  return nullptr;
}

std::string TransferTest::rowOf(const std::string& page, int row) {
  std::string text;
  for (int c = 1; c <= 80; ++c) text.push_back(page[cellOffset(row, c)]);
  return text;
}

std::uint8_t TransferTest::attrOf(const std::string& page, int row, int column) {
  // A cell's attribute is the byte after its character.
  return static_cast<std::uint8_t>(page[cellOffset(row, column) + 1]);
}

const std::vector<std::pair<std::string, std::string>>& TransferTest::boxesSeen() { return boxes; }

std::string TransferTest::page() {
  // The length is given because a page may hold zero bytes. The copy keeps a record unchanged when
  // the screen is redrawn.
  return std::string(reinterpret_cast<const char*>(platform::textPage), kScreenImageBytes);
}

void TransferTest::runLoopUntilQuiet() {
  int quiet = 0;
  // One empty pass proves little, so 50 in a row are needed and any received data starts the count
  // again. The upper limit ends the loop if the line never goes quiet.
  for (int i = 0; i < 200000 && quiet < 50; ++i) {
    quiet = receiveEmpty() ? quiet + 1 : 0;
    mainLoopPass();
  }
}
