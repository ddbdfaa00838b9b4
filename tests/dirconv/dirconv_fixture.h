#pragma once
// What the converter's tests share: a headless converter with fresh state,
// directory files in the old layout, and the message log read back off the
// page.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/headless.h"

// The 691 bytes of entry `entry` in the 7.5 layout: a board name, every
// other byte of 0..680 filled with a pattern of its own, and the toll text.
std::string oldRecord(int entry, std::string_view tollText);
// `count` such entries, their toll texts taken in turn from "Non-toll ",
// "Unknown" and "Toll call".
std::string oldDirectory(int count);
// The toll code expected for entry `entry` of oldDirectory.
std::uint8_t expectedTollCode(int entry);
// A 7.5 directory as an older editor left it: each text whole (its field's
// label, cut), the bytes behind the texts and in the unused areas holding
// a pattern, a telephone number, logon record 1 and "Toll call".
std::string realisticOldDirectory(int count);

// File contents compared without printing kilobytes of binary: a failure
// names the sizes and the first offset that differs.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected);

// The rows of the message window (columns 45..79, rows 2..18) with trailing
// blanks removed, up to the last row that holds anything.
std::vector<std::string> logRows();
// The attribute of the first cell of a message row (1-based in the window).
std::uint8_t logRowAttr(int row);

// A text of the converter's layout at its place, in its attribute.
struct LayoutCell {
  int row, column;
  std::string text;  // code page 437
  std::uint8_t attr;
};
// The layout as start-up draws it, before the menu paints its bar.
const std::vector<LayoutCell>& converterLayout();

class DirconvTest : public HeadlessTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The file names (host paths under home) holding anything.
  std::vector<std::string> filesPresent();
};

constexpr std::uint8_t kOkAttr = 0x0B;     // light cyan on black
constexpr std::uint8_t kErrorAttr = 0x0C;  // light red on black
