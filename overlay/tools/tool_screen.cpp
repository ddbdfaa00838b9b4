/*
 * Saves and restores the screen around a tool, draws its windows, reads its keys and translates
 * bytes to and from the line. takeToolScreen and giveToolScreenBack form a pair around the tool's
 * work and cover the page, the cursor, the field options and the menu settings. The wait functions
 * only report that a key is there; readToolKey then fetches it.
 */
#include "overlay/tools/tool_screen.h"

#include <algorithm>

#include "ground/session.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/pc/text_page.h"
#include "serial/driver.h"
#include "ui/field_editor.h"
#include "ui/frames.h"
#include "ui/macro_send.h"
#include "ui/screen_tools.h"
#include "ui/text_grab.h"

void takeToolScreen(ToolScreen& saved) {
  saveOrRestoreScreen(saved.page, true);
  saved.cursorRow = platform::cursorRow();
  saved.cursorColumn = platform::cursorColumn();
  saved.cursorShape = platform::cursorShape();
  // The order must be that of setFieldOptions' arguments, since giveToolScreenBack passes the
  // values on by index.
  const bool options[7] = {allowLetters,   allowEditKeys,  allowControls,   allowDigits,
                           allowHighChars, forceUpperCase, allowPunctuation};
  std::copy(std::begin(options), std::end(options), saved.fieldOptions);
  saved.layout = menuLayout;
  saved.hintShown = menuHintShown;
  showCursor(false);
}

void giveToolScreenBack(const ToolScreen& saved) {
  const bool* o = saved.fieldOptions;
  setFieldOptions(o[0], o[1], o[2], o[3], o[4], o[5], o[6]);
  menuLayout = saved.layout;
  menuHintShown = saved.hintShown;
  writeScreenCells(saved.page.bytes, 0, kScreenImageBytes / 2);
  platform::setCursorPosition(saved.cursorRow, saved.cursorColumn);
  platform::setCursorShape(saved.cursorShape);
}

namespace toolColours {
std::uint8_t frame() { return makeAttr(11, 1); }
std::uint8_t text() { return makeAttr(15, 1); }
std::uint8_t title() { return makeAttr(14, 1); }
std::uint8_t field() { return makeAttr(0, 3); }
std::uint8_t bar() { return makeBarAttr(0, 3); }
std::uint8_t warning() { return makeAttr(12, 1); }
}  // namespace toolColours

std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const std::string_view part : parts) out.append(part);
  return out;
}

// Padding to the full width lets a redraw cover longer text that stood there before; a negative
// width counts as 0 and gives an empty string.
std::string fitted(std::string_view text, int width) {
  std::string out(text.substr(0, static_cast<std::size_t>(std::max(width, 0))));
  out.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
  return out;
}

void writeCentredIn(std::string_view text, int row, int left, int right, std::uint8_t attr) {
  const int width = right - left + 1;
  if (width <= 0) return;
  const std::string_view shown = text.substr(0, static_cast<std::size_t>(width));
  // An odd spare cell goes to the right: 39 characters between columns 18 and 63 have 46 cells, so
  // they start at 18 + 7 / 2 = 21.
  writeAt(shown, row, left + (width - static_cast<int>(shown.size())) / 2, attr);
}

void drawToolWindow(int left, int top, int right, int bottom, std::string_view title, std::string_view hint) {
  drawFrame(toolColours::frame(), left, top, right, bottom, frameDouble);
  if (!title.empty()) {
    std::string t(1, ' ');
    t.append(title).push_back(' ');
    writeCentredIn(t, top, left + 1, right - 1, toolColours::title());
  }
  if (!hint.empty()) {
    std::string h(1, ' ');
    h.append(hint).push_back(' ');
    writeCentredIn(h, bottom, left + 1, right - 1, toolColours::frame());
  }
}

namespace {
// The time left until deadline, as waitForEvents takes it.
int remainingMs(std::uint64_t deadline) {
  const std::uint64_t now = platform::monotonicMs();
  // A passed deadline gives 0, as the unsigned subtraction would wrap. Long waits are cut to a
  // minute and the callers loop: 150 seconds take 60, 60 and 30.
  return now >= deadline ? 0 : static_cast<int>(std::min<std::uint64_t>(deadline - now, 60'000));
}
}  // namespace

// The deadline is fixed once, so wake-ups without a key do not lengthen the wait. A negative ms
// sets no limit; 0 only looks whether a key is there.
bool waitForToolKey(int ms) {
  const std::uint64_t deadline = ms < 0 ? UINT64_MAX : platform::monotonicMs() + static_cast<std::uint64_t>(ms);
  while (!platform::keyPressed()) {
    if (ms >= 0 && platform::monotonicMs() >= deadline) return false;
    platform::waitForEvents(ms < 0 ? -1 : remainingMs(deadline));
  }
  return true;
}

bool waitForKeyOrLine(int ms) {
  const std::uint64_t deadline = ms < 0 ? UINT64_MAX : platform::monotonicMs() + static_cast<std::uint64_t>(ms);
  while (!platform::keyPressed() && receiveEmpty()) {
    if (ms >= 0 && platform::monotonicMs() >= deadline) return false;
    platform::waitForEvents(ms < 0 ? -1 : remainingMs(deadline));
  }
  return true;
}

// An extended key arrives as a 0 followed by its code, so two reads make one key.
int readToolKey() {
  const std::uint8_t c = readKeyWithClock();
  if (c != 0) return c;
  return kExtendedKey + readKeyWithClock();
}

void offerToScreenTools(int key) {
  if (key < kExtendedKey) return;
  const auto scan = static_cast<std::uint8_t>(key - kExtendedKey);
  grabText(scan);
  screenDump(scan);
}

std::uint8_t translatedByte(std::uint8_t raw) {
  std::uint8_t b = receiveTable[raw];
  // Stripping comes after the table, so it acts on the translated value: 0xC1 becomes 0x41.
  if (terminalOptions.stripHighBit && b > 127) b &= 0x7F;
  return b;
}

bool sendTyped(std::string_view text) {
  std::string bytes(text);
  // Without the cast to an unsigned byte, a character above 127 could index the table with a
  // negative number where char is signed.
  for (char& c : bytes) c = static_cast<char>(sendTable[static_cast<std::uint8_t>(c)]);
  return sendText(bytes);
}
