// Whatever the page holds (a host can put any byte and attribute on it) and
// whatever size the host terminal says it has, the renderer's output is
// well-formed: valid UTF-8 text, and control functions only as complete
// CSI sequences of its own. A page byte never reaches the host terminal as
// a control of its own, which could change its modes or make it answer.
#include <gtest/gtest.h>

#include <string>

#include "platform/pc/text_page.h"
#include "platform/terminal/renderer.h"
#include "tests/robustness/random_bytes.h"

namespace {

// The first thing in out that is not text or a complete ECMA-48 control
// sequence (ESC [ parameters intermediates final), or nothing.
std::string malformedOutput(const std::string& out) {
  std::size_t i = 0;
  auto here = [&](std::size_t at) { return "at " + std::to_string(at) + ": " + ::testing::PrintToString(out.substr(at, 16)); };
  while (i < out.size()) {
    const auto b = static_cast<std::uint8_t>(out[i]);
    if (b == 0x1B) {
      const std::size_t start = i;
      if (i + 1 >= out.size() || out[i + 1] != '[') return "ESC not followed by [ " + here(start);
      i += 2;
      while (i < out.size() && static_cast<std::uint8_t>(out[i]) >= 0x30 && static_cast<std::uint8_t>(out[i]) <= 0x3F) ++i;
      while (i < out.size() && static_cast<std::uint8_t>(out[i]) >= 0x20 && static_cast<std::uint8_t>(out[i]) <= 0x2F) ++i;
      if (i >= out.size() || static_cast<std::uint8_t>(out[i]) < 0x40 || static_cast<std::uint8_t>(out[i]) > 0x7E)
        return "unterminated control sequence " + here(start);
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      if (b != '\r' && b != '\n' && b != '\a') return "control byte " + here(i);
      ++i;
    } else if (b < 0x80) {
      ++i;
    } else {
      const int extra = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
      if (extra < 0 || b > 0xF4) return "bad UTF-8 lead " + here(i);
      char32_t cp = b & (0x3F >> extra);
      for (int k = 1; k <= extra; ++k) {
        if (i + k >= out.size() || (static_cast<std::uint8_t>(out[i + k]) & 0xC0) != 0x80) return "cut UTF-8 " + here(i);
        cp = (cp << 6) | (static_cast<std::uint8_t>(out[i + k]) & 0x3F);
      }
      if (cp >= 0x80 && cp <= 0x9F) return "C1 control " + here(i);
      if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF))
        return "overlong or surrogate " + here(i);
      i += static_cast<std::size_t>(extra) + 1;
    }
  }
  return {};
}

TEST(RendererRobustness, AnyPageGivesOnlyTextAndCompleteSequences) {
  const int sizes[][2] = {{80, 25}, {80, 25}, {132, 50}, {79, 25}, {80, 24}, {1, 1}, {0, 0}, {20, 3}, {500, 200}};
  for (platform::ColourDepth depth :
       {platform::ColourDepth::trueColour, platform::ColourDepth::palette256, platform::ColourDepth::ansi16}) {
    TestRandom rng(static_cast<std::uint64_t>(depth) + 1);
    platform::Renderer r;
    platform::rendererReset(r, depth, rng.chance(50));
    std::uint8_t page[platform::kPageBytes];
    for (auto& b : page) b = rng.byte();
    for (int f = 0; f < 300; ++f) {
      switch (rng.below(4)) {
        case 0:
          for (auto& b : page) b = rng.byte();
          break;
        case 1:
          for (int n = 0; n < 50; ++n) page[rng.below(platform::kPageBytes)] = rng.byte();
          break;
        case 2:  // the control range of code page 437, where a mistake would show
          for (int n = 0; n < 200; ++n) page[rng.below(2000) * 2] = static_cast<std::uint8_t>(rng.chance(80) ? rng.below(32) : 0x7F);
          break;
        default:
          if (rng.chance(30)) platform::rendererInvalidate(r);
          break;
      }
      const auto& size = sizes[rng.below(sizeof sizes / sizeof sizes[0])];
      platform::FrameInput frame;
      frame.page = page;
      // The page's cursor is always on the page (setCursorPosition holds it there).
      frame.cursorRow = static_cast<int>(rng.below(platform::kPageRows));
      frame.cursorColumn = static_cast<int>(rng.below(platform::kPageColumns));
      frame.cursorShape = static_cast<std::uint16_t>(rng.next());
      frame.bells = static_cast<int>(rng.below(3));
      std::string out;
      platform::renderFrame(r, frame, size[0], size[1], out);
      ASSERT_EQ(malformedOutput(out), "") << "frame " << f << " on " << size[0] << "x" << size[1];
    }
  }
}

}  // namespace
