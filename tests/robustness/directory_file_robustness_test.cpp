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
    platform::dosMakeDir("PHONE");
    writeFile("PHONE/TELVOR.DIR", original);
    checkAndConvert();

    const std::string converted = readFile("PHONE/TELVOR.DIR");
    const std::size_t entries = (original.size() + kDirRecord75Size - 1) / kDirRecord75Size;
    ASSERT_EQ(converted.size(), entries * kDirRecord85Size) << "seed " << seed;
    for (std::size_t e = 0; e < entries; ++e) {
      std::string in = original.substr(e * kDirRecord75Size, kDirRecord75Size);
      in.resize(kDirRecord75Size, '\0');
      const std::string out = converted.substr(e * kDirRecord85Size, kDirRecord85Size);
      EXPECT_TRUE(sameBytes(out.substr(0, 681), in.substr(0, 681))) << "seed " << seed << " entry " << e + 1;
      DirRecord75 record;
      recordFromBytes(reinterpret_cast<const std::uint8_t*>(in.data()), in.size(), record);
      EXPECT_EQ(static_cast<std::uint8_t>(out[681]), tollClassFromText(tollTextOf(record)))
          << "seed " << seed << " entry " << e + 1;
      EXPECT_TRUE(sameBytes(out.substr(682), std::string(41, '\0'))) << "seed " << seed << " entry " << e + 1;
    }
    platform::dosDelete("PHONE/TELVOR.DIR");
  }
}

}  // namespace
