// The upload file picker (entry 32), the event notice (25) and the
// background entry (26), run for real.
#include <filesystem>
#include <string>

#include "ground/session.h"
#include "overlay/entries.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "tests/xfer/xfer_fixture.h"
#include "ui/frames.h"
#include "xfer/transfer.h"

namespace {

namespace fs = std::filesystem;

class UploadPickerTest : public TransferTest {
 protected:
  // Each file serves a check: Deep for walking down, notes.txt for walking up, .hidden for the
  // filter, and 1234 bytes for a size that is easy to find in a row.
  void SetUp() override {
    TransferTest::SetUp();
    writeFile("UPLOAD/b.zip", std::string(1234, 'b'));
    writeFile("UPLOAD/A.TXT", "a");
    writeFile("UPLOAD/Deep/inner.bin", "x");
    writeFile("UPLOAD/.hidden", "h");
    writeFile("notes.txt", "n");
  }
  // The keys are scheduled first because the entry returns only after a pick or Esc. The result is
  // the bare name or "|ESC|"; the folder comes back separately in uploadFileDir.
  std::string pick(const std::string& start, const std::string& keys) {
    pressLater(keys);
    OverlayArgs args;
    args.text = std::string_view(start);
    args.value = 1;
    entryUploadPicker(args);
    return args.result.str();
  }
  const std::string down = extendedKey(platform::scan::down);
};

TEST_F(UploadPickerTest, ListsFoldersFirstThenFilesWithTheirSizes) {
  EXPECT_EQ(pick("UPLOAD", "\x1B"), "|ESC|");
  const std::string* list = pageWith(4, 9, " ..\\");
  ASSERT_NE(list, nullptr);
  // Deep comes before A.TXT although D sorts after A, which shows that folders form a group of
  // their own.
  EXPECT_EQ(rowOf(*list, 5).substr(8, 6), " Deep\\");
  EXPECT_NE(rowOf(*list, 5).find("<folder>"), std::string::npos);
  EXPECT_EQ(rowOf(*list, 6).substr(8, 6), " A.TXT");
  EXPECT_EQ(rowOf(*list, 7).substr(8, 6), " b.zip");
  EXPECT_NE(rowOf(*list, 7).find("1234"), std::string::npos);
  EXPECT_EQ(rowOf(*list, 8).substr(8, 10), std::string(10, ' ')) << "no hidden files";
  EXPECT_NE(rowOf(*list, 3).find(home + "/UPLOAD"), std::string::npos) << "the folder on the frame";
}

TEST_F(UploadPickerTest, AFilePickedGivesItsNameAndItsFolder) {
  uploadFileDir = "OLD\\";
  // The rows are .., Deep, A.TXT and b.zip. The bar starts on Deep, so two downs reach b.zip and a
  // plain Enter opens the folder.
  EXPECT_EQ(pick("UPLOAD", down + down + "\r"), "b.zip");
  // The folder keeps its final backslash, so that a name can be put straight behind it. For the
  // home folder it is empty, as the notes.txt case below shows.
  EXPECT_EQ(uploadFileDir.view(), "UPLOAD\\");
  EXPECT_EQ(pick("UPLOAD", "\r" + down + "\r"), "inner.bin") << "into Deep, past its ..";
  EXPECT_EQ(uploadFileDir.view(), "UPLOAD\\Deep\\");
  EXPECT_EQ(pick("UPLOAD", "\b" + down + "\r"), "notes.txt") << "Backspace: one folder up";
  EXPECT_EQ(uploadFileDir.view(), "");
  EXPECT_EQ(pick("UPLOAD", "\r\b\r" + down + "\r"), "inner.bin") << "out of Deep with the bar on it, into it again";
  EXPECT_EQ(pick("UPLOAD", "b\r"), "b.zip") << "a letter goes to the next name with it";
  EXPECT_EQ(platform::dosCurrentDir(), home) << "walking changes no directory";
}

// The message does not end the picker: the same key string still picks a file, now from the home
// folder.
TEST_F(UploadPickerTest, AMissingUploadFolderIsSaidAndTheHomeFolderShown) {
  EXPECT_EQ(pick("GONE", down + down + "\r"), "notes.txt");
  ASSERT_FALSE(boxesSeen().empty());
  EXPECT_EQ(boxesSeen()[0].first, "No upload folder GONE");
  EXPECT_EQ(uploadFileDir.view(), "");
}

TEST_F(UploadPickerTest, AnEventNoticeShowsUntilAKeyAndTakesThatKeyOnly) {
  platform::keyboardPushText("x");  // typed before: stays
  const std::uint64_t start = platform::monotonicMs();
  // The key is due 300 ms after the start, and the notice must end just then. The "x" already
  // waiting must neither close it nor be lost, so it is still there to read afterwards.
  platform::keyboardPushAt(start + 300, platform::biosKey(0x1C, 13));
  OverlayArgs args;
  args.text = "transfer completed";
  entryEventNotice(args);
  EXPECT_EQ(platform::monotonicMs() - start, 300u);
  ASSERT_FALSE(boxesSeen().empty());
  EXPECT_EQ(boxesSeen()[0], std::make_pair(std::string("Transfer completed"), std::string("Any key goes on")));
  ASSERT_EQ(platform::keyboardPending(), 1);
  EXPECT_EQ(platform::readKey(), 'x');

  const std::uint64_t quiet = platform::monotonicMs();
  // The queue is empty now, so this call can end by its timeout alone.
  entryEventNotice(args);
  EXPECT_EQ(platform::monotonicMs() - quiet, messageDelay) << "no key: as long as a message box";
}

// With value 1 the entry empties the keyboard queue and shows nothing. With value 0 it shows a box
// and leaves the waiting "d" where it is.
TEST_F(UploadPickerTest, AfterATransferTheKeysTypedMeanwhileAreDropped) {
  platform::keyboardPushText("abc");
  OverlayArgs args;
  args.value = 1;
  entryBackground(args);
  EXPECT_EQ(platform::keyboardPending(), 0);
  EXPECT_TRUE(boxesSeen().empty());

  platform::keyboardPushText("d");
  args.value = 0;  // the @BACKGROUND key
  entryBackground(args);
  ASSERT_FALSE(boxesSeen().empty());
  EXPECT_EQ(boxesSeen()[0].second, "not available yet in this version");
  EXPECT_EQ(platform::keyboardPending(), 1);
}

}  // namespace
