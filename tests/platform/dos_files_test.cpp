/*
 * Exercises DOS-style file access on top of a Unix file system, with results reported as DOS error
 * numbers. Names go through a resolver that accepts backslashes and ignores letter case, so a test
 * often creates a file in one spelling and reaches it in another. Files are prepared and inspected
 * with the fixture's helpers or the standard library, which keeps the calls under test from
 * vouching for themselves. Where Unix would allow more than DOS did, as with renames and deletes,
 * the DOS rule is expected.
 */
#include "platform/dos/dos_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/headless.h"

using DosFilesTest = HeadlessTest;
using namespace platform;

// Each part of the path is matched on its own against what is on disk, and a drive prefix such as
// C: is dropped.
TEST_F(DosFilesTest, DosNamesResolveWithBackslashesAndAnyLetterCase) {
  writeFile("Binary/t_00001.bin", "x");
  writeFile("PHONE/TELVOR.DIR", "y");
  EXPECT_EQ(resolveDosName("BINARY\\T_00001.BIN"), "Binary/t_00001.bin");
  EXPECT_EQ(resolveDosName("phone\\telvor.dir"), "PHONE/TELVOR.DIR");
  EXPECT_EQ(resolveDosName("C:PHONE\\TELVOR.DIR"), "PHONE/TELVOR.DIR");
  // A missing name keeps the spelling it was given, under the matched folder.
  EXPECT_EQ(resolveDosName("binary\\T_00002.BIN"), "Binary/T_00002.BIN");
  EXPECT_EQ(resolveDosName("/tmp"), "/tmp");
}

TEST_F(DosFilesTest, CreateWriteReadSeekAndSize) {
  DosFile file;
  ASSERT_EQ(file.create("DATA.BIN"), dosError::none);
  ASSERT_EQ(file.write("hello world", 11), dosError::none);
  std::uint32_t size = 0;
  EXPECT_EQ(file.size(&size), dosError::none);
  EXPECT_EQ(size, 11u);
  ASSERT_EQ(file.seek(6), dosError::none);
  char buffer[16] = {};
  std::size_t got = 0;
  // Asking for 16 bytes with only 5 left is a short read, not an error: the count tells how many
  // bytes of the buffer are valid.
  EXPECT_EQ(file.read(buffer, sizeof buffer, &got), dosError::none);
  EXPECT_EQ(std::string(buffer, got), "world");
  EXPECT_EQ(file.close(), dosError::none);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(file.read(buffer, 1, &got), dosError::fileNotOpen);
}

TEST_F(DosFilesTest, OpenErrorsGiveDosNumbers) {
  DosFile file;
  EXPECT_EQ(file.open("MISSING.TXT", DosOpenMode::read), dosError::fileNotFound);
  // A missing folder and a missing file give different errors, so the resolver must tell which
  // part of the path failed.
  EXPECT_EQ(file.open("NODIR\\MISSING.TXT", DosOpenMode::read), dosError::pathNotFound);
  EXPECT_EQ(file.create("NODIR\\NEW.TXT"), dosError::pathNotFound);
  ASSERT_EQ(dosMakeDir("SUB"), dosError::none);
  EXPECT_EQ(file.open("SUB", DosOpenMode::read), dosError::accessDenied);
  EXPECT_EQ(dosDelete("MISSING.TXT"), dosError::fileNotFound);
}

TEST_F(DosFilesTest, CreateNewTakesOnlyANameThatIsNotThere) {
  writeFile("Old.Txt", "keep");
  std::filesystem::create_directory(home + "/SUB");
  // The link's target does not exist. An exists() check follows links, so it would report the name
  // as free; creating through it would make elsewhere.txt.
  std::filesystem::create_symlink(home + "/elsewhere.txt", home + "/LINK.TXT");
  DosFile file;
  EXPECT_EQ(file.createNew("OLD.TXT"), dosError::fileExists) << "in another letter case too";
  EXPECT_EQ(file.createNew("SUB"), dosError::fileExists);
  EXPECT_EQ(file.createNew("LINK.TXT"), dosError::fileExists) << "a link is not followed, not even a dangling one";
  EXPECT_FALSE(std::filesystem::exists(home + "/elsewhere.txt"));
  EXPECT_EQ(file.createNew("NODIR\\NEW.TXT"), dosError::pathNotFound);
  ASSERT_EQ(file.createNew("NEW.TXT"), dosError::none);
  EXPECT_EQ(file.write("x", 1), dosError::none);
  file.close();
  EXPECT_EQ(readFile("Old.Txt"), "keep");
  EXPECT_EQ(readFile("NEW.TXT"), "x");
}

TEST_F(DosFilesTest, RenameRefusesToReplaceAnExistingFile) {
  writeFile("A.TXT", "a");
  writeFile("B.TXT", "b");
  // A plain POSIX rename would silently replace B.TXT, so the target has to be checked for first.
  EXPECT_EQ(dosRename("A.TXT", "B.TXT"), dosError::accessDenied);
  EXPECT_EQ(readFile("B.TXT"), "b");
  EXPECT_EQ(dosRename("a.txt", "C.TXT"), dosError::none);
  EXPECT_EQ(readFile("C.TXT"), "a");
}

TEST_F(DosFilesTest, TextLinesEndInCrLfOrLfAndCtrlZEndsTheFile) {
  // The hex escape ends at the i, which is no hex digit, so the byte is 1Ah. The text before it
  // still counts as a line though no line end follows, the blank line is kept, and "more" is never
  // reached even though it stands on a line of its own.
  writeFile("FIELDS.DAT", "one\r\ntwo\nthree\r\n\r\nlast\x1Aignored\nmore\n");
  DosFile file;
  ASSERT_EQ(file.open("FIELDS.DAT", DosOpenMode::read), dosError::none);
  DosTextReader reader(file);
  std::vector<std::string> lines;
  for (std::string line; reader.readLine(line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "", "last"}));
}

// A question mark also matches no character at the end of a part, so five of them accept the three
// digits of T_001, while a single one cannot cover the two in T_12. A mask without a dot asks for
// an empty extension: * takes README but not LOGON.SCR.
TEST_F(DosFilesTest, MasksMatchNameAndExtensionSeparately) {
  struct Case {
    const char* mask;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.scr", "LOGON.SCR", true}, {"*.SCR", "logon.scr", true}, {"*.scr", "logon.scx", false},
      {"*.*", "README", true},      {"*", "README", true},        {"*", "LOGON.SCR", false},
      {"T_?????.BIN", "T_00001.BIN", true}, {"T_?????.BIN", "T_001.BIN", true}, {"T_?.BIN", "T_12.BIN", false},
      {"A*.TXT", "ABC.TXT", true},  {"A*.TXT", "BAC.TXT", false},
  };
  for (const auto& c : cases) EXPECT_EQ(dosMaskMatches(c.mask, c.name), c.matches) << c.mask << " " << c.name;
}

TEST_F(DosFilesTest, DirectorySearchListsFilesOfTheMaskOnly) {
  writeFile("SCRIPT/logon.scr", "");
  writeFile("SCRIPT/MAIL.SCR", "");
  writeFile("SCRIPT/notes.txt", "");
  writeFile("SCRIPT/.hidden.scr", "");
  // A folder whose name fits the mask; the attributes asked for do not include folders, so it must
  // stay out of the list, as must the dot file.
  std::filesystem::create_directories(std::filesystem::path(home) / "SCRIPT/DIR.SCR");
  std::vector<std::string> names;
  for (const auto& e : dosFindFiles("script\\*.SCR", dosAttr::readOnly | dosAttr::archive)) names.push_back(e.name);
  // Directory order is not fixed, so the names are sorted. The sort is by byte value, which puts
  // capital M before small l.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"MAIL.SCR", "logon.scr"}));
  EXPECT_TRUE(dosFindFiles("NOWHERE\\*.*", dosAttr::archive).empty());
}

TEST_F(DosFilesTest, FreeSpaceIsClampedToThirtyTwoBits) {
  setDiskFreeOverride(200000);
  EXPECT_EQ(diskFree(), 200000);
  // 8 GiB is 8,589,934,592 bytes, beyond the signed 32-bit maximum of 2,147,483,647, so the result
  // stops there instead of wrapping. A negative override passes through unchanged.
  setDiskFreeOverride(8LL * 1024 * 1024 * 1024);
  EXPECT_EQ(diskFree(), INT32_MAX);
  setDiskFreeOverride(-1);
  EXPECT_EQ(diskFree(), -1);
  clearDiskFreeOverride();
  EXPECT_GE(diskFree(), 0);
}

// Existence does not depend on content: HERE.TXT has no bytes and still counts.
TEST_F(DosFilesTest, FileExistsIsFalseForEmptyNamesAndFolders) {
  writeFile("HERE.TXT", "");
  EXPECT_TRUE(dosFileExists("here.txt"));
  EXPECT_FALSE(dosFileExists(""));
  EXPECT_FALSE(dosFileExists("GONE.TXT"));
  ASSERT_EQ(dosMakeDir("FOLDER"), dosError::none);
  EXPECT_FALSE(dosFileExists("FOLDER"));
}

TEST_F(DosFilesTest, AFifoIsRefusedWithoutHangingAndDevicesStillOpen) {
  ASSERT_EQ(mkfifo((home + "/PIPE").c_str(), 0644), 0);
  DosFile file;
  // An ordinary blocking open of a FIFO waits for the other end, and nobody opens it here, so the
  // file type has to be noticed before that can happen.
  EXPECT_EQ(file.open("PIPE", DosOpenMode::read), dosError::accessDenied);
  EXPECT_EQ(file.open("pipe", DosOpenMode::write), dosError::accessDenied);
  EXPECT_EQ(file.create("PIPE"), dosError::accessDenied);
  EXPECT_FALSE(dosFileExists("PIPE"));
  ASSERT_EQ(file.create("/dev/null"), dosError::none);  // as DOS opened NUL
  EXPECT_EQ(file.write("x", 1), dosError::none);
}

TEST_F(DosFilesTest, AReadOnlyFileIsNotDeleted) {
  writeFile("KEEP.DIR", "entries");
  ASSERT_EQ(chmod((home + "/KEEP.DIR").c_str(), 0444), 0);
  // Unix decides deletion by the folder's permissions, not the file's, so a bare unlink would
  // succeed here. The file's own write permission has to be consulted to act like the DOS
  // read-only attribute.
  EXPECT_EQ(dosDelete("KEEP.DIR"), dosError::accessDenied);
  EXPECT_EQ(readFile("KEEP.DIR"), "entries");
  ASSERT_EQ(chmod((home + "/KEEP.DIR").c_str(), 0644), 0);
  EXPECT_EQ(dosDelete("KEEP.DIR"), dosError::none);
}
