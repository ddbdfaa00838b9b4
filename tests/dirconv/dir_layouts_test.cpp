// The 7.5 and 8.5 record layouts and the derivation of one from the other.
#include "ground/dir_layouts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

DirRecord75 recordWithToll(std::string_view tollText) {
  DirRecord75 record{};
  record.common.boardName = "Night Owl BBS";
  record.tollText = tollText;
  return record;
}

TEST(TollClass, FromTheTextsOfTheOldLayout) {
  struct Case {
    const char* text;
    TollClass expected;
  };
  const Case cases[] = {
      {"Non-toll ", tollNonToll},
      {"Unknown", tollUnknown},
      {"Toll call", tollToll},
      {"", tollToll},
      {"Unkn Non", tollNonToll},  // "Non" is looked for first
      {"NonUnkn", tollNonToll},
      {"non-toll", tollToll},     // case counts
      {"UNKNOWN", tollToll},
      {"xUnkn", tollUnknown},     // anywhere in the text
      {"Local", tollToll},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tollClassFromText(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(deriveRecord85(recordWithToll(c.text)).tollClass, c.expected) << '"' << c.text << '"';
  }
}

TEST(TollClass, TheTableNamesEachCode) {
  for (int code = 0; code < 3; ++code) EXPECT_EQ(tollClassFromText(tollClassTexts[code]), code);
  EXPECT_STREQ(tollClassTexts[1], "Non-toll ");
}

TEST(TollClass, OnlyTheTextsOwnCharactersCount) {
  // "Non" stands in the bytes behind a shorter text: it must not be seen.
  DirRecord75 record = recordWithToll("Non-toll ");
  record.tollText.length = 2;
  EXPECT_EQ(tollTextOf(record), "No");
  EXPECT_EQ(deriveRecord85(record).tollClass, tollToll);

  // A damaged length byte reaches no further than the field's nine bytes
  // (the sanitizers would catch a read past the record).
  record = recordWithToll("Toll Unkn");
  record.tollText.length = 200;
  EXPECT_EQ(tollTextOf(record), "Toll Unkn");
  EXPECT_EQ(deriveRecord85(record).tollClass, tollUnknown);
}

TEST(Derivation, KeepsTheCommonBytesAndStartsWithNoFunction) {
  std::uint8_t bytes[kDirRecord75Size];
  for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const char toll[] = "\x07Unknown\xEE\xEE";  // the two bytes behind the text are leftovers
  std::memcpy(bytes + 681, toll, 10);
  DirRecord75 old;
  ASSERT_EQ(recordFromBytes(bytes, sizeof bytes, old), kDirRecord75Size);

  std::uint8_t out[kDirRecord85Size];
  recordToBytes(deriveRecord85(old), out);
  EXPECT_EQ(std::memcmp(out, bytes, 681), 0);
  EXPECT_EQ(out[681], tollUnknown);
  for (std::size_t i = 682; i < kDirRecord85Size; ++i) EXPECT_EQ(out[i], 0) << "byte " << i;
}

TEST(Records, NamedFieldsSitAtTheirOffsets) {
  DirRecord85 record{};
  record.common.phoneNumber = "555-0199";
  record.common.userJ = "J";
  record.common.logonSelector = 3;
  record.common.notepadText = "notes";
  record.tollClass = tollNonToll;
  record.connectFunction = "@CAPTURETOGGLE";
  std::uint8_t out[kDirRecord85Size];
  recordToBytes(record, out);
  EXPECT_EQ(out[24], 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 25), 8), "555-0199");
  EXPECT_EQ(out[541], 1);
  EXPECT_EQ(out[542], 'J');
  EXPECT_EQ(out[594], 3);
  EXPECT_EQ(out[647], 5);
  EXPECT_EQ(out[681], 1);
  EXPECT_EQ(out[682], 14);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 683), 14), "@CAPTURETOGGLE");

  DirRecord85 back;
  ASSERT_EQ(recordFromBytes(out, sizeof out, back), kDirRecord85Size);
  EXPECT_EQ(back.connectFunction.view(), "@CAPTURETOGGLE");
  EXPECT_EQ(back.common.phoneNumber.view(), "555-0199");
}

TEST(Records, AShortTailIsCompletedWithZeros) {
  std::uint8_t bytes[100];
  std::memset(bytes, 0xAB, sizeof bytes);
  DirRecord75 record;
  std::memset(static_cast<void*>(&record), 0x55, sizeof record);
  EXPECT_EQ(recordFromBytes(bytes, sizeof bytes, record), 100u);
  std::uint8_t out[kDirRecord75Size];
  recordToBytes(record, out);
  for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(out[i], 0xAB) << "byte " << i;
  for (std::size_t i = 100; i < kDirRecord75Size; ++i) ASSERT_EQ(out[i], 0) << "byte " << i;
  EXPECT_EQ(record.tollText.length, 0);  // so a short record is a toll call
  EXPECT_EQ(deriveRecord85(record).tollClass, tollToll);
}

}  // namespace
