// Entry 40: message encryption. E encrypts a message typed by the user
// with a key typed twice, and the text can go to the board with S; D takes
// a pasted text and the key, and shows the message, or says that the key
// is wrong or the text damaged. The key is typed without showing, held
// only while it is used and wiped then: it is never stored or logged.
#include "overlay/tools/message_crypt.h"

#include <sodium.h>

#include <string>
#include <vector>

#include "overlay/entries.h"
#include "overlay/tools/secret_input.h"
#include "overlay/tools/tool_screen.h"
#include "serial/driver.h"
#include "ui/field_editor.h"
#include "ui/frames.h"

namespace {

constexpr std::size_t kSaltBytes = crypto_pwhash_SALTBYTES;
constexpr std::size_t kNonceBytes = crypto_secretbox_NONCEBYTES;
constexpr std::size_t kKeyBytes = crypto_secretbox_KEYBYTES;

// The key of a passphrase and salt; false without memory for Argon2id.
bool stretchedKey(std::string_view passphrase, const unsigned char* salt, unsigned char key[kKeyBytes]) {
  // The same passphrase and salt must give the same key on both sides, so changing the algorithm
  // or either cost here makes earlier messages unreadable.
  return crypto_pwhash(key, kKeyBytes, passphrase.data(), passphrase.size(), salt,
                       crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                       crypto_pwhash_ALG_ARGON2ID13) == 0;
}

}  // namespace

bool encryptMessage(std::string_view passphrase, std::string_view message, std::string& text) {
  // sodium_init may be called again at no harm: it returns 1 when the library is already set up,
  // and only a negative value is a failure.
  if (sodium_init() < 0) return false;
  // One buffer holds salt, nonce and sealed text in that order, the layout decryptMessage() takes
  // apart. The first two are not secret and must travel along, as the reader cannot rebuild the
  // key or open the box without them. They and the authentication tag add 16 + 24 + 16 = 56 bytes
  // to the message.
  std::vector<unsigned char> packed(kSaltBytes + kNonceBytes + crypto_secretbox_MACBYTES + message.size());
  unsigned char* salt = packed.data();
  unsigned char* nonce = salt + kSaltBytes;
  unsigned char* sealed = nonce + kNonceBytes;
  // A fresh salt gives each message its own key even under the same passphrase, and a nonce must
  // not be used twice with one key.
  randombytes_buf(salt, kSaltBytes);
  randombytes_buf(nonce, kNonceBytes);
  unsigned char key[kKeyBytes];
  if (!stretchedKey(passphrase, salt, key)) return false;
  crypto_secretbox_easy(sealed, reinterpret_cast<const unsigned char*>(message.data()), message.size(), nonce, key);
  sodium_memzero(key, sizeof key);
  // The length from libsodium includes the closing zero, so the buffer can be appended as a C
  // string below. A message of 10 bytes packs to 66, which makes 88 characters after the prefix.
  std::vector<char> base64(sodium_base64_encoded_len(packed.size(), sodium_base64_VARIANT_ORIGINAL));
  sodium_bin2base64(base64.data(), base64.size(), packed.data(), packed.size(), sodium_base64_VARIANT_ORIGINAL);
  text.assign(kMessagePrefix);
  text.append(base64.data());
  return true;
}

// Undoes encryptMessage() step by step, checking the form of the text before the costly key
// stretching. message is written only when the result is ok.
DecryptResult decryptMessage(std::string_view passphrase, std::string_view text, std::string& message) {
  if (sodium_init() < 0) return DecryptResult::failed;
  std::string compact;
  // Blanks and line ends are dropped because a text copied from a screen is broken over several
  // rows.
  for (const char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact.push_back(c);
  if (compact.compare(0, kMessagePrefix.size(), kMessagePrefix) != 0) return DecryptResult::notAMessage;
  compact.erase(0, kMessagePrefix.size());
  if (compact.empty()) return DecryptResult::notAMessage;
  // Base64 decodes to fewer bytes than it has characters, so the length of the text is room
  // enough; length then receives the real count.
  std::vector<unsigned char> packed(compact.size());
  std::size_t length = 0;
  // With no pointer given for the end of the input, characters left over after the base64 count as
  // an error. The minimum length keeps the subtractions below from wrapping round; exactly 56
  // bytes is an empty message.
  if (sodium_base642bin(packed.data(), packed.size(), compact.data(), compact.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length < kSaltBytes + kNonceBytes + crypto_secretbox_MACBYTES)
    return DecryptResult::notAMessage;
  const unsigned char* salt = packed.data();
  const unsigned char* nonce = salt + kSaltBytes;
  const unsigned char* sealed = nonce + kNonceBytes;
  const std::size_t sealedBytes = length - kSaltBytes - kNonceBytes;
  unsigned char key[kKeyBytes];
  if (!stretchedKey(passphrase, salt, key)) return DecryptResult::failed;
  std::vector<unsigned char> plain(sealedBytes - crypto_secretbox_MACBYTES);
  // The authentication tag is checked before anything is decrypted. It fails in the same way for a
  // wrong key and for a changed byte, so the two share one result.
  const bool opened = crypto_secretbox_open_easy(plain.data(), sealed, sealedBytes, nonce, key) == 0;
  sodium_memzero(key, sizeof key);
  if (!opened) return DecryptResult::wrongKeyOrDamaged;
  message.assign(plain.begin(), plain.end());
  return DecryptResult::ok;
}

namespace {

constexpr int kLeft = 4, kRight = 77, kTop = 5, kBottom = 20;
constexpr int kInside = kRight - kLeft - 3;
// The text area runs from row 12 to row 18, 7 rows of 70 characters or 490 in all. Even a 255-byte
// message, 311 bytes packed and 416 characters in base64, fits with its prefix.
constexpr int kTextRow = kTop + 7;

void drawWindow(std::string_view hint) {
  drawToolWindow(kLeft, kTop, kRight, kBottom, "Message encryption", hint);
}

// A text of the user's in a field; false after Esc.
bool askText(int row, std::string_view label, std::size_t longest, PString<255>& text) {
  writeAt(label, row, kLeft + 2, toolColours::text());
  setFieldOptions(1, 1, 0, 1, 1, 0, 1);
  const int column = kLeft + 3 + static_cast<int>(label.size());
  int cursor = 0;
  std::uint8_t how = 0;
  // The editor can return for other reasons than Enter or Esc; it is then entered again with the
  // same text and cursor, so nothing typed is lost.
  while (how != fieldEnter && how != fieldEscape)
    how = editField(toolColours::field(), column, row, text, static_cast<int>(longest), kRight - 1 - column, cursor);
  showCursor(false);
  return how == fieldEnter;
}

// The key; typed twice to encrypt, since a slip would make the text one
// nobody can read. False when the user gave up.
bool askKey(HiddenText& key, bool twice) {
  // Runs until a key is accepted or the user gives up. On true the caller holds the key and has to
  // wipe it; an empty or mismatched one is asked for again from the start.
  for (;;) {
    writeAt("Key:", kTop + 3, kLeft + 2, toolColours::text());
    if (readHidden(key, kTop + 3, kLeft + 14, 30, toolColours::field()) != HiddenEnd::entered) return false;
    if (key.length == 0) {
      messageBox("The key may not be empty", "");
      continue;
    }
    if (!twice) return true;
    HiddenText again;
    writeAt("Once more:", kTop + 4, kLeft + 2, toolColours::text());
    const HiddenEnd end = readHidden(again, kTop + 4, kLeft + 14, 30, toolColours::field());
    // The comparison has to come before the wipe, and leaving the second field with Esc never
    // counts as a match.
    const bool same = end == HiddenEnd::entered && again.view() == key.view();
    wipeHidden(again);
    writeAt(fitted("", kInside), kTop + 4, kLeft + 2, toolColours::text());
    if (end != HiddenEnd::entered) {
      wipeHidden(key);
      return false;
    }
    if (same) return true;
    wipeHidden(key);
    messageBox("The two keys differ", "Type them again");
  }
}

// A long text over the rows of the window, cut where a row ends.
void showWrapped(std::string_view text, int row, std::uint8_t attr) {
  // Rows after the end of the text are filled with blanks, and whatever does not fit above the
  // bottom of the frame is left out.
  for (int r = row; r < kBottom - 1; ++r) {
    writeAt(fitted(text.substr(0, kInside), kInside), r, kLeft + 2, attr);
    text.remove_prefix(std::min<std::size_t>(text.size(), kInside));
  }
}

std::int16_t encrypt() {
  drawWindow("Enter takes it, Esc cancels");
  writeAt("Encrypting. Both sides must use the same key.", kTop + 1, kLeft + 2, toolColours::title());
  HiddenText key;
  if (!askKey(key, true)) return 0;
  PString<255> message;
  // The answer is kept and not acted on at once, so that Esc at the message also passes the wipe
  // of the key below.
  const bool typed = askText(kTop + 5, "Message:", kLongestMessage, message);
  std::string text;
  const bool sealed = typed && !message.empty() && encryptMessage(key.view(), message.view(), text);
  wipeHidden(key);
  message.clear();
  if (!typed) return 0;
  if (!sealed) {
    messageBox("Not encrypted", "The message was empty, or no memory");
    return 0;
  }
  drawWindow("S sends it to the board, Esc leaves");
  writeAt("The encrypted text:", kTextRow - 1, kLeft + 2, toolColours::title());
  showWrapped(text, kTextRow, toolColours::text());
  for (;;) {
    const int key2 = readToolKey();
    if (key2 == kEscKey) return 0;
    if (key2 != 's' && key2 != 'S') continue;
    // A closed port does not end the loop: the encrypted text stays on show, and S can be tried
    // again.
    if (!portOpen) {
      messageBox("Not sent", "The port is not open");
      continue;
    }
    return sendTyped(text) ? 1 : 0;
  }
}

std::int16_t decrypt() {
  drawWindow("Enter takes it, Esc cancels");
  writeAt("Decrypting: paste the text that begins with TVM1:", kTop + 1, kLeft + 2, toolColours::title());
  PString<255> text;
  // The text is asked for before the key, so that no key is held in memory while the user is still
  // pasting.
  if (!askText(kTop + 5, "Text:", 255, text)) return 0;
  HiddenText key;
  if (!askKey(key, false)) return 0;
  std::string message;
  const DecryptResult result = decryptMessage(key.view(), text.view(), message);
  // The key is wiped before the result is looked at, so every outcome passes this line.
  wipeHidden(key);
  drawWindow("Any key leaves");
  if (result == DecryptResult::ok) {
    writeAt("The message:", kTextRow - 1, kLeft + 2, toolColours::title());
    showWrapped(message, kTextRow, toolColours::text());
  } else {
    const char* why = result == DecryptResult::notAMessage        ? "That is not an encrypted message."
                      : result == DecryptResult::wrongKeyOrDamaged ? "Wrong key, or the text is damaged."
                                                                   : "No memory to decrypt it.";
    writeAt(why, kTextRow, kLeft + 2, toolColours::warning());
  }
  readToolKey();
  // The message is cleared only after the key press, when it has been read; after a failure it is
  // empty and nothing is done.
  sodium_memzero(message.data(), message.size());
  return result == DecryptResult::ok ? 1 : 0;
}

}  // namespace

std::int16_t entryMessageEncryption(OverlayArgs&) {
  if (sodium_init() < 0) {
    messageBox("Message encryption", "The cryptography library failed");
    return 0;
  }
  ToolScreen saved;
  takeToolScreen(saved);
  drawWindow("E, D or Esc");
  writeAt("E  encrypts a message to send to the board", kTop + 2, kLeft + 4, toolColours::text());
  writeAt("D  decrypts a message that came from it", kTop + 3, kLeft + 4, toolColours::text());
  std::int16_t result = 0;
  // Other keys are ignored. E or D runs once and then leaves the tool, with 1 when a text was sent
  // or a message shown; Esc leaves with 0. All three pass the one place that gives the screen
  // back.
  for (;;) {
    const int key = readToolKey();
    if (key == 'e' || key == 'E') result = encrypt();
    else if (key == 'd' || key == 'D') result = decrypt();
    else if (key != kEscKey) continue;
    break;
  }
  giveToolScreenBack(saved);
  return result;
}
