/*
 * Builds 7.5 directories in memory, resets the converter around each test and reads its results
 * back from the disk and the screen. oldRecord and oldDirectory fill records with a computed
 * pattern, length bytes included, to show whether bytes are carried over; realisticOldDirectory
 * gives texts that fit their fields, for tests that go on to load the result. The toll texts and
 * the expected codes are picked by the same index, so the two tables must change together. The log
 * helpers turn window rows into positions on the page.
 */
#include "tests/dirconv/dirconv_fixture.h"

#include <algorithm>
#include <filesystem>

#include "dirconv/conversion.h"
#include "dirconv/converter_state.h"
#include "dirconv/message_log.h"
#include "ground/dir_entry.h"
#include "ground/dir_layouts.h"
#include "platform/dos/console.h"
#include "ui/screen.h"

std::string oldRecord(int entry, std::string_view tollText) {
  std::string bytes(kDirRecord75Size, '\0');
  // The factor 131 is odd, so the pattern repeats only after 256 bytes, and each entry shifts it
  // by 17; moved bytes or swapped records therefore show. Byte 10 of entry 1 is 1310 + 17 + 5 =
  // 1332, which is 52 in eight bits.
  for (std::size_t i = 0; i < 681; ++i)
    bytes[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(entry) * 17 + 5) & 0xFF);
  const std::string name = "BOARD " + std::to_string(entry);
  bytes[0] = static_cast<char>(name.size());
  bytes.replace(1, name.size(), name);
  bytes[681] = static_cast<char>(tollText.size());
  // The text may have nine characters at most, bytes 682 to 690; a longer one would make the
  // record longer than 691 bytes.
  bytes.replace(682, tollText.size(), tollText);
  return bytes;
}

namespace {
const char* const kTollTexts[3] = {"Non-toll ", "Unknown", "Toll call"};
const std::uint8_t kTollCodes[3] = {1, 0, 2};
}  // namespace

std::string oldDirectory(int count) {
  std::string file;
  for (int entry = 1; entry <= count; ++entry) file += oldRecord(entry, kTollTexts[(entry - 1) % 3]);
  return file;
}

// Entries count from 1: entries 1 and 4 both take index 0, code 1. Entry 0 would give index -1.
std::uint8_t expectedTollCode(int entry) { return kTollCodes[(entry - 1) % 3]; }

std::string realisticOldDirectory(int count) {
  std::string file;
  for (int entry = 1; entry <= count; ++entry) {
    DirRecord75 r;
    auto* raw = reinterpret_cast<std::uint8_t*>(&r);
    for (std::size_t i = 0; i < sizeof r; ++i) raw[i] = static_cast<std::uint8_t>(i * 7 + entry * 13 + 1);
    for (std::size_t f = 0; f < dirTextFieldCount; ++f) {
      const DirTextField& field = dirTextFields[f];
      if (field.offset >= 681) continue;  // the function text is new in 8.5
      // At most half the capacity plus one is used, 12 characters of 23, so a text fits its field
      // and pattern bytes can remain behind it.
      const std::string text = std::string(field.label).substr(0, field.capacity / 2 + 1);
      raw[field.offset] = static_cast<std::uint8_t>(text.size());
      text.copy(reinterpret_cast<char*>(raw + field.offset + 1), text.size());
    }
    // These fields are set after the loops, which would otherwise overwrite them. Entry 1 gets
    // 555-0111.
    r.common.phoneNumber = "555-01" + std::to_string(10 + entry);
    r.common.dialerFlags = static_cast<std::uint8_t>(r.common.dialerFlags & ~1);
    r.common.logonSelector = 0;
    r.tollText = "Toll call";
    file.append(reinterpret_cast<const char*>(raw), sizeof r);
  }
  return file;
}

::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
  const std::size_t common = std::min(actual.size(), expected.size());
  std::size_t at = 0;
  while (at < common && actual[at] == expected[at]) ++at;
  if (at == common && actual.size() == expected.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected; the first difference is at offset " << at;
}

std::vector<std::string> logRows() {
  std::vector<std::string> rows;
  for (int row = kLogTop; row <= kLogBottom; ++row) {
    // Columns count from 1 and substr from 0, hence the minus one; columns 45 to 79 give 35
    // characters.
    std::string text = rowText(row).substr(kLogLeft - 1, kLogRight - kLogLeft + 1);
    // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

std::uint8_t logRowAttr(int row) { return attrAt(kLogTop + row - 1, kLogLeft); }

void DirconvTest::SetUp() {
  HeadlessTest::SetUp();
  resetDisplaySettings();
  resetConverterState();
  resetConversionFileOps();
}

void DirconvTest::TearDown() {
  resetConversionFileOps();
  HeadlessTest::TearDown();
}

std::vector<std::string> DirconvTest::filesPresent() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
    if (!entry.is_directory()) names.push_back(std::filesystem::relative(entry.path(), home).string());
  // Directory iteration has no fixed order, and tests compare the list as a whole.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {
const std::string kField = std::string(40, ' ') + "]";
}  // namespace

const std::vector<LayoutCell>& converterLayout() {
  // Built at the first call and then shared. A call made while another file's globals are being
  // set up could come before kField exists.
  static const std::vector<LayoutCell> cells = {
    {1, 1, "\xDA\xC4\xC4", 0x03},
    {1, 4, "Telvor to Telvor", 0x0B},
    {1, 20, "\xC4\xC2\xC4\xC4", 0x03},  // the divider joins the frame (characters only)
    {1, 24, "other to Telvor", 0x0B},
    {1, 39, "\xC4\xC4\xBF", 0x03},
    {1, 43, "\xDA", 0x0B},
    {1, 67, "messages", 0x03},
    {1, 80, "\xBF", 0x0B},
    {2, 1, "\xB3", 0x03},
    {2, 3, "v7.5 to v8.5", 0x0F},
    {2, 21, "\xB3", 0x03},
    {18, 21, "\xB3", 0x03},
    {18, 41, "\xB3", 0x03},
    {18, 43, "\xB3", 0x0B},
    {19, 1, "\xC0", 0x03},
    {19, 21, "\xC1", 0x03},
    {19, 41, "\xD9", 0x03},
    {19, 43, "\xC0", 0x0B},
    {19, 80, "\xD9", 0x0B},
    {20, 1, "\xDA\xC4", 0x01},
    {21, 1, "\xB3", 0x01},
    {21, 3, "Input  [" + kField, 0x0E},
    {22, 80, "\xD9", 0x01},
    {23, 1, "\xDA", 0x09},
    {24, 3, "Output [" + kField, 0x0B},
    {24, 80, "\xB3", 0x09},
    {25, 1, "\xC0\xC4", 0x09},
    {25, 80, "\xD9", 0x09},
  };
  return cells;
}
