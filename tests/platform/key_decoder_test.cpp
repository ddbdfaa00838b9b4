/*
 * Feeds bytes as a terminal would send them into the key decoder and compares the BIOS keys and
 * modifier bits that come out. Time is only a number passed along with the bytes, so the tests can
 * stand just before, on or after the escape time-out without sleeping. A table of sequences is
 * decoded once for each place where the input can be split, and separate tests pin what the
 * time-out does to unfinished input. These use a recording sink; the last test plugs in the real
 * keyboard sink and reads the keys back through the DOS and BIOS calls.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "tests/support/headless.h"

using namespace platform;

namespace {

struct Key {
  // Scan code in the high byte, character in the low one: Enter is 0x1C0D, scan 1Ch and character
  // 0Dh. Plain text is expected with scan code 0, so "a" is 0x0061.
  std::uint16_t key;
  std::uint8_t mods;
  bool operator==(const Key&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Key;
// otherwise a failure shows the raw bytes of the struct.
void PrintTo(const Key& k, std::ostream* os) {
  char text[32];
  std::snprintf(text, sizeof text, "{%04Xh mods %02Xh}", k.key, k.mods);
  *os << text;
}

// The decoder is handed a pointer to this object as its sink's context, so a Recorder must stay
// where it was constructed: keys decoded by a copy would land in the original.
struct Recorder {
  KeyDecoder decoder;
  std::vector<Key> keys;
  Recorder() {
    keyDecoderInit(decoder, [](void* self, std::uint16_t key, std::uint8_t mods) {
      static_cast<Recorder*>(self)->keys.push_back({key, mods});
    }, this);
  }
  // All bytes of one call carry the same time, so no time-out can pass between them. A literal
  // converted to std::string ends at its first NUL; input containing one needs an explicit length.
  void feed(const std::string& bytes, std::uint64_t at) {
    for (char c : bytes) keyDecoderFeed(decoder, static_cast<std::uint8_t>(c), at);
  }
};

// Feeds the input in two pieces, the second a little later but well within
// the escape time-out, then lets every pending time-out run out.
std::vector<Key> decodeSplit(const std::string& input, std::size_t split) {
  Recorder r;
  r.feed(input.substr(0, split), 1000);
  // One millisecond short of the deadline, so this must settle nothing. With ESC [ A split after
  // the ESC, the result must still be Up and not Esc followed by two characters.
  keyDecoderExpire(r.decoder, 1000 + kEscapeTimeoutMs - 1);
  r.feed(input.substr(split), 1000 + kEscapeTimeoutMs - 1);
  keyDecoderExpire(r.decoder, 1'000'000);
  return r.keys;
}

constexpr std::uint8_t S = keyMod::shift, C = keyMod::ctrl, A = keyMod::alt;
// A key without a character: the low byte is 0, so Up, scan 48h, becomes 0x4800.
constexpr std::uint16_t ext(std::uint8_t scan) { return static_cast<std::uint16_t>(scan << 8); }

struct Case {
  const char* name;
  std::string input;
  std::vector<Key> keys;
};

// The expected keys must hold for any split, so a case may not depend on timing. Input that is
// dropped is mostly followed by an ordinary key, which shows that the decoder finds its way back.
// Literals such as "\x1b" "a" are written in two parts because a hex escape would otherwise
// swallow the following hex digit.
const std::vector<Case>& cases() {
  // The modifier parameter is 1 plus a sum of bits: shift 1, alt 2, ctrl 4, meta 8. In ESC [1;10P,
  // 10 - 1 = 9 is meta and shift, expected as Alt-F1 with both bits set. When several are held,
  // Alt picks the scan code: parameter 8 gives 7, all three, and Up becomes 98h, not the 8Dh of
  // Ctrl-Up.
  static const std::vector<Case> table = {
      // Text: UTF-8 to code page 437, controls with their keys' scan codes.
      {"ascii", "aZ~", {{0x0061, 0}, {0x005A, 0}, {0x007E, 0}}},
      {"latin letter", "\xC3\xA9", {{0x0082, 0}}},                   // é
      {"box drawing", "\xE2\x94\x82\xE2\x95\x94", {{0x00B3, 0}, {0x00C9, 0}}},  // │╔
      {"font glyph of a control code", "\xE2\x98\xBA", {{0x0001, 0}}},           // ☺
      {"greek alpha is not extended", "\xCE\xB1", {{0x00E0, 0}}},
      {"no cp437 form is dropped", "\xE2\x82\xAC" "x", {{0x0078, 0}}},          // €
      {"four-byte character dropped", "\xF0\x9F\x98\x80" "y", {{0x0079, 0}}},
      {"broken character dropped", "\xC3" "A", {{0x0041, 0}}},
      {"overlong form dropped", "\xE0\x80\x80" "b", {{0x0062, 0}}},
      // NUL, "A" and the box line U+2502 in four bytes instead of one or three.
      {"four-byte overlong forms dropped", "\xF0\x80\x80\x80\xF0\x80\x81\x81\xF0\x82\x94\x82" "b", {{0x0062, 0}}},
      {"stray continuation dropped", "\x80\xBF" "c", {{0x0063, 0}}},
      {"enter tab backspace", "\r\t\x7F\x08", {{0x1C0D, 0}, {0x0F09, 0}, {0x0E08, 0}, {0x0E08, 0}}},
      {"ctrl letters", std::string("\x01\x1A", 2), {{0x1E01, C}, {0x2C1A, C}}},
      {"ctrl-@ is extended 3", std::string(1, '\0'), {{ext(0x03), C}}},
      // xterm CSI and SS3 with modifier parameters.
      {"up", "\x1b[A", {{ext(0x48), 0}}},
      {"up in application mode", "\x1bOA", {{ext(0x48), 0}}},
      {"ctrl-home", "\x1b[1;5H", {{ext(0x77), C}}},
      {"alt-pgup", "\x1b[5;3~", {{ext(0x99), A}}},
      {"f1", "\x1bOP", {{ext(0x3B), 0}}},
      {"shift-f1", "\x1b[1;2P", {{ext(0x54), S}}},
      {"alt-f1", "\x1b[1;3P", {{ext(0x68), A}}},
      {"old xterm ctrl-f1", "\x1bO5P", {{ext(0x5E), C}}},
      {"f5", "\x1b[15~", {{ext(0x3F), 0}}},
      {"ctrl-f5", "\x1b[15;5~", {{ext(0x62), C}}},
      {"f10", "\x1b[21~", {{ext(0x44), 0}}},
      {"shift-f11", "\x1b[23;2~", {{ext(0x87), S}}},
      {"alt-f12", "\x1b[24;3~", {{ext(0x8C), A}}},
      {"ctrl-f12", "\x1b[24;5~", {{ext(0x8A), C}}},
      {"ctrl-left ctrl-right", "\x1b[1;5D\x1b[1;5C", {{ext(0x73), C}, {ext(0x74), C}}},
      {"ctrl-up ctrl-down", "\x1b[1;5A\x1b[1;5B", {{ext(0x8D), C}, {ext(0x91), C}}},
      {"shift-up keeps the plain code", "\x1b[1;2A", {{ext(0x48), S}}},
      {"ctrl-alt-shift up is alt", "\x1b[1;8A", {{ext(0x98), static_cast<std::uint8_t>(S | A | C)}}},
      // Meta (8 in the parameter's bits) is Alt, alone or with the others.
      {"meta is alt", "\x1b[1;9A\x1b[1;10P\x1b[5;13~\x1b[1;16B",
       {{ext(0x98), A}, {ext(0x68), static_cast<std::uint8_t>(S | A)}, {ext(0x99), static_cast<std::uint8_t>(C | A)},
        {ext(0xA0), static_cast<std::uint8_t>(S | A | C)}}},
      {"ins del", "\x1b[2~\x1b[3~", {{ext(0x52), 0}, {ext(0x53), 0}}},
      {"ctrl-ins ctrl-del", "\x1b[2;5~\x1b[3;5~", {{ext(0x92), C}, {ext(0x93), C}}},
      {"home end forms", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~",
       {{ext(0x47), 0}, {ext(0x4F), 0}, {ext(0x47), 0}, {ext(0x4F), 0}, {ext(0x47), 0}, {ext(0x4F), 0}}},
      {"ctrl-end ctrl-pgdn ctrl-pgup", "\x1b[1;5F\x1b[6;5~\x1b[5;5~", {{ext(0x75), C}, {ext(0x76), C}, {ext(0x84), C}}},
      {"keypad 5", "\x1b[E", {{ext(0x4C), 0}}},
      {"shift-tab", "\x1b[Z", {{ext(0x0F), S}}},
      // Linux console and rxvt.
      {"linux f1 f5", "\x1b[[A\x1b[[E", {{ext(0x3B), 0}, {ext(0x3F), 0}}},
      {"linux shift-f3 shift-f10", "\x1b[25~\x1b[34~", {{ext(0x56), S}, {ext(0x5D), S}}},
      // 25 to 34 with the gaps VT220 leaves at 27 and 30: no key there.
      {"linux shift-f3 to shift-f10, each number",
       "\x1b[25~\x1b[26~\x1b[27~\x1b[28~\x1b[29~\x1b[30~\x1b[31~\x1b[32~\x1b[33~\x1b[34~",
       {{ext(0x56), S}, {ext(0x57), S}, {ext(0x58), S}, {ext(0x59), S}, {ext(0x5A), S}, {ext(0x5B), S},
        {ext(0x5C), S}, {ext(0x5D), S}}},
      {"rxvt f1 home end", "\x1b[11~\x1b[7~\x1b[8~", {{ext(0x3B), 0}, {ext(0x47), 0}, {ext(0x4F), 0}}},
      {"rxvt ctrl-end ctrl-f1", "\x1b[8^\x1b[11^", {{ext(0x75), C}, {ext(0x5E), C}}},
      {"rxvt shift-ins", "\x1b[2$", {{ext(0x52), S}}},
      {"rxvt ctrl-up shift-up", "\x1bOa\x1b[a", {{ext(0x8D), C}, {ext(0x48), S}}},
      {"rxvt meta up", "\x1b\x1b[A", {{ext(0x98), A}}},
      {"rxvt meta f1", "\x1b\x1b[11~", {{ext(0x68), A}}},
      // ESC-prefixed meta as Alt.
      {"alt letters", "\x1b" "a\x1bX\x1bz", {{ext(0x1E), A}, {ext(0x2D), A}, {ext(0x2C), A}}},
      {"alt digits", "\x1b" "1\x1b" "9\x1b" "0", {{ext(0x78), A}, {ext(0x80), A}, {ext(0x81), A}}},
      {"alt minus equals", "\x1b-\x1b=", {{ext(0x82), A}, {ext(0x83), A}}},
      {"alt backspace enter", "\x1b\x7F\x1b\r", {{ext(0x0E), A}, {ext(0x1C), A}}},
      {"esc esc letter", "\x1b\x1b" "d", {{0x011B, 0}, {ext(0x20), A}}},
      // Other key encodings terminals use.
      {"csi u alt-a", "\x1b[97;3u", {{ext(0x1E), A}}},
      {"modifyOtherKeys ctrl-i", "\x1b[27;5;105~", {{0x1709, C}}},
      // What is not a key is dropped whole, and what follows still counts.
      {"unknown tilde key", "\x1b[99~x", {{0x0078, 0}}},
      {"unknown final", "\x1b[1;5Xy", {{0x0079, 0}}},
      {"device attributes report", "\x1b[?1;2cz", {{0x007A, 0}}},
      {"bracketed paste marker", "\x1b[200~q", {{0x0071, 0}}},
      {"unknown ss3", "\x1bOzw", {{0x0077, 0}}},
      {"unknown linux key", "\x1b[[Zv", {{0x0076, 0}}},
      {"too long", "\x1b[" + std::string(40, '1') + "~b", {{0x0062, 0}}},
      {"cut short by enter", "\x1b[1;\r", {{0x1C0D, 0}}},
      {"cancelled by CAN", "\x1b[1\x18" "k", {{0x006B, 0}}},
      {"alt with no pc key", "\x1b\x02" "m", {{0x006D, 0}}},
      {"new sequence inside one", "\x1b[1\x1b[B", {{ext(0x50), 0}}},
  };
  return table;
}

}  // namespace

TEST(KeyDecoderTest, SequencesBecomeBiosKeysWhereverTheInputIsSplit) {
  for (const Case& c : cases()) {
    // The bound is inclusive: splits at 0 and at the full size leave one piece empty, so the
    // undivided input is tested too. A three-byte sequence is decoded four times, each time by a
    // new decoder.
    for (std::size_t split = 0; split <= c.input.size(); ++split) {
      EXPECT_EQ(decodeSplit(c.input, split), c.keys) << c.name << ", split at byte " << split;
    }
  }
}

TEST(KeyDecoderTest, LoneEscapeWaitsForTheTimeOut) {
  Recorder r;
  // With nothing pending there is no deadline, so a caller has no reason to wake up for the
  // decoder.
  EXPECT_EQ(keyDecoderDeadline(r.decoder), kNoWake);
  r.feed("\x1b", 5000);
  EXPECT_EQ(keyDecoderDeadline(r.decoder), 5000 + kEscapeTimeoutMs);
  keyDecoderExpire(r.decoder, 5000 + kEscapeTimeoutMs - 1);
  EXPECT_TRUE(r.keys.empty());
  // The deadline itself already counts as expired; a caller that sleeps exactly until then gets
  // its Esc on the first try.
  keyDecoderExpire(r.decoder, 5000 + kEscapeTimeoutMs);
  EXPECT_EQ(r.keys, (std::vector<Key>{{0x011B, 0}}));
  EXPECT_EQ(keyDecoderDeadline(r.decoder), kNoWake);
}

// These inputs are beginnings of longer sequences that can also be whole keystrokes. ESC [
// followed by silence can only have been Alt-[, whereas ESC [1; matches no single key and yields
// nothing.
TEST(KeyDecoderTest, TimeOutSettlesWhatWasTyped) {
  const struct {
    const char* input;
    std::vector<Key> keys;
  } table[] = {
      {"\x1b\x1b", {{0x011B, 0}, {0x011B, 0}}},
      {"\x1b[", {{ext(0x1A), A}}},       // Alt-[
      {"\x1bO", {{ext(0x18), A}}},       // Alt-O
      {"\x1b\x1bO", {{0x011B, 0}, {ext(0x18), A}}},
      {"\x1b[1;", {}},                   // an unfinished sequence is dropped
      {"\x1b[[", {}},
      {"\xE2\x94", {}},                  // so is half a character
  };
  for (const auto& c : table) {
    Recorder r;
    r.feed(c.input, 100);
    keyDecoderExpire(r.decoder, 100 + kEscapeTimeoutMs);
    // The message leaves out the first byte, which is an ESC in every row but the last.
    EXPECT_EQ(r.keys, c.keys) << c.input + 1;
    r.feed("A", 200);  // after the time-out a letter is a letter, not a final
    // Calling back() on an empty vector is undefined, so the test has to stop here if even the
    // letter was lost.
    ASSERT_FALSE(r.keys.empty());
    EXPECT_EQ(r.keys.back(), (Key{0x0041, 0}));
  }
}

TEST(KeyDecoderTest, ByteArrivingAfterTheTimeOutFirstSettlesTheEscape) {
  // The program was busy and did not expire the ESC in time; the next byte
  // still knows the ESC stood alone.
  Recorder r;
  r.feed("\x1b", 100);
  r.feed("[A", 100 + kEscapeTimeoutMs + 10);
  // No expire call came in between, so feeding the late byte must itself emit Esc first. The rest
  // is then plain text, 5Bh and 41h; joined to the ESC it would have been Up.
  EXPECT_EQ(r.keys, (std::vector<Key>{{0x011B, 0}, {0x005B, 0}, {0x0041, 0}}));
}

using KeyboardSinkTest = HeadlessTest;

TEST_F(KeyboardSinkTest, KeysReachTheBiosBufferWithTheirShiftState) {
  KeyDecoder d;
  keyDecoderInit(d, pushToBiosKeyboard, nullptr);
  setShiftState(0x20);  // Num Lock on: a toggle the terminal cannot tell
  for (char c : std::string("\x1b[1;5H")) keyDecoderFeed(d, static_cast<std::uint8_t>(c), 0);
  // Ctrl adds 04h to the 20h already set. The state is checked before the key is read, so it has
  // to change when the key is pushed.
  EXPECT_EQ(shiftState(), 0x24);
  // An extended key takes two reads, first 0 and then the scan code. Both are needed here, or the
  // second half would be taken for the next key.
  EXPECT_EQ(readKey(), 0);
  EXPECT_EQ(readKey(), scan::ctrlHome);
  keyDecoderFeed(d, 'q', 0);
  // A key without modifiers must clear the Ctrl left by the previous one while keeping Num Lock.
  EXPECT_EQ(shiftState(), 0x20);
  EXPECT_EQ(readKey(), 'q');
  for (char c : std::string("\x1b" "d")) keyDecoderFeed(d, static_cast<std::uint8_t>(c), 0);
  EXPECT_EQ(shiftState(), 0x28);
  // This call returns scan code and character in one value, so a single read is enough for Alt-D.
  EXPECT_EQ(readBiosKey(), biosKey(altLetterScan('d'), 0));
}
