#pragma once
// SpineTest with a scroll-back store to fill and look at: numbered lines in
// their own colours, the file's records, the message boxes shown, and the
// viewer's screens as the viewer itself dumps them (F9 is bound to
// "@SCREENDUMP", which the viewer offers every key to).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/keyboard.h"
#include "tests/core/support/spine_fixture.h"

// Line n of the tests: "line n" in a colour of its own.
std::string lineText(int n);
std::uint8_t lineAttr(int n);

// A 4000-byte page, as a screen dump holds it.
struct Page {
  std::string bytes;
  std::string row(int r) const;  // the 80 characters, trailing blanks and NULs cut
  std::uint8_t attr(int r, int c) const;
  std::uint8_t ch(int r, int c) const;
  // The viewer's line numbers, columns 67 to 75 of row 24.
  std::string numbers() const;
};

class ScrollbackTest : public SpineTest {
 protected:
  static constexpr std::uint8_t kDumpKey = platform::scan::f10 - 1;  // F9

  void SetUp() override;
  void TearDown() override;

  // scrollbackLines = records, the file prepared; the boxes and overlay
  // calls of that forgotten.
  void makeStore(int records);
  // Lines from..from+count-1 finished on screen row 1 and handed on as the
  // main loop does: written 50 at a time, the rest held in the buffer.
  void finishLines(int from, int count);
  void finishLine(const std::string& text, std::uint8_t attr);
  // Record k (1-based) of TELVOR.SCL, and its characters.
  std::string record(int k);
  std::string recordText(int k);
  std::uintmax_t fileRecords() const;

  // Runs "@SCROLLBACK" with the keys of each step; the screen is dumped
  // when it opens and after each step, and Esc ends it. The screens, in
  // order.
  using Step = std::vector<std::uint16_t>;
  std::vector<Page> viewerScreens(const std::vector<Step>& steps);

  // Every message box shown since the last clear: its two lines, trimmed.
  std::vector<std::pair<std::string, std::string>> boxes;

 private:
  int watcher_ = -1;
};

constexpr std::uint16_t ext(std::uint8_t scan) { return platform::biosKey(scan, 0); }
constexpr std::uint16_t chr(char c) { return static_cast<std::uint8_t>(c); }
// The keys that type the text.
std::vector<std::uint16_t> typed(const std::string& text);
