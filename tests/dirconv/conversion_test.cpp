// Whole directory files through the checks, the conversion and the finishing
// step, with the message log they leave.
#include "dirconv/conversion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dirconv/converter_state.h"
#include "ground/dir_layouts.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "tests/dirconv/dirconv_fixture.h"

namespace {

using Rows = std::vector<std::string>;

const std::string kDirFile = "PHONE/TELVOR.DIR";
const std::string kBackupFile = "PHONE/TELVOR.D75";
const std::string kTempFile = "!!!!!!!!.!!!";

// The converted file must hold, for each input entry in order, its 681
// common bytes, its toll code and an empty function text.
void expectConverted(const std::string& converted, const std::string& original, int entries) {
  // A wrong size ends this function, so the substr calls below cannot start past the end. The
  // calling test still goes on.
  ASSERT_EQ(converted.size(), static_cast<std::size_t>(entries) * kDirRecord85Size);
  for (int e = 0; e < entries; ++e) {
    const std::string in = original.substr(static_cast<std::size_t>(e) * kDirRecord75Size, kDirRecord75Size);
    const std::string out = converted.substr(static_cast<std::size_t>(e) * kDirRecord85Size, kDirRecord85Size);
    // The three checks cover the whole new record: 681 + 1 + 41 = 723 bytes.
    EXPECT_TRUE(sameBytes(out.substr(0, 681), in.substr(0, 681))) << "entry " << e + 1;
    EXPECT_EQ(static_cast<std::uint8_t>(out[681]), expectedTollCode(e + 1)) << "entry " << e + 1;
    EXPECT_TRUE(sameBytes(out.substr(682), std::string(41, '\0'))) << "entry " << e + 1;
  }
}

class ConversionTest : public DirconvTest {
 protected:
  void SetUp() override {
    DirconvTest::SetUp();
    // Enough for every directory used here, so only the tests that set another figure meet the
    // space checks.
    platform::setDiskFreeOverride(10'000'000);
  }
};

// Input and output are the same file here, so the run has to keep a copy of the old directory
// before it deletes it and gives the temporary file its name.
TEST_F(ConversionTest, ThreeEntriesInPlaceLeaveTheConvertedFileAndTheOldOne) {
  const std::string original = oldDirectory(3);
  writeFile(kDirFile, original);
  checkAndConvert();

  expectConverted(readFile(kDirFile), original, 3);
  EXPECT_TRUE(sameBytes(readFile(kBackupFile), original));
  // The exact list also shows that the temporary file is gone: it was renamed, not copied.
  EXPECT_EQ(filesPresent(), (Rows{kBackupFile, kDirFile}));
  EXPECT_EQ(logRows(), (Rows{"enough diskspace available", "input file found", "input file opened",
                             "temp file created", "wrote entry 3", "temp file found",
                             "old file kept as PHONE\\TELVOR.D75", "output already exists, deleting",
                             "rename temp file to output file", "output file created"}));
  for (int row = 1; row <= 10; ++row) EXPECT_EQ(logRowAttr(row), kOkAttr) << "row " << row;
}

// Only the last extension gives way to D75, so OLD.DIR.BAK becomes OLD.DIR.D75 and not OLD.D75.
TEST_F(ConversionTest, TheOldFileIsKeptUnderTheInputsNameWithD75) {
  // The input's own folder and name; an extension-less name gets one.
  const struct {
    const char* input;
    std::string hostInput, backup, logged;
  } cases[] = {
      {"PHONE\\MYDIR.DIR", "PHONE/MYDIR.DIR", "PHONE/MYDIR.D75", "PHONE\\MYDIR.D75"},
      {"OLDDIR", "OLDDIR", "OLDDIR.D75", "OLDDIR.D75"},
      {"PHONE\\OLD.DIR.BAK", "PHONE/OLD.DIR.BAK", "PHONE/OLD.DIR.D75", "PHONE\\OLD.DIR.D75"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string original = oldDirectory(2);
    writeFile(c.hostInput, original);
    platform::resetTextPage();
    resetConverterState();
    // Set after the reset, and both to the same name: a backup is made only when the output would
    // replace the input.
    inputName = c.input;
    outputName = c.input;
    checkAndConvert();
    expectConverted(readFile(c.hostInput), original, 2);
    EXPECT_TRUE(sameBytes(readFile(c.backup), original));
    // Six rows come first, the four opening lines, the entry count and the found temporary file,
    // so the backup's line is at index 6.
    EXPECT_EQ(logRows().at(6), "old file kept as " + c.logged);
  }
}

// D75 and 001 are both taken, so this run's copy goes to 002. The log mentions the D75 file it
// left alone, then the name it used.
TEST_F(ConversionTest, AnEarlierBackupIsNeverWrittenOver) {
  // The first run's copy is the one that holds the 7.5 entries; a second
  // run's copy takes the next free number.
  writeFile(kBackupFile, "the first run's copy");
  writeFile("PHONE/TELVOR.001", "the second run's copy");
  const std::string original = oldDirectory(2);
  writeFile(kDirFile, original);
  checkAndConvert();

  EXPECT_EQ(readFile(kBackupFile), "the first run's copy");
  EXPECT_EQ(readFile("PHONE/TELVOR.001"), "the second run's copy");
  EXPECT_TRUE(sameBytes(readFile("PHONE/TELVOR.002"), original));
  expectConverted(readFile(kDirFile), original, 2);
  const Rows rows = logRows();
  // Index 6 is the first row after the found temporary file; the two backup lines follow each
  // other there.
  EXPECT_EQ(Rows(rows.begin() + 6, rows.begin() + 8),
            (Rows{"PHONE\\TELVOR.D75 is there, kept", "old file kept as PHONE\\TELVOR.002"}));
}

TEST_F(ConversionTest, BackupNames) {
  // Empty files are enough, because only whether a name is taken matters.
  writeFile("PHONE/TAKEN.D75", "");
  writeFile("PHONE/LINKED.D75", "");
  // A check that follows links would find nothing here and call the name free; the backup would
  // then be written wherever the link points.
  ASSERT_EQ(symlink("nowhere", (std::filesystem::path(home) / "PHONE" / "LINKED.001").c_str()), 0);
  writeFile("PHONE/ASIS.D75", "");  // converting an earlier copy itself
  // The last two cases are about which dot begins an extension. The one in PHONE.X belongs to the
  // folder, and the one that starts .DIR is part of the name, so both names get D75 added and lose
  // nothing.
  const struct {
    const char* input;
    const char* backup;
  } cases[] = {
      {"PHONE\\TELVOR.DIR", "PHONE\\TELVOR.D75"},
      {"phone\\taken.dir", "phone\\taken.001"},  // DOS names are case-blind
      {"PHONE\\LINKED.DIR", "PHONE\\LINKED.002"},  // a dangling link is taken too
      {"PHONE\\ASIS.D75", "PHONE\\ASIS.001"},
      {"PHONE.X\\MYDIR", "PHONE.X\\MYDIR.D75"},
      {".DIR", ".DIR.D75"},
  };
  for (const auto& c : cases) EXPECT_EQ(backupNameFor(c.input), c.backup) << c.input;

  // The numbers are padded to three digits, 7 giving TAKEN.007, and with D75 itself they use up
  // every name the search can try.
  for (int n = 1; n <= 999; ++n) {
    const std::string digits = std::to_string(n);
    writeFile("PHONE/TAKEN." + std::string(3 - digits.size(), '0') + digits, "");
  }
  // An empty result means that no name is free; the caller must check for it before copying.
  EXPECT_EQ(backupNameFor("PHONE\\TAKEN.DIR"), "");

  // With no name left, nothing is replaced.
  writeFile("PHONE/TAKEN.DIR", oldDirectory(2));
  // The entries are converted before a backup name is looked for, so this run gets as far as a
  // complete temporary file and then stops short of the deletion.
  inputName = "PHONE\\TAKEN.DIR";
  outputName = "PHONE\\TAKEN.DIR";
  checkAndConvert();
  const Rows rows = logRows();
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(Rows(rows.end() - 4, rows.end()),
            (Rows{"PHONE\\TAKEN.D75 is there, kept", "no free name for the backup", "PHONE\\TAKEN.DIR unchanged",
                  "converted copy is in !!!!!!!!.!!!"}));
  EXPECT_TRUE(sameBytes(readFile("PHONE/TAKEN.DIR"), oldDirectory(2)));
  expectConverted(readFile(kTempFile), oldDirectory(2), 2);
}

// A size that is a multiple of 723 but not of 691 looks converted; a multiple of both could be
// either, and anything else counts as old, since a short last record is allowed. The two sizes
// have no common factor, so the first size that fits both is 691 * 723 = 499593 bytes.
TEST_F(ConversionTest, WhatTheSizeSaysAboutTheLayout) {
  const struct {
    std::uint64_t bytes;
    SizeVerdict verdict;
  } cases[] = {
      {0, SizeVerdict::oldLayout},  // nothing to garble
      {691, SizeVerdict::oldLayout},
      {1000, SizeVerdict::oldLayout},  // a short last record
      {3 * 691, SizeVerdict::oldLayout},
      {723, SizeVerdict::probablyConverted},
      {1446, SizeVerdict::probablyConverted},  // 1000 bytes converted once
      {40 * 723, SizeVerdict::probablyConverted},
      {40 * 723 + 1, SizeVerdict::oldLayout},
      {691 * 723, SizeVerdict::eitherLayout},
      {2 * 691 * 723, SizeVerdict::eitherLayout},
      {691 * 723 + 723, SizeVerdict::probablyConverted},
  };
  for (const auto& c : cases) EXPECT_EQ(layoutBySize(c.bytes), c.verdict) << c.bytes;
}

// The output has another name, so the input survives by itself and no backup is made; the list of
// files shows that none was.
TEST_F(ConversionTest, ADifferentExistingOutputIsReplacedAndTheInputKept) {
  const std::string original = oldDirectory(3);
  writeFile(kDirFile, original);
  writeFile("PHONE/NEW.DIR", "an older file of that name");
  outputName = "PHONE\\NEW.DIR";
  checkAndConvert();

  EXPECT_TRUE(sameBytes(readFile(kDirFile), original));
  expectConverted(readFile("PHONE/NEW.DIR"), original, 3);
  EXPECT_EQ(filesPresent(), (Rows{"PHONE/NEW.DIR", kDirFile}));
  // In a run in place the backup's line would stand at this index; here the deletion follows
  // directly on the found temporary file.
  EXPECT_EQ(logRows().at(6), "output already exists, deleting");
}

// With nothing under the output's name, both the backup and the deletion are skipped and the
// rename comes straight after the temporary file is found.
TEST_F(ConversionTest, ANewOutputNeedsNoDeletion) {
  const std::string original = oldDirectory(2);
  writeFile(kDirFile, original);
  outputName = "NEW.DIR";
  checkAndConvert();

  expectConverted(readFile("NEW.DIR"), original, 2);
  EXPECT_TRUE(sameBytes(readFile(kDirFile), original));
  const Rows rows = logRows();
  EXPECT_EQ(Rows(rows.begin() + 4, rows.end()),
            (Rows{"wrote entry 2", "temp file found", "rename temp file to output file", "output file created"}));
}

// Zero entries are a valid directory: the temporary file is created, stays empty and is renamed
// like any other, and the old empty file still gets its backup.
TEST_F(ConversionTest, AnEmptyInputGivesAnEmptyOutput) {
  writeFile(kDirFile, "");
  checkAndConvert();

  EXPECT_EQ(readFile(kDirFile), "");
  EXPECT_EQ(readFile(kBackupFile), "");
  EXPECT_EQ(filesPresent(), (Rows{kBackupFile, kDirFile}));
  // No "wrote entry" line was kept, so the finishing step's step down leaves
  // one row blank. An empty file fits both layouts but is not asked about.
  EXPECT_EQ(logRows(), (Rows{"enough diskspace available", "input file found", "input file opened",
                             "temp file created", "", "temp file found", "old file kept as PHONE\\TELVOR.D75",
                             "output already exists, deleting", "rename temp file to output file",
                             "output file created"}));
}

// What the log showed each time an entry was about to be written to the
// temporary file.
std::vector<Rows> logBeforeEachWrite;

// Only writes to the temporary file are noted, so the backup's write does not add to the list. The
// file is known by its descriptor's link, because the function is not given a name.
std::uint16_t watchedWrite(platform::DosFile& file, const void* from, std::size_t count) {
  const std::string path = "/proc/self/fd/" + std::to_string(file.hostDescriptor());
  if (std::filesystem::read_symlink(path).filename() == kTempFile) logBeforeEachWrite.push_back(logRows());
  return file.write(from, count);
}

// The count is rewritten in place. If it took a new row for each entry, forty of them would push
// the opening lines out of the log.
TEST_F(ConversionTest, TheCountOfFortyEntriesRunsOnOneLine) {
  const std::string original = oldDirectory(40);
  writeFile(kDirFile, original);
  logBeforeEachWrite.clear();
  conversionFileOps.write = watchedWrite;
  checkAndConvert();

  // Before entry n is written, the line under the four opening lines counts
  // n - 1 and nothing stands below it.
  ASSERT_EQ(logBeforeEachWrite.size(), 40u);
  // Nothing has been written before the first entry, so there is no count line yet.
  EXPECT_EQ(logBeforeEachWrite[0].size(), 4u);
  for (std::size_t n = 2; n <= 40; ++n)
    EXPECT_EQ(logBeforeEachWrite[n - 1], (Rows{"enough diskspace available", "input file found", "input file opened",
                                               "temp file created", "wrote entry " + std::to_string(n - 1)}))
        << "before entry " << n;

  expectConverted(readFile(kDirFile), original, 40);
  const Rows rows = logRows();
  // The same ten rows as for three entries.
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[4], "wrote entry 40");
  EXPECT_EQ(entryCounter, 40);
}

// Two whole records and 100 bytes make 1482 bytes, which must come out as three full records and
// not lose the tail.
TEST_F(ConversionTest, AShortLastRecordIsCompletedWithZeros) {
  std::string original = oldDirectory(2) + oldRecord(3, "Non-toll ").substr(0, 100);
  writeFile(kDirFile, original);
  checkAndConvert();

  const std::string converted = readFile(kDirFile);
  ASSERT_EQ(converted.size(), 3 * kDirRecord85Size);
  const std::string third = converted.substr(2 * kDirRecord85Size);
  EXPECT_TRUE(sameBytes(third.substr(0, 100), original.substr(2 * kDirRecord75Size)));
  // The 100 bytes that were there and 581 zeros fill the 681 common bytes; the toll code and the
  // 41 bytes of function text complete the 723.
  EXPECT_EQ(third.substr(100, 581), std::string(581, '\0'));
  EXPECT_EQ(static_cast<std::uint8_t>(third[681]), tollToll);  // the toll text was cut off
  EXPECT_EQ(third.substr(682), std::string(41, '\0'));
  const Rows rows = logRows();
  // The note takes the row where the count would stand, and the count moves down one, so the note
  // is not overwritten.
  EXPECT_EQ(rows.at(4), "entry 3 was short, zeros added");
  EXPECT_EQ(logRowAttr(5), kErrorAttr);
  EXPECT_EQ(rows.at(5), "wrote entry 3");
  EXPECT_EQ(rows.back(), "output file created");
}

// Keys are queued before the run starts, because checkAndConvert does not return to the test while
// it waits for an answer.
void pressKey(std::uint8_t scanCode, char character) {
  platform::keyboardPush(platform::biosKey(scanCode, static_cast<std::uint8_t>(character)));
}

// A converted directory of two entries: 1446 bytes.
std::string newerDirectory() {
  // Each 691-byte record grows to 723 bytes, so the size is a multiple of the new record's and not
  // of the old one's, which is what brings up the question.
  std::string file;
  const std::string old = oldDirectory(2);
  for (int e = 0; e < 2; ++e) {
    DirRecord75 record;
    recordFromBytes(reinterpret_cast<const std::uint8_t*>(old.data()) + e * kDirRecord75Size, kDirRecord75Size, record);
    std::uint8_t bytes[kDirRecord85Size];
    recordToBytes(deriveRecord85(record), bytes);
    file.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  return file;
}

const Rows kQuestion = {"enough diskspace available", "input file found", "input probably converted already",
                        "(size fits v8.5 records, not v7.5)", "convert it anyway?"};

// Every way to answer is tried once. No is the first item, so Enter alone leaves the file as it
// is, and a yes takes either its letter or a deliberate step down.
TEST_F(ConversionTest, AConvertedLookingDirectoryIsLeftAloneUnlessTheUserSaysYes) {
  const struct {
    const char* answer;
    std::vector<std::pair<std::uint8_t, char>> keys;
    bool yes;
  } cases[] = {
      {"N", {{0x31, 'n'}}, false},
      {"Esc", {{0x01, 0x1B}}, false},
      {"Enter on the first item", {{0x1C, 0x0D}}, false},
      {"Y", {{0x15, 'y'}}, true},
      {"Down, Enter", {{platform::scan::down, 0}, {0x1C, 0x0D}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // A yes leaves a backup behind; were it still there, the next yes would put its copy under a
    // number and the check of the D75 file would read the old one.
    std::filesystem::remove_all("PHONE");
    const std::string newer = newerDirectory();
    writeFile(kDirFile, newer);
    platform::resetTextPage();
    resetConverterState();
    for (const auto& [scanCode, character] : c.keys) pressKey(scanCode, character);
    checkAndConvert();

    // The question must take exactly the keys given. A key left over would answer the next case's
    // question.
    EXPECT_EQ(platform::keyboardPending(), 0);
    const Rows rows = logRows();
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(Rows(rows.begin(), rows.begin() + 5), kQuestion);
    EXPECT_EQ(logRowAttr(3), kErrorAttr);
    if (!c.yes) {
      // The two answers' lines gave way to the outcome.
      EXPECT_EQ(Rows(rows.begin() + 5, rows.end()), Rows{"not converted, nothing changed"});
      EXPECT_TRUE(sameBytes(readFile(kDirFile), newer));
      EXPECT_EQ(filesPresent(), (Rows{kDirFile}));
      continue;
    }
    // 2 x 723 bytes are two 691-byte records and a 64-byte tail.
    EXPECT_EQ(rows.at(5), "converting it anyway");
    EXPECT_EQ(rows.at(6), "input file opened");
    EXPECT_EQ(rows.back(), "output file created");
    // The 64-byte tail counts as an entry too, so the directory grows from two entries to three.
    EXPECT_EQ(entryCounter, 3);
    EXPECT_EQ(readFile(kDirFile).size(), 3 * kDirRecord85Size);
    // Only the first record is compared, as it starts at byte 0 in both layouts. The second is
    // read from byte 691, still inside the first 723-byte record, so its fields are out of place.
    EXPECT_TRUE(sameBytes(readFile(kDirFile).substr(0, 681), newer.substr(0, 681)));
    EXPECT_TRUE(sameBytes(readFile(kBackupFile), newer));
  }
}

TEST_F(ConversionTest, ASizeThatFitsBothLayoutsIsAskedAbout) {
  // 499593 bytes, which is 723 old records or 691 new ones. Only the size counts for the verdict,
  // so the contents can be plain spaces.
  const std::string either(kDirRecord75Size * kDirRecord85Size, '\x20');
  writeFile(kDirFile, either);
  pressKey(0x31, 'N');
  checkAndConvert();

  EXPECT_EQ(logRows(), (Rows{"enough diskspace available", "input file found", "input may be converted already",
                             "(size fits v8.5 and v7.5 records)", "convert it anyway?",
                             "not converted, nothing changed"}));
  EXPECT_TRUE(sameBytes(readFile(kDirFile), either));
}

// The limit itself is not enough: 200000 is refused and 200001 accepted. One entry needs just 723
// bytes and 691 for its backup, so this fixed minimum is what decides and not the need worked out
// from the file.
TEST_F(ConversionTest, FreeSpaceMustBeMoreThan200000Bytes) {
  struct Case {
    std::int64_t freeBytes;
    bool enough;
  };
  const Case cases[] = {{200000, false}, {199999, false}, {0, false}, {-1, false}, {200001, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freeBytes);
    writeFile(kDirFile, oldDirectory(1));
    platform::resetTextPage();
    // The log starts at the top again, because the rows are compared from the first one.
    messageLine = 1;
    platform::setDiskFreeOverride(c.freeBytes);
    checkAndConvert();
    const Rows rows = logRows();
    ASSERT_FALSE(rows.empty());
    if (c.enough) {
      EXPECT_EQ(rows.front(), "enough diskspace available");
      EXPECT_EQ(rows.back(), "output file created");
    } else {
      // The message is longer than the window is wide and wraps.
      EXPECT_EQ(rows, (Rows{"need a minimum of 200K free diskspa", "ce"}));
      // Row 1 holds the first 35 characters of the wrapped message.
      EXPECT_EQ(logRowAttr(1), kErrorAttr);
      EXPECT_TRUE(sameBytes(readFile(kDirFile), oldDirectory(1)));
      // The refusal comes before any file is created.
      EXPECT_FALSE(std::filesystem::exists(kTempFile));
    }
  }
}

// The directory is this large so that its own need lies above the fixed minimum of 200000 bytes;
// with fewer entries that check would hide this one. Unlike there, having exactly the needed
// amount is enough: 216900 + 207300 = 424200 passes in place and one byte less does not.
TEST_F(ConversionTest, TheSpaceMustHoldTheConvertedFileAndTheBackup) {
  // 300 entries: 207300 bytes, converted 216900; in place the copy of the
  // old file needs its 207300 bytes as well.
  const std::string original = oldDirectory(300);
  const struct {
    std::int64_t freeBytes;
    bool inPlace;
    bool enough;
  } cases[] = {
      {424199, true, false}, {424200, true, true}, {216899, false, false}, {216900, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.freeBytes) + (c.inPlace ? " in place" : " to NEW.DIR"));
    std::filesystem::remove_all("PHONE");
    std::filesystem::remove("NEW.DIR");
    writeFile(kDirFile, original);
    platform::resetTextPage();
    resetConverterState();
    // With another output the input is its own backup, so only the converted file's 216900 bytes
    // are needed.
    if (!c.inPlace) outputName = "NEW.DIR";
    platform::setDiskFreeOverride(c.freeBytes);
    checkAndConvert();
    const Rows rows = logRows();
    if (c.enough) {
      EXPECT_EQ(rows.back(), "output file created");
      continue;
    }
    const std::string needed = c.inPlace ? "424200" : "216900";
    // The first row still reports enough space, as 424199 and 216899 are both above the fixed
    // minimum. The exact need can be worked out only once the input has been found.
    EXPECT_EQ(rows, (Rows{"enough diskspace available", "input file found", "need " + needed + " bytes free diskspace",
                          c.inPlace ? "for the converted file and backup" : "for the converted file"}));
    EXPECT_EQ(logRowAttr(3), kErrorAttr);
    EXPECT_TRUE(sameBytes(readFile(kDirFile), original));
    // Neither a temporary file nor a backup was begun.
    EXPECT_EQ(filesPresent(), (Rows{kDirFile}));
  }
}

// No input is written here. The fixed minimum needs no file and is checked first, so its line
// comes before the complaint.
TEST_F(ConversionTest, AMissingInputIsReportedAfterTheSpaceCheck) {
  checkAndConvert();
  EXPECT_EQ(logRows(), (Rows{"enough diskspace available", "input file could not be found"}));
  EXPECT_EQ(logRowAttr(2), kErrorAttr);
  EXPECT_TRUE(filesPresent().empty());
}

// Creating the temporary file empties whatever has that name, so an input or output that means the
// same file has to be refused first. The third case reaches it by way of PHONE\.., so comparing
// the names as text would not be enough.
TEST_F(ConversionTest, TheTempFileCannotStandForEitherName) {
  struct Case {
    const char* input;
    const char* output;
    const char* message;
  };
  const Case cases[] = {
      {"!!!!!!!!.!!!", "PHONE\\TELVOR.DIR", "input must not be the temp file"},
      {"PHONE\\TELVOR.DIR", "!!!!!!!!.!!!", "output must not be the temp file"},
      {"PHONE\\TELVOR.DIR", "PHONE\\..\\!!!!!!!!.!!!", "output must not be the temp file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + std::string(" -> ") + c.output);
    writeFile(kDirFile, oldDirectory(2));
    writeFile(kTempFile, oldDirectory(3));  // the user's only copy, say
    platform::resetTextPage();
    messageLine = 1;
    inputName = c.input;
    outputName = c.output;
    checkAndConvert();
    EXPECT_EQ(logRows().back(), c.message);
    // Still three entries, so the refusal came before the file was created anew.
    EXPECT_TRUE(sameBytes(readFile(kTempFile), oldDirectory(3)));
    EXPECT_TRUE(sameBytes(readFile(kDirFile), oldDirectory(2)));
  }
}

// A bad output name shows itself only at the rename, when the conversion is complete. The
// temporary file is then the one place with the converted entries, so it has to stay and be named
// in the log.
TEST_F(ConversionTest, AnOutputThatCannotBeMadeKeepsTheConvertedCopy) {
  // A folder that is not there, an empty name, and a folder's own name.
  for (const char* output : {"NOWHERE\\TELVOR.DIR", "", "PHONE"}) {
    SCOPED_TRACE(output);
    const std::string original = oldDirectory(2);
    writeFile(kDirFile, original);
    platform::resetTextPage();
    messageLine = 1;
    outputName = output;
    checkAndConvert();

    const Rows rows = logRows();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(Rows(rows.end() - 3, rows.end()),
              (Rows{"rename temp file to output file", "problem creating output file",
                    "converted copy is in !!!!!!!!.!!!"}));
    // The output's name differs from the input's in all three cases, so the input is not deleted
    // on the way.
    EXPECT_TRUE(sameBytes(readFile(kDirFile), original));
    expectConverted(readFile(kTempFile), original, 2);
  }
}

TEST_F(ConversionTest, AFullDiskLeavesTheInputAsItWas) {
  // The temporary file's name leads to a device that refuses every write.
  ASSERT_EQ(symlink("/dev/full", (std::filesystem::path(home) / kTempFile).c_str()), 0);
  const std::string original = oldDirectory(2);
  writeFile(kDirFile, original);
  checkAndConvert();

  // The write error stands there once for each of the two entries: the run goes on after the
  // first. No entry count appears, and the finishing step leaves the directory alone.
  EXPECT_EQ(logRows(), (Rows{"enough diskspace available", "input file found", "input file opened",
                             "temp file created", "error found in writing output file",
                             "error found in writing output file", "output file not created"}));
  EXPECT_TRUE(sameBytes(readFile(kDirFile), original));
}

}  // namespace
