#pragma once
// Messages encrypted with a key the two sides agreed on: the passphrase is
// stretched into a key with Argon2id (crypto_pwhash) over a random salt,
// and the message is sealed with XSalsa20-Poly1305 (crypto_secretbox_easy)
// under a random nonce. The text that goes to the board is kMessagePrefix
// followed by the base64 of salt, nonce and sealed message, so that it
// passes through any board's message editor.
#include <cstddef>
#include <string>
#include <string_view>

constexpr std::string_view kMessagePrefix = "TVM1:";
// The longest message whose encrypted text still fits a line of 255.
constexpr std::size_t kLongestMessage = 130;

// False when the library cannot work (no memory for the key).
bool encryptMessage(std::string_view passphrase, std::string_view message, std::string& text);

enum class DecryptResult : unsigned char { ok, notAMessage, wrongKeyOrDamaged, failed };
// Blanks and line ends in text are left out, so a text the board wrapped
// still reads.
DecryptResult decryptMessage(std::string_view passphrase, std::string_view text, std::string& message);
