#pragma once
// The tools of the overlay on a terminal screen to come back to: every row
// its own letter and colour, the cursor at a place of its own. Keys are
// pressed one after another, 10 ms apart on the virtual clock, once the
// tool waits for them; the host's bytes can come at a moment too. What the
// screen showed while the tool waited is kept by the watch.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/keyboard.h"
#include "tests/core/support/screen_watch.h"
#include "tests/core/support/spine_fixture.h"
#include "ui/screen.h"

using Keys = std::vector<std::uint16_t>;
constexpr std::uint16_t kEsc = 27, kEnter = 13, kBackspace = 8;
constexpr std::uint16_t extKey(std::uint8_t scan) { return platform::biosKey(scan, 0); }
constexpr std::uint16_t charKey(char c) { return static_cast<std::uint8_t>(c); }
// The keys that type the text.
Keys keysFor(const std::string& text);
Keys operator+(Keys a, const Keys& b);

class ToolTest : public SpineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The screen, cursor place and shape as they are now, for
  // screenAsRemembered.
  void remember();
  bool screenAsRemembered() const;
  // Runs entry n with the keys; the screen is remembered first.
  std::int16_t runTool(int entry, const Keys& keys, const std::string& text = {}, std::int16_t value = 0);
  // Queues the keys to arrive from now on, 10 ms apart.
  void press(const Keys& keys, std::uint64_t firstAfterMs = 10);
  // The host sends the bytes when the virtual clock reaches atMs.
  void hostSendsAt(std::uint64_t atMs, const std::string& bytes);

  // Whether some picture the tool showed holds the text, on any row.
  bool shown(const std::string& text) const;
  // The last picture that holds the text; empty when none does.
  std::string pictureWith(const std::string& text) const;
  // The characters of every row of a picture, without the blanks at their
  // ends, each row ended with "\n".
  static std::string pictureRows(const std::string& picture);

  ScreenWatch watch;

 private:
  ScreenImage page_{};
  int row_ = 0, column_ = 0;
  std::uint16_t shape_ = 0;
  int hostSource_ = -1;
};
