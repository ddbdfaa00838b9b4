/*
 * Reads a secret from the keyboard into a fixed buffer and shows only asterisks for it. Each pass
 * redraws the field from the length alone, then takes one key, so the idle limit starts afresh
 * with every key. Enter alone leaves the typed text in the buffer; Esc and a timeout wipe it.
 */
#include "overlay/tools/secret_input.h"

#include <sodium.h>

#include <algorithm>
#include <string>

#include "overlay/tools/tool_screen.h"
#include "platform/pc/text_page.h"

void wipeHidden(HiddenText& secret) {
  sodium_memzero(secret.chars, sizeof secret.chars);
  secret.length = 0;
}

namespace {
void drawSecret(const HiddenText& secret, int row, int column, int width, std::uint8_t attr) {
  // One cell stays free for the cursor: in a field of 20, 30 typed characters show as 19 stars
  // with the cursor in the last cell. The width must be at least 1.
  const int shown = std::min(static_cast<int>(secret.length), width - 1);
  std::string cells(static_cast<std::size_t>(shown), '*');
  cells.resize(static_cast<std::size_t>(width), ' ');
  writeAt(cells, row, column, attr);
  platform::setCursorPosition(row - 1, column - 1 + shown);
}
}  // namespace

HiddenEnd readHidden(HiddenText& secret, int row, int column, int width, std::uint8_t attr, int idleMs,
                     int firstKey) {
  wipeHidden(secret);
  const std::uint16_t shapeBefore = platform::cursorShape();
  showCursor(true);
  int key = firstKey;
  HiddenEnd end = HiddenEnd::entered;
  for (;;) {
    drawSecret(secret, row, column, width, attr);
    if (key == 0) {
      if (!waitForToolKey(idleMs)) {
        end = HiddenEnd::timedOut;
        break;
      }
      key = readToolKey();
    }
    if (key == kEnterKey) break;
    if (key == kEscKey) {
      end = HiddenEnd::cancelled;
      break;
    }
    if (key == kBackspaceKey) {
      if (secret.length > 0) secret.chars[--secret.length] = 0;
    } else if (key < kExtendedKey && key >= 32 && secret.length < HiddenText::kCapacity) {
      secret.chars[secret.length++] = static_cast<char>(key);
    }
    key = 0;
  }
  if (end != HiddenEnd::entered) wipeHidden(secret);
  key = 0;
  platform::setCursorShape(shapeBefore);
  return end;
}
