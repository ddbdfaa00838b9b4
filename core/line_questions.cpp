/*
 * Puts questions raised by the COM lines to the user in a box and passes the answers back. The
 * handler only raises the flag asked; serveLineQuestions later fetches the open questions port by
 * port, and ask answers them from a password left by offerLinePassword or from the keyboard.
 * watchLineQuestions must have run first, or the flag stays false and nothing is served.
 */
#include "core/line_questions.h"

#include <cstring>
#include <string>

#include "platform/line/line_port.h"
#include "platform/pc/text_page.h"
#include "ui/field_editor.h"
#include "ui/frames.h"
#include "ui/screen.h"
#include "ui/secret_field.h"

namespace {
bool asked = false;
SecretText offered;
bool passwordOffered = false;

void noteQuestion(int, const platform::LineQuestion&) { asked = true; }

// The box: columns 5 to 76, rows 9 to 16.
constexpr int kLeft = 5, kRight = 76, kTop = 9, kBottom = 16;
constexpr int kTextColumn = kLeft + 2;
// Columns 7 to 74, which is 68 characters; longer titles, texts and details are cut to that.
constexpr int kTextWidth = kRight - kLeft - 3;

void drawBox(int com, const platform::LineQuestion& q) {
  drawFrame(makeAttr(11, 1), kLeft, kTop, kRight, kBottom, frameSingle);
  std::string title = " COM" + std::to_string(com) + ": " + q.title + " ";
  if (static_cast<int>(title.size()) > kTextWidth) title.resize(static_cast<std::size_t>(kTextWidth));
  // Centred over the box's 72 columns: a title of 20 characters leaves 52, so it starts 26 in, at
  // column 31.
  writeAt(title, kTop, kLeft + (kRight - kLeft + 1 - static_cast<int>(title.size())) / 2, makeAttr(15, 1));
  writeAt(std::string_view(q.text).substr(0, kTextWidth), kTop + 2, kTextColumn, makeAttr(15, 1));
  if (!q.detail.empty()) writeAt(std::string_view(q.detail).substr(0, kTextWidth), kTop + 3, kTextColumn, makeAttr(14, 1));
}

// Y or N; Esc counts as N.
bool askYesNo() {
  writeAt("Y: yes, trust it and remember it     N or Esc: no, hang up", kTop + 5, kTextColumn, makeAttr(11, 1));
  for (;;) {
    const std::uint8_t c = readKeyWithClock();
    // An extended key comes as 0 and a second byte, which is read and dropped: for Shift-F6 it is
    // 89, the code of Y, and would otherwise count as a yes.
    if (c == 0) {
      readKeyWithClock();
      continue;
    }
    if (c == 'y' || c == 'Y') return true;
    if (c == 'n' || c == 'N' || c == fieldEscape) return false;
  }
}

void ask(int com, const platform::LineQuestion& q) {
  using platform::LineQuestionKind;
  if (q.kind == LineQuestionKind::password && passwordOffered) {
    passwordOffered = false;
    platform::lineAnswerQuestion(com, q.id, std::string_view(offered.bytes, static_cast<std::size_t>(offered.length)));
    wipeSecret(offered);
    return;
  }
  // The cursor's place and visibility are noted before the box and its field can change them. The
  // screen image below is a single static one, so ask must not be entered again while a box is
  // open.
  const int row = platform::cursorRow(), column = platform::cursorColumn();
  const bool cursorWasHidden = platform::cursorHidden();
  static ScreenImage saved;
  saveOrRestoreScreen(saved, true);
  drawBox(com, q);
  const std::uint8_t fieldAttr = makeAttr(15, 0);
  constexpr int kFieldWidth = 40;
  if (q.kind == LineQuestionKind::hostKey) {
    const bool yes = askYesNo();
    platform::lineAnswerQuestion(com, q.id, yes ? "yes" : "", yes);
  } else if (q.hidden) {
    writeAt("Enter: answer   Esc: cancel", kTop + 6, kTextColumn, makeAttr(11, 1));
    SecretText secret;
    wipeSecret(secret);
    const bool given = editSecretField(fieldAttr, kTextColumn, kTop + 5, kFieldWidth, secret) == fieldEnter;
    // The bytes are passed on even after a cancel, with given telling the two cases apart; the
    // wipe has to follow this call, which reads them.
    platform::lineAnswerQuestion(com, q.id, std::string_view(secret.bytes, static_cast<std::size_t>(secret.length)), given);
    wipeSecret(secret);
  } else {
    writeAt("Enter: answer   Esc: cancel", kTop + 6, kTextColumn, makeAttr(11, 1));
    PString<255> text;
    int cursorColumn = 0;
    resetFieldOptions();
    const bool given = editField(fieldAttr, kTextColumn, kTop + 5, text, kFieldWidth, kFieldWidth, cursorColumn) == fieldEnter;
    platform::lineAnswerQuestion(com, q.id, text.view(), given);
  }
  saveOrRestoreScreen(saved, false);
  platform::setCursorPosition(row, column);
  showCursor(!cursorWasHidden);
}
}  // namespace

void watchLineQuestions() { platform::setLineQuestionHandler(noteQuestion); }

void serveLineQuestions() {
  if (!asked) return;
  // Lowered before the loop, so a question raised while a box is open lifts it again and is not
  // lost for the next call.
  asked = false;
  for (int com = 1; com <= platform::kComPorts; ++com) {
    platform::LineQuestion q;
    if (platform::lineQuestion(com, &q)) ask(com, q);
  }
}

void offerLinePassword(std::string_view password) {
  wipeSecret(offered);
  passwordOffered = !password.empty();
  if (!passwordOffered) return;
  // A longer password is cut to the buffer's size. No terminator is written, so length alone marks
  // the end.
  const std::size_t length = std::min(password.size(), sizeof offered.bytes);
  std::memcpy(offered.bytes, password.data(), length);
  offered.length = static_cast<int>(length);
}

void resetLineQuestions() {
  asked = false;
  passwordOffered = false;
  wipeSecret(offered);
}
