#pragma once
// Turns what the host terminal sends for keys into PC BIOS key words: UTF-8
// text into code page 437 characters, and the escape sequences of function,
// cursor and editing keys (xterm CSI/SS3 with modifier parameters, the rxvt
// and Linux console forms, ESC-prefixed meta) into extended keys, scan code
// in the high byte and 0 as character.
//
// A resumable byte parser: bytes may arrive in any split. A lone ESC is
// only known to be the Esc key once kEscapeTimeoutMs pass without a
// following byte; the owner asks for that moment with keyDecoderDeadline
// and calls keyDecoderExpire when it comes. Sequences it does not know are
// dropped whole, never passed on as stray characters.
#include <cstdint>

namespace platform {

constexpr std::uint32_t kEscapeTimeoutMs = 50;

// Modifier bits handed to the sink with every key, in the BIOS shift-state
// byte's positions (left Shift, Ctrl, Alt).
namespace keyMod {
constexpr std::uint8_t shift = 0x02, ctrl = 0x04, alt = 0x08;
}

using KeySink = void (*)(void* context, std::uint16_t biosKey, std::uint8_t modifiers);

struct KeyDecoder {
  KeySink sink = nullptr;
  void* context = nullptr;

  std::uint8_t state = 0;
  bool altPrefix = false;         // an ESC came before the sequence (meta)
  bool overflow = false;          // parameters too long: drop at the end
  std::uint8_t paramLength = 0;
  char params[16] = {};           // parameter and intermediate bytes
  std::uint8_t utf8Needed = 0;    // continuation bytes still expected
  std::uint8_t utf8Length = 0;    // bytes of the character so far
  char32_t utf8Value = 0;
  std::uint64_t lastByteMs = 0;
};

void keyDecoderInit(KeyDecoder& decoder, KeySink sink, void* context);
// Feeds one byte received at nowMs (monotonic).
void keyDecoderFeed(KeyDecoder& decoder, std::uint8_t byte, std::uint64_t nowMs);
// When the pending input must be settled (kNoWake from wait.h: nothing pending).
std::uint64_t keyDecoderDeadline(const KeyDecoder& decoder);
// Settles pending input once its deadline has passed: a lone ESC becomes Esc,
// ESC [ and ESC O become Alt-[ and Alt-O, an unfinished sequence is dropped.
void keyDecoderExpire(KeyDecoder& decoder, std::uint64_t nowMs);

// The sink that puts keys into the BIOS keyboard buffer and the modifiers
// into the low bits of the shift-state byte.
void pushToBiosKeyboard(void* context, std::uint16_t biosKey, std::uint8_t modifiers);

}  // namespace platform
