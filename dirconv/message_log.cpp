#include "dirconv/message_log.h"

#include "dirconv/converter_state.h"
#include "platform/dos/console.h"
#include "platform/pc/text_page.h"
#include "ui/frames.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace {
constexpr std::uint8_t kOkColour = 11;     // light cyan
constexpr std::uint8_t kErrorColour = 12;  // light red
}  // namespace

void logMessage(std::string_view text, bool ok) {
  platform::consoleSetWindow(kLogLeft, kLogTop, kLogRight, kLogBottom);
  constexpr int rows = kLogBottom - kLogTop + 1;
  if (messageLine < 1) messageLine = 1;
  if (messageLine > rows) {
    // A line asked for below the window (keeping the last line of a full
    // log): scroll once and write on the last row rather than anywhere else.
    platform::consoleGotoXY(1, rows);
    platform::consoleWrite('\n');
  } else {
    platform::consoleGotoXY(1, messageLine);
  }
  setTextColours(ok ? kOkColour : kErrorColour, 0);
  platform::consoleWrite(text);
  platform::consoleWrite("\r\n");
  messageLine = static_cast<std::uint8_t>(platform::consoleWhereY());
  platform::consoleSetWindow(1, 1, platform::kPageColumns, platform::kPageRows);
}

bool askInLog(std::string_view noItem, std::string_view yesItem) {
  logMessage(noItem, true);
  logMessage(yesItem, true);
  // Each item fits one line, so the cursor stands on the line after them,
  // whether or not the window scrolled.
  const int firstItem = messageLine - 2;
  const MenuLayout converterMenu = menuLayout;
  menuLayout = {kLogLeft, static_cast<std::uint8_t>(kLogTop + firstItem - 1), 2, kLogRight - kLogLeft + 1,
                makeAttr(0, 7), makeAttr(11, 0)};
  constexpr char kAnswers[] = {'N', 'Y', 0x1B, 0x0D, 0};
  std::uint8_t selection = 1;
  const char key = menuSelect(kAnswers, selection);
  menuLayout = converterMenu;

  for (int item = 0; item < 2; ++item)
    writeAt(spaces(kLogRight - kLogLeft + 1), kLogTop + firstItem - 1 + item, kLogLeft, makeAttr(7, 0));
  messageLine = static_cast<std::uint8_t>(firstItem);
  return key == 'Y' || (key == 0x0D && selection == 2);
}

void clearMessageLog() {
  messageLine = 1;
  // The whole inside of the message frame.
  drawFrame(makeAttr(7, 0), kLogLeft - 1, kLogTop, kLogRight, kLogBottom, frameBlank);
}
