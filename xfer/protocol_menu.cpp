// The protocol menu, the first step of every upload and download: the ten
// protocols with the templates that will be used, and the ASCII upload as
// an eleventh row for uploads.
#include <string>

#include "ground/session.h"
#include "ui/frames.h"
#include "ui/menus.h"
#include "ui/screen.h"
#include "xfer/transfer.h"

namespace {
constexpr int kLeft = 4, kTop = 8, kRight = 77, kBottom = 20, kDivider = 35;
constexpr int kFirstRow = 9;
}  // namespace

char protocolMenu(bool upload) {
  showCursor(false);
  // The menu shows no hint and the key reader no clock. The user's own
  // clock setting comes back afterwards: a transfer must not turn it off
  // for the rest of the session.
  const std::uint8_t hintBefore = menuHintShown, clockBefore = clockShown;
  const MenuLayout layoutBefore = menuLayout;
  menuHintShown = 0;
  clockShown = 0;

  const std::uint8_t* colour = setupRecord.protocolMenuColours;
  const std::uint8_t frame = makeAttr(colour[0], colour[1]);
  drawFrame(frame, kLeft, kTop, kRight, kBottom, frameSingle);
  writeAt("\xC2", kTop, kDivider, frame);
  writeAt("\xC1", kBottom, kDivider, frame);
  verticalLine(frame, kDivider, kTop + 1, kBottom - 1, '\xB3');

  std::string hotKeys;
  const std::uint8_t item = makeAttr(colour[2], colour[1]);
  const std::uint8_t parameters = makeAttr(colour[3], colour[1]);
  for (char letter = 'A'; letter <= 'J'; ++letter) {
    const ProtocolEntry& entry = setupRecord.protocol(letter);
    const int row = kFirstRow + (letter - 'A');
    std::string text(1, letter);
    text.append(") ").append(entry.name.view());
    writeAt(text, row, 6, item);
    writeAt(upload ? entry.uploadParams.view() : entry.downloadParams.view(), row, 37, parameters);
    hotKeys.push_back(letter);
  }
  if (upload) {
    writeAt("K) Ascii upload", kFirstRow + 10, 6, item);
    hotKeys.push_back('K');
  }
  const std::uint8_t count = upload ? 11 : 10;

  std::uint8_t selection = 1;
  const char preferred = static_cast<char>(currentDirEntry.common.protocolLetter);
  if (online && hotKeys.find(preferred) != std::string::npos) selection = static_cast<std::uint8_t>(preferred - 'A' + 1);

  menuLayout = MenuLayout{5, kFirstRow, count, 30, makeBarAttr(colour[4], colour[5]), item};
  const char key = menuSelect(hotKeys + "\r\x1B", selection);

  menuLayout = layoutBefore;
  menuHintShown = hintBefore;
  clockShown = clockBefore;
  if (key == '\x1B') return 27;
  if (key == '\r') return static_cast<char>('A' + selection - 1);
  return key;
}
