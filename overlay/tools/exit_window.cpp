// Entry 10: the exit window. Leaving Telvor is asked for, not done at once,
// so that a slip of the finger neither ends the program nor drops a call;
// with a call up the window says so and hangs up before the end.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "overlay/entries.h"
#include "platform/pc/text_page.h"
#include "serial/driver.h"
#include "ui/frames.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace {

constexpr int kLeft = 21, kRight = 59, kTop = 8, kBottom = 15;
constexpr int kInside = kRight - kLeft - 1;
// Y and N answer at once; Enter takes the highlighted answer; Esc is No.
constexpr const char* kHotKeys = "YN\r\x1B";

struct Wording {
  const char* line1;
  const char* line2;
  const char* yes;
  const char* no;
};
constexpr Wording kOffline = {"Leave Telvor?", "", "Yes, leave Telvor", "No, back to the terminal"};
constexpr Wording kInCall = {"A call is up.", "Leaving Telvor hangs it up.", "Yes, hang up and leave",
                             "No, stay on line"};

void writeCentred(std::string_view text, int row, std::uint8_t attr) {
  const int column = kLeft + 1 + (kInside - static_cast<int>(text.size())) / 2;
  writeAt(text, row, column, attr);
}

// The box and its two answers, laid out for menuSelect.
void drawWindow(const Wording& words, bool inCall) {
  const std::uint8_t frame = makeAttr(11, 1), text = makeAttr(15, 1);
  drawFrame(frame, kLeft, kTop, kRight, kBottom, frameDouble);
  writeCentred(" Leave Telvor ", kTop, makeAttr(14, 1));
  writeCentred(words.line1, kTop + 1, inCall ? makeAttr(14, 1) : text);
  writeCentred(words.line2, kTop + 2, text);
  const std::string_view yes = words.yes, no = words.no;
  const int width = static_cast<int>(std::max(yes.size(), no.size())) + 2;
  const int column = kLeft + 1 + (kInside - width) / 2;
  for (const auto& [answer, row] : {std::pair{yes, kTop + 4}, std::pair{no, kTop + 5}}) {
    std::string item(1, ' ');
    item.append(answer);
    item.resize(static_cast<std::size_t>(width), ' ');
    writeAt(item, row, column, text);
  }
  writeCentred(" Y, N, Enter or Esc ", kBottom, frame);
  menuLayout = MenuLayout{static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(kTop + 4), 2,
                          static_cast<std::uint8_t>(width), makeBarAttr(0, 3), text};
}

}  // namespace

// The answer is asked with the screen saved; it is put back before the
// hang-up, whose own message then shows over the terminal. Another menu's
// layout and hint, which menuSelect shares, are left as they were.
std::int16_t entryExitWindow(OverlayArgs&) {
  const bool inCall = carrierDetect();
  static ScreenImage saved;
  saveOrRestoreScreen(saved, true);
  const bool cursorWasHidden = platform::cursorHidden();
  const MenuLayout layoutBefore = menuLayout;
  const std::uint8_t hintBefore = menuHintShown;

  drawWindow(inCall ? kInCall : kOffline, inCall);
  menuHintShown = 0;
  // With a call up a stray Enter keeps it: No is highlighted first.
  std::uint8_t selection = inCall ? 2 : 1;
  const char answer = menuSelect(kHotKeys, selection);
  const bool leave = answer == 'Y' || (answer == '\r' && selection == 1);

  menuLayout = layoutBefore;
  menuHintShown = hintBefore;
  saveOrRestoreScreen(saved, false);
  showCursor(!cursorWasHidden);
  if (!leave) return 0;

  // The call may have ended while the window was open.
  if (carrierDetect()) callOverlay(ovl::hangUp);
  exitCode = 0;
  exitRequested = true;
  return 1;
}
