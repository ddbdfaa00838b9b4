// "@TOLLREPORTER": a telephone number grabbed off the screen, edited, and
// looked up by overlay entry 45 for its city and toll class.
#include "core/phone_grab.h"

#include <cstdint>
#include <string>

#include "ground/dir_layouts.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/pc/text_page.h"
#include "ui/field_editor.h"
#include "ui/frames.h"
#include "ui/screen.h"
#include "ui/screen_tools.h"
#include "ui/text_grab.h"

namespace {

constexpr int kNumberLength = 40;
constexpr int kLookupLength = 16;  // the directory entry's phone field
constexpr int kCityLength = 24;

// The grab starts from the middle of the screen.
constexpr int kGrabRow = 12, kGrabColumn = 40;

// The bar along the bottom, in the cycling colours, that holds the hint and
// then the number being edited.
void drawBottomBar() { drawFrame(0, 1, 23, 80, 25, frameSingle); }

void showHint() {
  writeAt("\x12", kGrabRow, kGrabColumn, static_cast<std::uint8_t>(makeBarAttr(1, 3) + 0x80));
  drawBottomBar();
  std::string hint(" Use ");
  hint.append("\x11\xC4\x18\x19\xC4\x10");  // the arrows: left, up, down, right
  hint.append(" (to position grab cursor) to capture telephone number from screen ");
  writeAt(hint, 24, 2, makeAttr(12, 0));
}

void waitForKeyLeftWaiting() {
  while (!platform::keyPressed()) platform::waitForEvents(-1);
}

// The grab decides on the binding of the key it is given; code 4, which no
// key produces, is bound to it for the call, and the function text that was
// there is kept.
void grabFromScreen() {
  const PString<50> slotBefore = commandSlot();
  commandSlot() = "@GRABTEXT";
  platform::setCursorPosition(kGrabRow - 1, kGrabColumn - 1);
  grabText(kCommandSlot);
  commandSlot() = slotBefore;
}

// Only the digits, in order; a long number that does not start with the
// North American "1" gets one in front, as the lookup reads numbers dialled
// with their area code.
PString<kNumberLength> lookupDigits(std::string_view number) {
  std::string digits;
  for (const char c : number)
    if (c >= '0' && c <= '9') digits.push_back(c);
  if (digits.size() > 7 && digits[0] != '1') digits.insert(digits.begin(), '1');
  return PString<kNumberLength>(digits);
}

struct TollReport {
  PString<kCityLength> city;
  std::int16_t tollCode = tollUnknown;
};

// The lookup reads the current entry's phone field, which holds the board
// last dialled: the number goes there only for the call.
TollReport lookUp(std::string_view digits) {
  PString<16>& field = currentDirEntry.common.phoneNumber;
  const PString<16> saved = field;
  field = digits.substr(0, kLookupLength);
  OverlayArgs args;
  TollReport report;
  report.tollCode = callOverlay(ovl::tollLookup, args);
  report.city = args.result.view();
  field = saved;
  return report;
}

void showReport(const TollReport& report) {
  drawFrame(0, 1, 19, 43, 22, frameSingle);
  writeAt("city name    : ", 20, 3, makeAttr(12, 0));
  writeAt("toll report  : ", 21, 3, makeAttr(14, 0));
  writeAt(report.city, 20, 18, makeAttr(15, 0));
  // A code the lookup should never give is shown as the unknown one.
  const bool known = report.tollCode >= tollUnknown && report.tollCode <= tollToll;
  writeAt(tollClassTexts[known ? report.tollCode : 0], 21, 18, makeAttr(15, 0));
}

}  // namespace

void tollReporter() {
  const int row = platform::cursorRow(), column = platform::cursorColumn();
  const bool cursorWasHidden = platform::cursorHidden();
  static ScreenImage saved;
  saveOrRestoreScreen(saved, true);
  showCursor(false);

  showHint();
  waitForKeyLeftWaiting();
  saveOrRestoreScreen(saved, false);
  grabFromScreen();

  // The editor gives back at most kNumberLength characters.
  PString<255> number = grabRing[grabSlot].view().substr(0, kNumberLength);
  setFieldOptions(1, 1, 0, 1, 0, 0, 1);
  drawBottomBar();
  std::string label(" phone number : ");
  label.append(62, ' ');
  writeAt(label, 24, 2, makeAttr(11, 0));
  int cursorColumn = 1;
  if (editField(makeAttr(3, 0), 18, 24, number, kNumberLength, kNumberLength, cursorColumn) == fieldEnter) {
    const TollReport report = lookUp(lookupDigits(number.view()));
    showCursor(false);
    showReport(report);
    waitKeyOrMinute();
  }

  saveOrRestoreScreen(saved, false);
  platform::setCursorPosition(row, column);
  showCursor(!cursorWasHidden);
}
