// Whole directory files through the checks, the conversion and the finishing
// step, with the message log they leave.
#include "dirconv/conversion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dirconv/converter_state.h"
#include "ground/dir_layouts.h"
#include "platform/dos/dos_files.h"
#include "platform/pc/text_page.h"
#include "tests/dirconv/dirconv_fixture.h"

namespace {

using Rows = std::vector<std::string>;

const std::string kDirFile = "PHONE/TELVOR.DIR";
const std::string kTempFile = "!!!!!!!!.!!!";

// The converted file must hold, for each input entry in order, its 681
// common bytes, its toll code and an empty function text.
void expectConverted(const std::string& converted, const std::string& original, int entries) {
  ASSERT_EQ(converted.size(), static_cast<std::size_t>(entries) * kDirRecord85Size);
  for (int e = 0; e < entries; ++e) {
    const std::string in = original.substr(static_cast<std::size_t>(e) * kDirRecord75Size, kDirRecord75Size);
    const std::string out = converted.substr(static_cast<std::size_t>(e) * kDirRecord85Size, kDirRecord85Size);
    EXPECT_TRUE(sameBytes(out.substr(0, 681), in.substr(0, 681))) << "entry " << e + 1;
    EXPECT_EQ(static_cast<std::uint8_t>(out[681]), expectedTollCode(e + 1)) << "entry " << e + 1;
    EXPECT_TRUE(sameBytes(out.substr(682), std::string(41, '\0'))) << "entry " << e + 1;
  }
}

class ConversionTest : public DirconvTest {
 protected:
  void SetUp() override {
    DirconvTest::SetUp();
    platform::setDiskFreeOverride(10'000'000);
  }
};

TEST_F(ConversionTest, ThreeEntriesInPlaceLeaveOnlyTheConvertedFile) {
  const std::string original = oldDirectory(3);
  writeFile(kDirFile, original);
  checkAndConvert();

  expectConverted(readFile(kDirFile), original, 3);
  EXPECT_EQ(filesPresent(), (Rows{kDirFile}));
  EXPECT_EQ(logRows(), (Rows{"enough diskspace available", "input file found", "input file opened",
                             "temp file created", "wrote entry 3", "temp file found",
                             "output already exists, deleting", "rename temp file to output file",
                             "output file created"}));
  for (int row = 1; row <= 9; ++row) EXPECT_EQ(logRowAttr(row), kOkAttr) << "row " << row;
}

TEST_F(ConversionTest, ADifferentExistingOutputIsReplacedAndTheInputKept) {
  const std::string original = oldDirectory(3);
  writeFile(kDirFile, original);
  writeFile("PHONE/NEW.DIR", "an older file of that name");
  outputName = "PHONE\\NEW.DIR";
  checkAndConvert();

  EXPECT_TRUE(sameBytes(readFile(kDirFile), original));
  expectConverted(readFile("PHONE/NEW.DIR"), original, 3);
  EXPECT_EQ(filesPresent(), (Rows{"PHONE/NEW.DIR", kDirFile}));
  EXPECT_EQ(logRows().at(6), "output already exists, deleting");
}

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

TEST_F(ConversionTest, AnEmptyInputGivesAnEmptyOutput) {
  writeFile(kDirFile, "");
  checkAndConvert();

  EXPECT_EQ(readFile(kDirFile), "");
  EXPECT_EQ(filesPresent(), (Rows{kDirFile}));
  // No "wrote entry" line was kept, so the finishing step's step down leaves
  // one row blank.
  EXPECT_EQ(logRows(), (Rows{"enough diskspace available", "input file found", "input file opened",
                             "temp file created", "", "temp file found", "output already exists, deleting",
                             "rename temp file to output file", "output file created"}));
}

// What the log showed each time an entry was about to be written.
std::vector<Rows> logBeforeEachWrite;

std::uint16_t watchedWrite(platform::DosFile& file, const void* from, std::size_t count) {
  logBeforeEachWrite.push_back(logRows());
  return file.write(from, count);
}

TEST_F(ConversionTest, TheCountOfFortyEntriesRunsOnOneLine) {
  const std::string original = oldDirectory(40);
  writeFile(kDirFile, original);
  logBeforeEachWrite.clear();
  conversionFileOps.write = watchedWrite;
  checkAndConvert();

  // Before entry n is written, the line under the four opening lines counts
  // n - 1 and nothing stands below it.
  ASSERT_EQ(logBeforeEachWrite.size(), 40u);
  EXPECT_EQ(logBeforeEachWrite[0].size(), 4u);
  for (std::size_t n = 2; n <= 40; ++n)
    EXPECT_EQ(logBeforeEachWrite[n - 1], (Rows{"enough diskspace available", "input file found", "input file opened",
                                               "temp file created", "wrote entry " + std::to_string(n - 1)}))
        << "before entry " << n;

  expectConverted(readFile(kDirFile), original, 40);
  const Rows rows = logRows();
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[4], "wrote entry 40");
  EXPECT_EQ(entryCounter, 40);
}

TEST_F(ConversionTest, AShortLastRecordIsCompletedWithZeros) {
  std::string original = oldDirectory(2) + oldRecord(3, "Non-toll ").substr(0, 100);
  writeFile(kDirFile, original);
  checkAndConvert();

  const std::string converted = readFile(kDirFile);
  ASSERT_EQ(converted.size(), 3 * kDirRecord85Size);
  const std::string third = converted.substr(2 * kDirRecord85Size);
  EXPECT_TRUE(sameBytes(third.substr(0, 100), original.substr(2 * kDirRecord75Size)));
  EXPECT_EQ(third.substr(100, 581), std::string(581, '\0'));
  EXPECT_EQ(static_cast<std::uint8_t>(third[681]), tollToll);  // the toll text was cut off
  EXPECT_EQ(third.substr(682), std::string(41, '\0'));
  const Rows rows = logRows();
  EXPECT_EQ(rows.at(4), "entry 3 was short, zeros added");
  EXPECT_EQ(logRowAttr(5), kErrorAttr);
  EXPECT_EQ(rows.at(5), "wrote entry 3");
  EXPECT_EQ(rows.back(), "output file created");
}

TEST_F(ConversionTest, ADirectoryAlreadyInTheNewLayoutIsReadAsOldRecords) {
  // 2 x 723 bytes are two 691-byte records and a 64-byte tail.
  std::string newer(2 * kDirRecord85Size, '\x41');
  writeFile(kDirFile, newer);
  checkAndConvert();

  EXPECT_EQ(entryCounter, 3);
  EXPECT_EQ(readFile(kDirFile).size(), 3 * kDirRecord85Size);
  EXPECT_TRUE(sameBytes(readFile(kDirFile).substr(0, 681), newer.substr(0, 681)));
}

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
      EXPECT_EQ(logRowAttr(1), kErrorAttr);
      EXPECT_TRUE(sameBytes(readFile(kDirFile), oldDirectory(1)));
      EXPECT_FALSE(std::filesystem::exists(kTempFile));
    }
  }
}

TEST_F(ConversionTest, AMissingInputIsReportedAfterTheSpaceCheck) {
  checkAndConvert();
  EXPECT_EQ(logRows(), (Rows{"enough diskspace available", "input file could not be found"}));
  EXPECT_EQ(logRowAttr(2), kErrorAttr);
  EXPECT_TRUE(filesPresent().empty());
}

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
    EXPECT_TRUE(sameBytes(readFile(kTempFile), oldDirectory(3)));
    EXPECT_TRUE(sameBytes(readFile(kDirFile), oldDirectory(2)));
  }
}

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

  EXPECT_EQ(logRows(), (Rows{"enough diskspace available", "input file found", "input file opened",
                             "temp file created", "error found in writing output file",
                             "error found in writing output file", "output file not created"}));
  EXPECT_TRUE(sameBytes(readFile(kDirFile), original));
}

}  // namespace
