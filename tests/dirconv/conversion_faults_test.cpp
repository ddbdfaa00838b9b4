// Read, write, delete and rename failures during a conversion and while the
// old directory is copied aside: whatever fails, the user's directory stays
// as it was (or, after its deletion, in its copy) and the converted entries
// that were written stay in the temporary file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dirconv/conversion.h"
#include "dirconv/converter_state.h"
#include "ground/dir_layouts.h"
#include "platform/dos/dos_files.h"
#include "platform/pc/text_page.h"
#include "tests/dirconv/dirconv_fixture.h"

namespace {

using Rows = std::vector<std::string>;

// These names have forward slashes because the test opens the files through the host's file
// system; the log shows the same paths with backslashes.
const std::string kDirFile = "PHONE/TELVOR.DIR";
const std::string kBackupFile = "PHONE/TELVOR.D75";
const std::string kTempFile = "!!!!!!!!.!!!";

// Which operations fail, counted from 1 in the order the conversion calls
// them: the temporary file is created first, the old directory's copy
// second; the three entries are read and written before the copy's one
// read and write of 2073 bytes. A failing read may first take some bytes,
// as a read that breaks off in the middle of a record does.
struct FaultPlan {
  // Zero means no failure: the counters are raised before they are compared, so the first call is
  // 1 and none matches 0.
  int createFails = 0;
  int creates = 0;
  // The failing calls are readFailsFrom up to, but not including, readFailsFrom + readFailCount.
  // From 2 with a count of 1 fails call 2 alone; a count of 0 gives an empty range.
  int readFailsFrom = 0;
  int readFailCount = 0;
  std::size_t bytesBeforeReadFails = 0;
  int writeFails = 0;
  bool removeFails = false;
  bool renameFails = false;
  int reads = 0;
  int writes = 0;
};
FaultPlan plan;

std::uint16_t plannedCreate(platform::DosFile& file, std::string_view name) {
  // A planned failure does not touch the file, so one already there under that name keeps its
  // contents.
  return ++plan.creates == plan.createFails ? platform::dosError::accessDenied : file.create(name);
}

std::uint16_t plannedRead(platform::DosFile& file, void* into, std::size_t want, std::size_t* got) {
  const int call = ++plan.reads;
  if (call >= plan.readFailsFrom && call < plan.readFailsFrom + plan.readFailCount) {
    // The bytes taken here move the file position. With 300 of them gone from the second record,
    // the file stands at 691 + 300 = 991, and a retry must first go back to 691 or every later
    // record is out of step.
    file.read(into, plan.bytesBeforeReadFails, got);
    return platform::dosError::diskReadError;
  }
  return file.read(into, want, got);
}

std::uint16_t plannedWrite(platform::DosFile& file, const void* from, std::size_t count) {
  // A failed write puts nothing in the file, so the next record follows directly on the one before
  // the failure.
  if (++plan.writes == plan.writeFails) return platform::dosError::diskWriteError;
  return file.write(from, count);
}

std::uint16_t plannedRemove(std::string_view name) {
  // One flag stands for both removals a run can try: the old output's, and that of a backup that
  // broke off.
  return plan.removeFails ? platform::dosError::accessDenied : platform::dosDelete(name);
}

std::uint16_t plannedRename(std::string_view from, std::string_view to) {
  return plan.renameFails ? platform::dosError::accessDenied : platform::dosRename(from, to);
}

class ConversionFaultTest : public DirconvTest {
 protected:
  void SetUp() override {
    DirconvTest::SetUp();
    plan = {};
    // The planned functions read the global plan at each call, so a test may assign a new plan
    // later without installing them again.
    conversionFileOps = {plannedCreate, plannedRead, plannedWrite, plannedRemove, plannedRename};
    // Far above what three entries need, so the space checks cannot be what stops a run.
    platform::setDiskFreeOverride(10'000'000);
  }

  // The converted form of the given entries of oldDirectory(3).
  static std::string convertedEntries(std::initializer_list<int> entries) {
    // Made with the converter's own deriveRecord85, so a comparison with it shows which entries
    // came through and in what order, not whether the conversion of a record is right.
    std::string out;
    for (int entry : entries) {
      // Entries count from 1: entry 2 starts at byte 691.
      const std::string bytes = oldDirectory(3).substr(static_cast<std::size_t>(entry - 1) * kDirRecord75Size,
                                                       kDirRecord75Size);
      DirRecord75 old;
      recordFromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), old);
      std::uint8_t converted[kDirRecord85Size];
      recordToBytes(deriveRecord85(old), converted);
      out.append(reinterpret_cast<const char*>(converted), sizeof converted);
    }
    return out;
  }
};

const Rows kOpening = {"enough diskspace available", "input file found", "input file opened", "temp file created"};

Rows opening(Rows rest) {
  Rows rows = kOpening;
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

// A failed write costs its own entry and the run goes on, which still takes three reads. A read
// error is tried once more: if that helps there are four reads, and if not the run stops after
// entry 1 and two attempts at entry 2, three in all. In none of the cases is the output made.
TEST_F(ConversionFaultTest, AnyReadOrWriteErrorKeepsTheInputAndTheTempFile) {
  struct Case {
    const char* what;
    FaultPlan faults;
    Rows log;
    std::string tempFile;
    int reads;
  };
  FaultPlan middleWrite, lastWrite, passingRead, lastingRead;
  // The first three writes are the entries, so write 2 is entry 2 and the file ends up with 1 and
  // 3.
  middleWrite.writeFails = 2;
  lastWrite.writeFails = 3;
  passingRead.readFailsFrom = 2;
  passingRead.readFailCount = 1;
  passingRead.bytesBeforeReadFails = 300;
  lastingRead.readFailsFrom = 2;
  // More failures than the run can have reads, so the error never passes.
  lastingRead.readFailCount = 1000;
  const Case cases[] = {
      {"the middle write fails", middleWrite,
       opening({"error found in writing output file", "output file not created"}), convertedEntries({1, 3}), 3},
      {"the last write fails", lastWrite, opening({"error found in writing output file", "output file not created"}),
       convertedEntries({1, 2}), 3},
      // Read again from the record's start, the entry comes through whole
      // and the ones after it stay in step; the output is still not made.
      {"one read breaks off", passingRead,
       opening({"error found in reading input file", "output file not created"}), convertedEntries({1, 2, 3}), 4},
      {"a read fails for ever", lastingRead,
       opening({"error found in reading input file", "error found in reading input file",
                "entry 2 unreadable, stopped", "output file not created"}),
       convertedEntries({1}), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The page and the converter's state are global; without these resets a case would start with
    // the log and position of the one before.
    platform::resetTextPage();
    resetConverterState();
    plan = c.faults;
    writeFile(kDirFile, oldDirectory(3));
    checkAndConvert();
    EXPECT_EQ(logRows(), c.log);
    // Rows count from 1, so the log's size is the number of its last row.
    EXPECT_EQ(logRowAttr(static_cast<int>(c.log.size())), kErrorAttr);
    EXPECT_TRUE(sameBytes(readFile(kDirFile), oldDirectory(3)));
    // The temporary file of the case before is still there when a run starts. The exact comparison
    // shows that it is begun anew: the last case leaves one entry where three stood.
    EXPECT_TRUE(sameBytes(readFile(kTempFile), c.tempFile));
    EXPECT_EQ(plan.reads, c.reads);
  }
}

// The two cases end in different messages because the finishing step finds a file of that name in
// one and none in the other. Either way the directory is not touched.
TEST_F(ConversionFaultTest, ATempFileThatCannotBeCreatedNeverReplacesTheOutput) {
  // A file of that name from before (a locked or read-only one, say) is not
  // this run's output: it must not take the directory's place.
  struct Case {
    const char* what;
    bool staleTempFile;
    Rows log;
  };
  const Case cases[] = {
      {"no temp file there", false,
       {"enough diskspace available", "input file found", "input file opened", "problem creating temp file",
        "temp file does not exist"}},
      {"an old temp file there", true,
       {"enough diskspace available", "input file found", "input file opened", "problem creating temp file",
        "output file not created"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::resetTextPage();
    resetConverterState();
    std::filesystem::remove(kTempFile);
    if (c.staleTempFile) writeFile(kTempFile, "left over from another day");
    plan = {};
    // The first file created is the temporary one, so the run fails before any entry is converted.
    plan.createFails = 1;
    writeFile(kDirFile, oldDirectory(3));
    checkAndConvert();
    EXPECT_EQ(logRows(), c.log);
    EXPECT_EQ(logRowAttr(static_cast<int>(c.log.size())), kErrorAttr);
    EXPECT_TRUE(sameBytes(readFile(kDirFile), oldDirectory(3)));
    // A refused creation neither makes the file nor clears one away.
    EXPECT_EQ(std::filesystem::exists(kTempFile), c.staleTempFile);
    if (c.staleTempFile) {
      EXPECT_EQ(readFile(kTempFile), "left over from another day");
    }
  }
}

// The backup is made before the deletion is tried, so its line stands in the log although the
// directory then stays where it was.
TEST_F(ConversionFaultTest, AnOutputThatCannotBeDeletedIsNotRenamedOver) {
  plan.removeFails = true;
  writeFile(kDirFile, oldDirectory(3));
  checkAndConvert();

  EXPECT_EQ(logRows(), opening({"wrote entry 3", "temp file found", "old file kept as PHONE\\TELVOR.D75",
                                "output already exists, deleting", "output file could not be deleted",
                                "converted copy is in !!!!!!!!.!!!"}));
  // Four opening rows and five more lead to row 9, the line about the failed deletion.
  EXPECT_EQ(logRowAttr(9), kErrorAttr);
  EXPECT_TRUE(sameBytes(readFile(kDirFile), oldDirectory(3)));
  EXPECT_TRUE(sameBytes(readFile(kTempFile), convertedEntries({1, 2, 3})));
}

// The one failure here that leaves the directory's name without a file: the deletion went through
// and the rename did not. The entries are then in two other files, and the log has to name both.
TEST_F(ConversionFaultTest, AFailedRenameAfterTheDeletionSaysWhereTheEntriesAre) {
  plan.renameFails = true;
  writeFile(kDirFile, oldDirectory(3));
  checkAndConvert();

  const Rows rows = logRows();
  EXPECT_EQ(Rows(rows.end() - 3, rows.end()), (Rows{"problem creating output file", "converted copy is in !!!!!!!!.!!!",
                                                    "old file is in PHONE\\TELVOR.D75"}));
  EXPECT_EQ(logRowAttr(static_cast<int>(rows.size())), kErrorAttr);
  EXPECT_FALSE(std::filesystem::exists(kDirFile));
  EXPECT_TRUE(sameBytes(readFile(kTempFile), convertedEntries({1, 2, 3})));
  EXPECT_TRUE(sameBytes(readFile(kBackupFile), oldDirectory(3)));
}

// Each plan lets the conversion itself succeed and breaks the backup. Deleting the directory
// depends on a complete copy, so every case must leave it in place with the converted entries in
// the temporary file.
TEST_F(ConversionFaultTest, ABackupThatCannotBeWrittenLeavesTheDirectoryAsItWas) {
  struct Case {
    const char* what;
    FaultPlan faults;
    bool incompleteLeft;
  };
  FaultPlan create, read, write, writeAndRemove;
  // Creation 1 is the temporary file, creation 2 the backup.
  create.createFails = 2;
  // Reads 1 to 3 are the entries; read 4 is the backup reading the directory again. Writes are
  // counted the same way.
  read.readFailsFrom = 4;
  read.readFailCount = 1;
  write.writeFails = 4;
  writeAndRemove.writeFails = 4;
  // With removal refused as well, the broken copy stays on the disk, and the log must say that it
  // is incomplete so nobody relies on it.
  writeAndRemove.removeFails = true;
  const Case cases[] = {
      {"the copy cannot be created", create, false},
      {"the directory cannot be read again", read, false},
      {"the copy cannot be written", write, false},
      {"nor can the broken copy be removed", writeAndRemove, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Also clears away a backup from an earlier case, which would make the next run choose another
    // name.
    std::filesystem::remove_all("PHONE");
    std::filesystem::remove(kTempFile);
    platform::resetTextPage();
    resetConverterState();
    plan = c.faults;
    writeFile(kDirFile, oldDirectory(3));
    checkAndConvert();

    Rows tail = {"old file could not be copied to", "PHONE\\TELVOR.D75"};
    if (c.incompleteLeft) tail.push_back("PHONE\\TELVOR.D75 is incomplete");
    tail.insert(tail.end(), {"PHONE\\TELVOR.DIR unchanged", "converted copy is in !!!!!!!!.!!!"});
    EXPECT_EQ(logRows(), opening([&] {
                Rows rest = {"wrote entry 3", "temp file found"};
                rest.insert(rest.end(), tail.begin(), tail.end());
                return rest;
              }()));
    // Rows 1 to 6 are the four opening lines, the entry count and the found temporary file; from
    // row 7 on every line is about the failure.
    for (int row = 7; row <= static_cast<int>(logRows().size()); ++row)
      EXPECT_EQ(logRowAttr(row), kErrorAttr) << "row " << row;
    EXPECT_TRUE(sameBytes(readFile(kDirFile), oldDirectory(3)));
    EXPECT_TRUE(sameBytes(readFile(kTempFile), convertedEntries({1, 2, 3})));
    EXPECT_EQ(std::filesystem::exists(kBackupFile), c.incompleteLeft);
  }
}

// The finishing steps in the order the disk saw them, and what each
// committed file held when it was committed.
Rows diskSteps;
std::vector<std::string> committedBytes;

TEST_F(ConversionFaultTest, TheConvertedEntriesAndTheBackupAreOnTheDiskBeforeTheDirectoryIsDeleted) {
  // The hooks below capture nothing and report through these two globals, which have to start
  // empty.
  diskSteps.clear();
  committedBytes.clear();
  // Opening the path under /proc/self/fd gives a second, independent view of the file, so it can
  // be read from the start without moving the converter's own position. The link behind that path
  // also tells the file's name, which the hook is not given.
  platform::setDosCommitHook([](const platform::DosFile& file) {
    const std::string path = "/proc/self/fd/" + std::to_string(file.hostDescriptor());
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    committedBytes.push_back(all.str());
    diskSteps.push_back("commit " + std::filesystem::read_symlink(path).filename().string());
  });
  // Only remove and rename are replaced. The other operations remain the planned ones, which pass
  // everything through under the empty plan from SetUp.
  conversionFileOps.remove = [](std::string_view name) {
    diskSteps.push_back("remove");
    return platform::dosDelete(name);
  };
  conversionFileOps.rename = [](std::string_view from, std::string_view to) {
    diskSteps.push_back("rename");
    return platform::dosRename(from, to);
  };
  writeFile(kDirFile, oldDirectory(3));
  checkAndConvert();

  // Once the directory is removed, its entries exist only in these two files. Both must be
  // committed first, or a crash between the deletion and the rename could lose them.
  EXPECT_EQ(diskSteps, (Rows{"commit !!!!!!!!.!!!", "commit TELVOR.D75", "remove", "rename"}));
  ASSERT_EQ(committedBytes.size(), 2u);
  EXPECT_TRUE(sameBytes(committedBytes[0], convertedEntries({1, 2, 3})));
  EXPECT_TRUE(sameBytes(committedBytes[1], oldDirectory(3)));
  EXPECT_TRUE(sameBytes(readFile(kDirFile), convertedEntries({1, 2, 3})));
  EXPECT_TRUE(sameBytes(readFile(kBackupFile), oldDirectory(3)));
}

}  // namespace
