// What the dialer keeps in a directory record beyond the resident fields:
// the long address, the last call and the count, the text fields' table,
// the check of damaged records and the key that finds doubles.
#include "ground/dir_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ground/session.h"
#include "tests/support/headless.h"
#include "ui/macros.h"

namespace {

const std::uint8_t* bytesOf(const DirRecord85& r) { return reinterpret_cast<const std::uint8_t*>(&r); }

class DirEntryTest : public HeadlessTest {};

TEST_F(DirEntryTest, AnAddressLongerThanTheNumberFieldGoesOnInTheDialersBytes) {
  struct Case {
    std::string address;
    bool whole;
    std::string kept;
  };
  const std::string longest = "ssh:sysop@a-rather-long-board-name.example.org:22";  // 49
  ASSERT_EQ(longest.size(), kDirAddressCapacity);
  const Case cases[] = {
      {"", true, ""},
      {"5551234", true, "5551234"},
      {"bbs.example.org:", true, "bbs.example.org:"},  // 16: the number field alone
      {"bbs.example.org:23", true, "bbs.example.org:23"},
      {longest, true, longest},
      {longest + "9", false, longest},
  };
  for (const Case& c : cases) {
    DirRecord85 r = newDirEntry();
    EXPECT_EQ(setEntryAddress(r, c.address), c.whole) << c.address;
    EXPECT_EQ(entryAddress(r), c.kept) << c.address;
    // The number field holds the first 16 characters: what %Bb shows.
    EXPECT_EQ(r.common.phoneNumber.view(), c.kept.substr(0, 16)) << c.address;
    currentDirEntry = r;
    EXPECT_EQ(expandMacros("[%Bb]", "").view(), '[' + c.kept.substr(0, 16) + ']') << c.address;
    EXPECT_EQ((r.common.dialerFlags & 1) != 0, c.kept.size() > 16) << c.address;
    // Nothing of the address is in the bytes the dialer leaves alone.
    EXPECT_EQ(std::memcmp(bytesOf(r) + 589, "\0\0\0\0\0", 5), 0) << c.address;
  }
}

TEST(DirEntry, AShortAddressAfterALongOneLeavesNoTraceOfIt) {
  DirRecord85 r = newDirEntry();
  setEntryAddress(r, "telnet:the-old-long-address.example.net:2323");
  setEntryAddress(r, "new.example.org");
  EXPECT_EQ(entryAddress(r), "new.example.org");
  EXPECT_EQ(r.common.dialerFlags, 0);
  for (int i = 41; i < 75; ++i) EXPECT_EQ(bytesOf(r)[i], 0) << i;
  for (int i = 24 + 1 + 15; i < 41; ++i) EXPECT_EQ(bytesOf(r)[i], 0) << i;
}

TEST(DirEntry, BytesAnOlderEditorLeftAreNoAddressWithoutTheFlag) {
  DirRecord85 r{};
  r.common.phoneNumber = "555-0100-1234567";  // 16 characters
  r.common.addressRest = "left over";
  EXPECT_EQ(entryAddress(r), "555-0100-1234567");
  r.common.dialerFlags = 1;
  EXPECT_EQ(entryAddress(r), "555-0100-1234567left over");
}

TEST(DirEntry, CallsAreCountedWithTheirDate) {
  DirRecord85 r = newDirEntry();
  DirDate date;
  EXPECT_FALSE(lastCallOf(r, date)) << "never called";
  EXPECT_EQ(callCountOf(r), 0);
  noteCall(r, {1994, 7, 3});
  noteCall(r, {2026, 12, 24});
  ASSERT_TRUE(lastCallOf(r, date));
  EXPECT_EQ(date.year, 2026);
  EXPECT_EQ(date.month, 12);
  EXPECT_EQ(date.day, 24);
  EXPECT_EQ(callCountOf(r), 2);
  EXPECT_EQ(bytesOf(r)[582], 0xEA);  // 2026 = 07EAh, little-endian
  EXPECT_EQ(bytesOf(r)[583], 0x07);
  EXPECT_EQ(bytesOf(r)[586], 2);
  r.common.callCount[0] = r.common.callCount[1] = 0xFF;
  noteCall(r, {2027, 1, 1});
  EXPECT_EQ(callCountOf(r), 0xFFFF) << "the count stops at its largest value";

  // Bytes that are no date (an older editor's) show as never called.
  const std::uint8_t junks[][4] = {{0xFF, 0xFF, 12, 1}, {0xCA, 0x07, 13, 1}, {0xCA, 0x07, 1, 0}, {0xCA, 0x07, 1, 32}};
  for (const auto& junk : junks) {
    std::memcpy(r.common.lastCall, junk, 4);
    EXPECT_FALSE(lastCallOf(r, date)) << int(junk[2]) << "/" << int(junk[3]);
  }
}

TEST(DirEntry, ANewTextLeavesNothingOfTheOneBeforeIt) {
  DirRecord85 r = newDirEntry();
  const DirTextField& password = *dirTextFieldAt(394);
  ASSERT_TRUE(password.secret);
  EXPECT_STREQ(password.code, "%Ub");
  // The byte just past the field's capacity belongs to %Uc: it stays.
  const std::uint8_t after = bytesOf(r)[394 + 1 + password.capacity];
  setFieldText(r, password, "a-very-long-password");
  setFieldText(r, password, "pw");
  EXPECT_EQ(fieldText(r, password), "pw");
  for (int i = 394 + 3; i < 394 + 1 + password.capacity; ++i) EXPECT_EQ(bytesOf(r)[i], 0) << i;
  EXPECT_EQ(bytesOf(r)[394 + 1 + password.capacity], after);
  setFieldText(r, password, std::string(40, 'x'));
  EXPECT_EQ(fieldText(r, password).size(), password.capacity) << "cut to the capacity";
}

TEST(DirEntry, TheTextFieldsLieInsideTheRecordAndApart) {
  // Each field within the record, apart from the others and from the
  // number, its rest and the dialer's bytes; every %U, %B and %E code once.
  std::uint8_t used[kDirRecord85Size] = {};
  const auto take = [&](std::size_t from, std::size_t count, const std::string& what) {
    ASSERT_LE(from + count, kDirRecord85Size) << what;
    for (std::size_t i = from; i < from + count; ++i) {
      EXPECT_EQ(used[i], 0) << what << " overlaps at " << i;
      used[i] = 1;
    }
  };
  take(24, 17, "number");
  take(41, 34, "addressRest");
  take(582, 7, "the dialer's bytes");
  take(594, 2, "selector, protocol");
  take(599, 1, "notepad flag");
  take(601, 1, "capture flag");
  take(681, 1, "toll class");
  std::string codes;
  for (std::size_t i = 0; i < dirTextFieldCount; ++i) {
    const DirTextField& f = dirTextFields[i];
    take(f.offset, 1u + f.capacity, f.label);
    codes += f.code;
  }
  for (const char* code : {"%Ba", "%Bc", "%Bd", "%Ua", "%Ub", "%Uc", "%Ud", "%Ue", "%Uf", "%Ug", "%Uh", "%Ui", "%Uj",
                           "%Ea", "%Eb", "%Ec", "%Ed", "%Ee"}) {
    const std::size_t at = codes.find(code);
    EXPECT_NE(at, std::string::npos) << code;
    EXPECT_EQ(codes.find(code, at + 1), std::string::npos) << code << " twice";
  }
}

TEST(DirEntry, RecordsFromAFileNameTheTextsThatReachPastTheirFields) {
  DirRecord85 r = newDirEntry();
  EXPECT_TRUE(recordProblems(r).empty());
  reinterpret_cast<std::uint8_t*>(&r)[0] = 24;     // name: 23
  reinterpret_cast<std::uint8_t*>(&r)[394] = 200;  // password: 20
  reinterpret_cast<std::uint8_t*>(&r)[24] = 17;    // number: 16
  r.tollClass = 7;
  const std::vector<std::string> expected = {"Number", "Board name", "Password", "Toll class"};
  EXPECT_EQ(recordProblems(r), expected);
  // The rest of a long address counts only when the flag says it is one.
  reinterpret_cast<std::uint8_t*>(&r)[41] = 34;
  EXPECT_EQ(recordProblems(r).size(), 4u);
  r.common.dialerFlags = 1;
  EXPECT_EQ(recordProblems(r).size(), 5u);
  // What is read stays within the field.
  EXPECT_EQ(fieldText(r, *dirTextFieldAt(394)).size(), 20u);
}

TEST(DirEntry, EntriesWithTheSameHostAndPortShareAKey) {
  const char* const sameGroups[][5] = {
      {"bbs.example.org", "BBS.Example.ORG:23", "telnet:bbs.example.org:23", "tcp:bbs.example.org:23", " bbs.example.org "},
      {"bbs.example.org:2323", "tcp:bbs.example.org:2323", "TELNET:bbs.example.org:2323", "x@bbs.example.org:2323",
       "telnet:BBS.example.org:2323"},
      {"ssh:sysop@bbs.example.org", "ssh:bbs.example.org:22", "bbs.example.org:22", "SSH:guest@bbs.example.org:22",
       "tcp:bbs.example.org:22"},
      {"[::1]:2323", "tcp:[::1]:2323", "telnet:[::1]:2323", "[::1]:2323", "[::1]:2323"},
      {"1-617-555-0100", "16175550100", "1 (617) 555-0100", "+1 617 555 0100", "1,617,555,0100"},
  };
  for (const auto& group : sameGroups)
    for (const char* address : group) EXPECT_EQ(addressKey(address), addressKey(group[0])) << address << " and " << group[0];
  EXPECT_NE(addressKey("1.617.555.0100x"), addressKey("16175550100")) << "a dotted text is a host, not a number";
  EXPECT_NE(addressKey("bbs.example.org:2323"), addressKey("bbs.example.org"));
  EXPECT_NE(addressKey("bbs.example.org"), addressKey("bbs.example.net"));
  EXPECT_NE(addressKey("ssh:bbs.example.org"), addressKey("bbs.example.org"));
  EXPECT_NE(addressKey("5551234"), addressKey("5551235"));
}

}  // namespace
