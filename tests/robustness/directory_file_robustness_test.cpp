// Whole dialing directories with damaged records through the converter:
// every record, whatever its length bytes say and however short the last
// one is, comes out in the new layout with its bytes as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dirconv/conversion.h"
#include "ground/dir_layouts.h"
#include "platform/dos/dos_files.h"
#include "tests/dirconv/dirconv_fixture.h"
#include "tests/invariants/invariants.h"
#include "tests/robustness/random_bytes.h"

namespace {

class DamagedDirectory : public DirconvTest {
 protected:
  void SetUp() override {
    DirconvTest::SetUp();
    platform::setDiskFreeOverride(10'000'000);
  }
};

TEST_F(DamagedDirectory, EveryRecordIsConvertedByteForByte) {
  for (std::uint64_t seed = 1; seed <= 25; ++seed) {
    TestRandom rng(seed);
    const std::size_t records = rng.below(12);
    std::string original = rng.bytes(records * kDirRecord75Size + (rng.chance(50) ? rng.below(kDirRecord75Size) : 0));
    // Length bytes at their worst: every text field's first byte, the toll
    // text's included, now and then 255.
    for (std::size_t r = 0; r * kDirRecord75Size < original.size(); ++r) {
      for (std::size_t at : {0u, 24u, 75u, 116u, 342u, 602u, 647u, 681u}) {
        const std::size_t i = r * kDirRecord75Size + at;
        if (i < original.size() && rng.chance(40)) original[i] = '\xff';
      }
    }
    EXPECT_EQ(checkDirectoryInput(original), "") << "seed " << seed;
    platform::dosDelete("PHONE/TELVOR.DIR");
  }
}

// Directories known to be hostile, the fuzz target's findings among them.
TEST_F(DamagedDirectory, KnownHostileDirectories) {
  std::string lengthsAtTheirWorst = oldDirectory(2);
  for (std::size_t at : {0u, 24u, 75u, 116u, 342u, 602u, 647u, 681u}) lengthsAtTheirWorst[kDirRecord75Size + at] = '\xff';
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"no entry at all", ""},
      {"one byte", "\x05"},
      {"every length byte FFh in the second entry", lengthsAtTheirWorst},
      {"a tail of one byte", oldDirectory(1) + "\x09"},
      {"the size of two 8.5 records", std::string(2 * kDirRecord85Size, '\xff')},
      {"a size of both layouts", std::string(kDirRecord75Size * kDirRecord85Size, '\x01')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checkDirectoryInput(c.bytes), "") << c.what;
    platform::dosDelete("PHONE/TELVOR.DIR");
  }
}

}  // namespace
