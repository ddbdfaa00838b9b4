// The 8.5 directory file as the dialer reads and writes it: byte for byte,
// through a temporary file, for its owner alone, and a damaged file opened
// with notices and kept.
#include "ground/dir_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "dirconv/conversion.h"
#include "dirconv/converter_state.h"
#include "ground/dir_entry.h"
#include "platform/dos/dos_files.h"
#include "tests/dirconv/dirconv_fixture.h"

namespace {

namespace fs = std::filesystem;

// Adds a PHONE folder and a fixed figure for free disk space to what DirconvTest sets up, so a
// save here does not hang on the room left on the host.
class DirFileTest : public DirconvTest {
 protected:
  void SetUp() override {
    DirconvTest::SetUp();
    platform::setDiskFreeOverride(10'000'000);
    fs::create_directories(home + "/PHONE");
  }
  std::string directoryBytes() { return readFile("PHONE/TELVOR.DIR"); }
  // A file that stat cannot reach gives 0, so a missing file fails a comparison with 0600. The
  // mask drops the file type bits of st_mode.
  unsigned modeOf(const std::string& name) {
    struct stat st {};
    return ::stat((home + "/" + name).c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
  }
};

TEST_F(DirFileTest, AFileMadeByTheConverterComesBackByteForByteButTheFieldEdited) {
  writeFile("PHONE/TELVOR.DIR", realisticOldDirectory(4));
  checkAndConvert();
  const std::string converted = directoryBytes();
  ASSERT_EQ(converted.size(), 4 * kDirRecord85Size) << "the converter ran";

  DirectoryFile dir;
  ASSERT_EQ(loadDirectoryFile(kDirectoryFile, dir), DirLoad::loaded);
  EXPECT_TRUE(dir.notices.empty()) << dir.notices.front();
  ASSERT_EQ(dir.entries.size(), 4u);
  // Saved once before any edit: load and save alone must keep the pattern bytes behind each text,
  // so a difference found further down comes from setFieldText.
  ASSERT_EQ(saveDirectoryFile(kDirectoryFile, dir), 0);
  EXPECT_TRUE(sameBytes(directoryBytes(), converted)) << "nothing changed, nothing differs";

  const DirTextField& password = *dirTextFieldAt(394);
  setFieldText(dir.entries[2], password, "newpw");
  ASSERT_EQ(saveDirectoryFile(kDirectoryFile, dir), 0);
  const std::string saved = directoryBytes();
  ASSERT_EQ(saved.size(), converted.size());
  // The third record starts at 2 * 723 = 1446 and the field lies 394 bytes into it, so its length
  // byte is at 1840. The range covers that byte and the full capacity behind it; nothing outside
  // it may change.
  const std::size_t from = 2 * kDirRecord85Size + password.offset, to = from + 1 + password.capacity;
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (i >= from && i < to) continue;
    ASSERT_EQ(saved[i], converted[i]) << "byte " << i << " changed";
  }
  EXPECT_EQ(saved.substr(from, 6), "\x05newpw");
  // The converted field has pattern bytes behind its text. They must be cleared up to the
  // capacity, or parts of an older password would stay in the file.
  EXPECT_EQ(saved.substr(from + 6, to - from - 6), std::string(to - from - 6, '\0')) << "nothing of the old password";
}

TEST_F(DirFileTest, ItIsWrittenForItsOwnerAloneThroughATemporaryFile) {
  // The directory starts with mode 0644 and the stale temporary file with 0666, so the 0600
  // checked at the end can come from neither.
  writeFile("PHONE/TELVOR.DIR", std::string(2 * kDirRecord85Size, '\0'));
  ::chmod((home + "/PHONE/TELVOR.DIR").c_str(), 0644);
  DirectoryFile dir;
  ASSERT_EQ(loadDirectoryFile(kDirectoryFile, dir), DirLoad::loaded);
  dir.entries.push_back(newDirEntry());
  // Whatever a crash left of an earlier save is replaced, not added to.
  writeFile("PHONE/TELVOR.$$$", "left from before");
  ::chmod((home + "/PHONE/TELVOR.$$$").c_str(), 0666);
  ASSERT_EQ(saveDirectoryFile(kDirectoryFile, dir), 0);
  // Three records are 2169 bytes; the 16 bytes of the stale text would show here if the save had
  // appended to them.
  EXPECT_EQ(directoryBytes().size(), 3 * kDirRecord85Size);
  EXPECT_EQ(modeOf("PHONE/TELVOR.DIR"), 0600u);
  EXPECT_EQ(filesPresent(), std::vector<std::string>{"PHONE/TELVOR.DIR"});
}

TEST_F(DirFileTest, AFailedSaveLeavesTheFileAsItWas) {
  const std::string before(kDirRecord85Size, 'a');
  writeFile("PHONE/TELVOR.DIR", before);
  DirectoryFile dir;
  ASSERT_EQ(loadDirectoryFile(kDirectoryFile, dir), DirLoad::loaded);
  // With no entries to write, a save that emptied the file before it failed would leave 0 bytes
  // instead of the 723 in before.
  dir.entries.clear();
  fs::create_directories(home + "/PHONE/TELVOR.$$$");  // the temporary file cannot be made
  EXPECT_NE(saveDirectoryFile(kDirectoryFile, dir), 0);
  EXPECT_EQ(directoryBytes(), before);
}

TEST_F(DirFileTest, AMissingFileIsAnEmptyDirectoryAndTheFolderIsMadeForIt) {
  fs::remove_all(home + "/PHONE");
  DirectoryFile dir;
  EXPECT_EQ(loadDirectoryFile(kDirectoryFile, dir), DirLoad::missing);
  EXPECT_TRUE(dir.entries.empty());
  dir.entries.push_back(newDirEntry());
  ASSERT_EQ(saveDirectoryFile(kDirectoryFile, dir), 0);
  EXPECT_EQ(directoryBytes().size(), kDirRecord85Size);
}

TEST_F(DirFileTest, FilesThatAreNoDirectoryOfThisLayoutAreNotOpened) {
  // These 2073 bytes are three whole records of 691, but two of 723 with 627 left over.
  const std::string old = oldDirectory(3);
  writeFile("PHONE/TELVOR.DIR", old);
  DirectoryFile dir;
  EXPECT_EQ(loadDirectoryFile(kDirectoryFile, dir), DirLoad::oldLayout);
  EXPECT_NE(dirLoadText(DirLoad::oldLayout, kDirectoryFile, 0).find("dirconv converts it"), std::string::npos);
  EXPECT_EQ(directoryBytes(), old);

  fs::resize_file(home + "/PHONE/TELVOR.DIR", (kMaxDirEntries + 1) * kDirRecord85Size);
  EXPECT_EQ(loadDirectoryFile(kDirectoryFile, dir), DirLoad::tooLarge);
  EXPECT_TRUE(dir.entries.empty());

  fs::remove(home + "/PHONE/TELVOR.DIR");
  // A folder under the file's name exists but cannot be read as a file, which sets unreadable
  // apart from missing. The error code starts at 0, so a value in it comes from the load.
  fs::create_directories(home + "/PHONE/TELVOR.DIR");
  std::uint16_t error = 0;
  EXPECT_EQ(loadDirectoryFile(kDirectoryFile, dir, &error), DirLoad::unreadable);
  EXPECT_NE(error, 0);
}

TEST_F(DirFileTest, ADamagedFileOpensWithNoticesAndIsKeptBeforeItIsReplaced) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t entries;
    std::string notice;  // a part of the one notice
  };
  // Two whole records, so the size is sound and just two length bytes are wrong. Both are in entry
  // 2, which shows that they are gathered into one notice.
  std::string overlong(2 * kDirRecord85Size, '\0');
  overlong[kDirRecord85Size + 0] = 30;    // entry 2's name: 23 at most
  overlong[kDirRecord85Size + 342] = 26;  // its logon name: 25 at most
  // The short tail is filled with 1, so a length byte read from it is 1 and no overlong text adds
  // a second notice. Its 823 bytes are one whole record and 100 bytes of the next.
  const Case cases[] = {
      {"a short tail", std::string(kDirRecord85Size + 100, '\x01'), 2, "ends 100 bytes into entry 2"},
      {"one byte", std::string(1, '\0'), 1, "ends 1 bytes into entry 1"},
      {"texts too long", overlong, 2, "entry 2: Board name, Logon name reach past their fields"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("PHONE/TELVOR.DIR", c.bytes);
    DirectoryFile dir;
    ASSERT_EQ(loadDirectoryFile(kDirectoryFile, dir), DirLoad::loaded);
    EXPECT_EQ(dir.entries.size(), c.entries);
    ASSERT_EQ(dir.notices.size(), 1u);
    EXPECT_NE(dir.notices[0].find(c.notice), std::string::npos) << dir.notices[0];

    // Every byte read is in the entries; the first save keeps the file as
    // it was, then writes whole entries.
    std::string copy;
    ASSERT_EQ(saveDirectoryFile(kDirectoryFile, dir, &copy), 0);
    EXPECT_EQ(copy, "PHONE\\TELVOR.BAD");
    EXPECT_EQ(readFile("PHONE/TELVOR.BAD"), c.bytes);
    EXPECT_EQ(modeOf("PHONE/TELVOR.BAD"), 0600u);
    const std::string saved = directoryBytes();
    EXPECT_EQ(saved.size(), c.entries * kDirRecord85Size);
    // What was read stands unchanged at the front, lengths out of range included, and zeros fill
    // the last entry: 1446 - 823 = 623 of them for the short tail. In the overlong case nothing is
    // left to fill, and substr at the very end gives an empty string.
    EXPECT_EQ(saved.substr(0, c.bytes.size()), c.bytes);
    EXPECT_EQ(saved.substr(c.bytes.size()), std::string(saved.size() - c.bytes.size(), '\0'));
    // Saved again, it is a sound file: no second copy.
    copy.clear();
    ASSERT_EQ(saveDirectoryFile(kDirectoryFile, dir, &copy), 0);
    EXPECT_TRUE(copy.empty());
    // Frees the name, or the next case would be kept as TELVOR.B01 and fail the check for .BAD.
    fs::remove(home + "/PHONE/TELVOR.BAD");
  }
}

TEST_F(DirFileTest, AnEarlierCopyOfADamagedFileIsNeverWrittenOver) {
  writeFile("PHONE/TELVOR.BAD", "the first");
  writeFile("PHONE/TELVOR.B01", "the second");
  // Five bytes are no whole record, so the save needs a copy; with .BAD and .B01 taken, the next
  // name is .B02.
  writeFile("PHONE/TELVOR.DIR", "short");
  DirectoryFile dir;
  ASSERT_EQ(loadDirectoryFile(kDirectoryFile, dir), DirLoad::loaded);
  std::string copy;
  ASSERT_EQ(saveDirectoryFile(kDirectoryFile, dir, &copy), 0);
  EXPECT_EQ(copy, "PHONE\\TELVOR.B02");
  EXPECT_EQ(readFile("PHONE/TELVOR.BAD"), "the first");
  EXPECT_EQ(readFile("PHONE/TELVOR.B01"), "the second");
  EXPECT_EQ(readFile("PHONE/TELVOR.B02"), "short");

  // With every name taken nothing is replaced.
  for (int n = 2; n <= 99; ++n) writeFile("PHONE/TELVOR.B" + std::string(n < 10 ? "0" : "") + std::to_string(n), "x");
  // The save above left a sound file, so it is damaged and loaded again; otherwise no copy would
  // be called for and the save could succeed.
  writeFile("PHONE/TELVOR.DIR", "short");
  ASSERT_EQ(loadDirectoryFile(kDirectoryFile, dir), DirLoad::loaded);
  EXPECT_NE(saveDirectoryFile(kDirectoryFile, dir), 0);
  EXPECT_EQ(directoryBytes(), "short");
}

}  // namespace
