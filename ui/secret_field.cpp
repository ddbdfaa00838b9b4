/*
 * Edits a secret in place in the caller's buffer and redraws the field as stars after each change.
 * Neither Enter nor Escape wipes or restores the text, so both return with the edits in place.
 */
#include "ui/secret_field.h"

#include <string.h>

#include <string>

#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "ui/field_editor.h"
#include "ui/screen.h"

void wipeSecret(SecretText& secret) {
  explicit_bzero(secret.bytes, sizeof secret.bytes);
  explicit_bzero(&secret.length, sizeof secret.length);
}

namespace {
void draw(std::uint8_t attr, int column, int row, int width, const SecretText& secret) {
  // The last cell is kept for the cursor: at width 10, twelve characters show as 9 stars and a
  // space.
  const int shown = secret.length < width ? secret.length : width - 1;
  std::string cells(static_cast<std::size_t>(shown), '*');
  cells.append(static_cast<std::size_t>(width - shown), ' ');
  writeAt(cells, row, column, attr);
  platform::setCursorPosition(row - 1, column - 1 + shown);
}
}  // namespace

std::uint8_t editSecretField(std::uint8_t attr, int column, int row, int width, SecretText& secret) {
  if (width < 2) width = 2;
  // A length out of range is taken as empty before it can serve as an index.
  if (secret.length < 0 || secret.length > kSecretMax) secret.length = 0;
  draw(attr, column, row, width, secret);
  showCursor(true);
  for (;;) {
    const std::uint8_t c = readKeyWithClock();
    if (c == 0) {
      if (readKeyWithClock() == platform::scan::ctrlHome) {
        wipeSecret(secret);
        draw(attr, column, row, width, secret);
      }
      continue;
    }
    if (c == fieldEnter || c == fieldEscape) {
      showCursor(false);
      return c;
    }
    if (c == 0x08) {
      // The removed character is zeroed at once, not left beyond the new length.
      if (secret.length > 0) secret.bytes[--secret.length] = 0;
    } else if (c >= 0x20 && secret.length < kSecretMax) {
      secret.bytes[secret.length++] = static_cast<char>(c);
    }
    draw(attr, column, row, width, secret);
  }
}
