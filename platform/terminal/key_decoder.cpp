#include "platform/terminal/key_decoder.h"

#include <array>

#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/terminal/cp437.h"

namespace platform {

namespace {

enum State : std::uint8_t {
  ground,
  escape,         // after ESC
  escapeEscape,   // after ESC ESC: Esc, or meta before a sequence (rxvt)
  csi,            // after ESC [
  ss3,            // after ESC O
  linuxFunction,  // after ESC [ [ (Linux console F1-F5)
};

// The keys that arrive as sequences, and their scan codes plain, with Shift,
// with Ctrl and with Alt. A 0 means the PC keyboard has no such combination.
enum Named : std::uint8_t {
  kUp, kDown, kRight, kLeft, kHome, kEnd, kIns, kDel, kPgUp, kPgDn, kCenter,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12, kNoKey,
};
struct Scans {
  std::uint8_t plain, shift, ctrl, alt;
};
constexpr Scans kScans[] = {
    {0x48, 0x48, 0x8D, 0x98}, {0x50, 0x50, 0x91, 0xA0},  // Up, Down
    {0x4D, 0x4D, 0x74, 0x9D}, {0x4B, 0x4B, 0x73, 0x9B},  // Right, Left
    {0x47, 0x47, 0x77, 0x97}, {0x4F, 0x4F, 0x75, 0x9F},  // Home, End
    {0x52, 0x52, 0x92, 0xA2}, {0x53, 0x53, 0x93, 0xA3},  // Ins, Del
    {0x49, 0x49, 0x84, 0x99}, {0x51, 0x51, 0x76, 0xA1},  // PgUp, PgDn
    {0x4C, 0x4C, 0x8F, 0x00},                            // keypad 5
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69},  // F1, F2
    {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B},  // F3, F4
    {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},  // F5, F6
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F},  // F7, F8
    {0x43, 0x5C, 0x66, 0x70}, {0x44, 0x5D, 0x67, 0x71},  // F9, F10
    {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},  // F11, F12
};

// The number of "CSI n ~" (VT220 editing and function keys, also sent by
// xterm, rxvt and the Linux console). F13-F20 are what rxvt and the Linux
// console send for Shift-F3 to Shift-F10.
struct TildeKey {
  std::uint8_t number;
  Named key;
  std::uint8_t impliedModifiers;
};
constexpr TildeKey kTildeKeys[] = {
    {1, kHome, 0},  {2, kIns, 0},   {3, kDel, 0},   {4, kEnd, 0},   {5, kPgUp, 0},  {6, kPgDn, 0},
    {7, kHome, 0},  {8, kEnd, 0},   {11, kF1, 0},   {12, kF2, 0},   {13, kF3, 0},   {14, kF4, 0},
    {15, kF5, 0},   {17, kF6, 0},   {18, kF7, 0},   {19, kF8, 0},   {20, kF9, 0},   {21, kF10, 0},
    {23, kF11, 0},  {24, kF12, 0},
    {25, kF3, keyMod::shift}, {26, kF4, keyMod::shift}, {28, kF5, keyMod::shift},
    {29, kF6, keyMod::shift}, {31, kF7, keyMod::shift}, {32, kF8, keyMod::shift},
    {33, kF9, keyMod::shift}, {34, kF10, keyMod::shift},
};

// Final letters of CSI and SS3 for the cursor keys and F1-F4 (xterm).
Named letterKey(char final) {
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'E': case 'G': return kCenter;
    case 'P': return kF1;
    case 'Q': return kF2;
    case 'R': return kF3;
    case 'S': return kF4;
    default: return kNoKey;
  }
}

// Scan codes of Alt with the punctuation keys of the US layout (enhanced
// keyboard BIOS), shifted or not, and of the shifted digit row.
struct AltPunct {
  char character;
  std::uint8_t scan;
};
constexpr AltPunct kAltPunct[] = {
    {'-', 0x82}, {'_', 0x82}, {'=', 0x83}, {'+', 0x83}, {'[', 0x1A}, {'{', 0x1A}, {']', 0x1B},
    {'}', 0x1B}, {';', 0x27}, {':', 0x27}, {'\'', 0x28}, {'"', 0x28}, {'`', 0x29}, {'~', 0x29},
    {'\\', 0x2B}, {'|', 0x2B}, {',', 0x33}, {'<', 0x33}, {'.', 0x34}, {'>', 0x34}, {'/', 0x35},
    {'?', 0x35}, {'!', 0x78}, {'@', 0x79}, {'#', 0x7A}, {'$', 0x7B}, {'%', 0x7C}, {'^', 0x7D},
    {'&', 0x7E}, {'*', 0x7F}, {'(', 0x80}, {')', 0x81},
};

constexpr std::uint16_t kEscKey = 0x011B;
constexpr std::uint16_t kBackspaceKey = 0x0E08;
constexpr std::uint16_t kTabKey = 0x0F09;
constexpr std::uint16_t kEnterKey = 0x1C0D;

void emit(KeyDecoder& d, std::uint16_t key, std::uint8_t modifiers) {
  if (d.sink) d.sink(d.context, key, modifiers);
}

void emitNamed(KeyDecoder& d, Named key, std::uint8_t modifiers) {
  if (key == kNoKey) return;
  const Scans& s = kScans[key];
  const std::uint8_t code = (modifiers & keyMod::alt)    ? s.alt
                            : (modifiers & keyMod::ctrl)  ? s.ctrl
                            : (modifiers & keyMod::shift) ? s.shift
                                                          : s.plain;
  if (code != 0) emit(d, biosKey(code, 0), modifiers);
}

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8).
std::uint8_t xtermModifiers(int parameter) {
  if (parameter < 2) return 0;
  const int bits = parameter - 1;
  std::uint8_t m = 0;
  if (bits & 1) m |= keyMod::shift;
  if (bits & (2 | 8)) m |= keyMod::alt;
  if (bits & 4) m |= keyMod::ctrl;
  return m;
}

// A plain byte below 80h: its BIOS key. Control codes carry the scan code
// of the key that makes them with Ctrl.
void emitPlain(KeyDecoder& d, std::uint8_t b) {
  switch (b) {
    case 0x00: emit(d, biosKey(0x03, 0), keyMod::ctrl); return;  // Ctrl-@ is extended 3
    case 0x08: case 0x7F: emit(d, kBackspaceKey, 0); return;
    case 0x09: emit(d, kTabKey, 0); return;
    case 0x0A: emit(d, 0x1C0A, keyMod::ctrl); return;
    case 0x0D: emit(d, kEnterKey, 0); return;
    case 0x1B: emit(d, kEscKey, 0); return;
    case 0x1C: emit(d, 0x2B1C, keyMod::ctrl); return;
    case 0x1D: emit(d, 0x1B1D, keyMod::ctrl); return;
    case 0x1E: emit(d, 0x071E, keyMod::ctrl); return;
    case 0x1F: emit(d, 0x0C1F, keyMod::ctrl); return;
    default: break;
  }
  if (b < 0x20) {
    emit(d, biosKey(altLetterScan(static_cast<char>('a' + b - 1)), b), keyMod::ctrl);
    return;
  }
  emit(d, biosKey(0, b), 0);
}

// Alt with a key that sends a plain byte (ESC-prefixed meta). False when
// the PC has no such key, and the whole ESC sequence is dropped.
bool emitAlt(KeyDecoder& d, std::uint8_t b) {
  const std::uint8_t alt = keyMod::alt;
  if (const std::uint8_t scan = altLetterScan(static_cast<char>(b)); scan != 0 && b < 0x80) {
    emit(d, biosKey(scan, 0), alt);
    return true;
  }
  if (b >= '1' && b <= '9') {
    emit(d, biosKey(static_cast<std::uint8_t>(0x78 + b - '1'), 0), alt);
    return true;
  }
  switch (b) {
    case '0': emit(d, biosKey(0x81, 0), alt); return true;
    case 0x7F: case 0x08: emit(d, biosKey(0x0E, 0), alt); return true;
    case 0x0D: emit(d, biosKey(0x1C, 0), alt); return true;
    case 0x09: emit(d, biosKey(0xA5, 0), alt); return true;
    case 0x20: emit(d, biosKey(0x39, 0x20), alt); return true;
    default: break;
  }
  for (const AltPunct& p : kAltPunct) {
    if (p.character == static_cast<char>(b)) {
      emit(d, biosKey(p.scan, 0), alt);
      return true;
    }
  }
  return false;
}

// A key given as a Unicode code point with xterm modifiers: "CSI code ; mod u"
// (fixterms) and "CSI 27 ; mod ; code ~" (xterm's modifyOtherKeys).
void emitCodePoint(KeyDecoder& d, long code, std::uint8_t m) {
  if (code < 0 || code > 0x10FFFF) return;
  if (m & keyMod::alt) {
    if (code < 0x80) emitAlt(d, static_cast<std::uint8_t>(code));
    return;
  }
  switch (code) {
    case 9: emit(d, (m & keyMod::shift) ? biosKey(0x0F, 0) : (m & keyMod::ctrl) ? biosKey(0x94, 0) : kTabKey, m); return;
    case 13: emit(d, (m & keyMod::ctrl) ? 0x1C0A : kEnterKey, m); return;
    case 27: emit(d, kEscKey, m); return;
    case 8: case 127: emit(d, (m & keyMod::ctrl) ? 0x0E7F : kBackspaceKey, m); return;
    default: break;
  }
  if ((m & keyMod::ctrl) && code < 0x80) {
    const char c = static_cast<char>(code);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) emit(d, biosKey(altLetterScan(c), c & 0x1F), m);
    else if (c == '@' || c == '2' || c == ' ') emit(d, biosKey(0x03, 0), m);
    return;
  }
  const int byte = unicodeToCp437(static_cast<char32_t>(code));
  if (byte >= 0x20) emit(d, biosKey(0, static_cast<std::uint8_t>(byte)), m);
}

// Up to four numeric parameters separated by ";", missing ones as -1.
// False when the parameter bytes hold anything else (private markers,
// intermediates): sequences the keyboard never sends.
bool parseParams(const KeyDecoder& d, std::array<long, 4>& p, int* count) {
  p.fill(-1);
  int n = 0;
  long value = -1;
  for (int i = 0; i < d.paramLength; ++i) {
    const char c = d.params[i];
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 0x10FFFF) return false;
    } else if (c == ';') {
      if (n < 4) p[n] = value;
      ++n;
      value = -1;
    } else {
      return false;
    }
  }
  if (d.paramLength > 0) {
    if (n < 4) p[n] = value;
    ++n;
  }
  *count = n;
  return n <= 4;
}

void finishCsi(KeyDecoder& d, char final) {
  std::array<long, 4> p{};
  int n = 0;
  if (d.overflow || !parseParams(d, p, &n)) return;
  const std::uint8_t meta = d.altPrefix ? keyMod::alt : 0;
  const std::uint8_t mods = static_cast<std::uint8_t>((n >= 2 ? xtermModifiers(static_cast<int>(p[1])) : 0) | meta);

  if (const Named key = letterKey(final); key != kNoKey) {
    emitNamed(d, key, mods);
    return;
  }
  switch (final) {
    case 'Z':  // CBT, what Shift-Tab sends
      emit(d, biosKey(0x0F, 0), keyMod::shift);
      return;
    case 'a': case 'b': case 'c': case 'd':  // rxvt: Shift with a cursor key
      if (n == 0) emitNamed(d, letterKey(static_cast<char>(final - 'a' + 'A')), keyMod::shift | meta);
      return;
    case 'u':
      emitCodePoint(d, p[0], mods);
      return;
    case '~': case '^': case '$': case '@': {
      if (final == '~' && p[0] == 27 && n == 3) {
        emitCodePoint(d, p[2], static_cast<std::uint8_t>(mods | meta));
        return;
      }
      // rxvt marks the modifiers in the final byte instead of a parameter.
      std::uint8_t m = mods;
      if (final == '^') m |= keyMod::ctrl;
      if (final == '$') m |= keyMod::shift;
      if (final == '@') m |= keyMod::ctrl | keyMod::shift;
      if (n < 1) return;
      for (const TildeKey& t : kTildeKeys) {
        if (t.number == p[0]) {
          emitNamed(d, t.key, static_cast<std::uint8_t>(m | t.impliedModifiers));
          return;
        }
      }
      return;
    }
    default:
      return;  // not a key: dropped
  }
}

void finishSs3(KeyDecoder& d, char final) {
  std::array<long, 4> p{};
  int n = 0;
  if (d.overflow || !parseParams(d, p, &n)) return;
  // Old xterms put the modifier as the only parameter (ESC O 5 P).
  const long modParam = n >= 2 ? p[1] : p[0];
  const std::uint8_t mods = static_cast<std::uint8_t>(xtermModifiers(static_cast<int>(modParam)) |
                                                       (d.altPrefix ? keyMod::alt : 0));
  if (const Named key = letterKey(final); key != kNoKey) {
    emitNamed(d, key, mods);
    return;
  }
  if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl with a cursor key
    emitNamed(d, letterKey(static_cast<char>(final - 'a' + 'A')), keyMod::ctrl | mods);
    return;
  }
  // The numeric keypad in application mode.
  if (final == 'M') {
    emit(d, kEnterKey, mods);
    return;
  }
  static constexpr char kKeypad[] = "*+,-./0123456789";  // SS3 j..y
  if (final >= 'j' && final <= 'y') {
    emit(d, biosKey(0, static_cast<std::uint8_t>(kKeypad[final - 'j'])), mods);
    return;
  }
  if (final == 'X') emit(d, biosKey(0, '='), mods);
}

void startSequence(KeyDecoder& d, State s, bool altPrefix) {
  d.state = s;
  d.altPrefix = altPrefix;
  d.overflow = false;
  d.paramLength = 0;
}

bool pending(const KeyDecoder& d) { return d.state != ground || d.utf8Needed > 0; }

void feedGround(KeyDecoder& d, std::uint8_t b);

// After ESC: the start of a sequence, Alt with a key, or (on the next byte
// already belonging to a new key) Esc itself.
void feedEscape(KeyDecoder& d, std::uint8_t b) {
  if (b == '[') {
    startSequence(d, csi, false);
  } else if (b == 'O') {
    startSequence(d, ss3, false);
  } else if (b == 0x1B) {
    d.state = escapeEscape;
  } else if (b >= 0x80) {
    // Meta does not combine with non-ASCII text: the ESC was the Esc key.
    d.state = ground;
    emit(d, kEscKey, 0);
    feedGround(d, b);
  } else {
    d.state = ground;
    emitAlt(d, b);
  }
}

void feedSequence(KeyDecoder& d, std::uint8_t b) {
  if (b < 0x20 || b > 0x7E) {
    // A control byte cuts the sequence short; it then counts on its own.
    d.state = ground;
    if (b != 0x18 && b != 0x1A) feedGround(d, b);  // CAN and SUB only cancel
    return;
  }
  if (d.state == linuxFunction) {
    d.state = ground;
    if (b >= 'A' && b <= 'E') emitNamed(d, static_cast<Named>(kF1 + (b - 'A')), d.altPrefix ? keyMod::alt : 0);
    return;
  }
  const bool isFinal = b >= 0x40 || (b == '$' && d.state == csi && d.paramLength > 0);
  if (!isFinal) {
    if (d.paramLength < sizeof d.params) d.params[d.paramLength++] = static_cast<char>(b);
    else d.overflow = true;
    return;
  }
  const State s = static_cast<State>(d.state);
  d.state = ground;
  if (s == csi && b == '[' && d.paramLength == 0) {
    d.state = linuxFunction;
    return;
  }
  if (s == csi) finishCsi(d, static_cast<char>(b));
  else finishSs3(d, static_cast<char>(b));
}

void feedGround(KeyDecoder& d, std::uint8_t b) {
  if (d.utf8Needed > 0) {
    if ((b & 0xC0) == 0x80) {
      d.utf8Value = (d.utf8Value << 6) | (b & 0x3F);
      ++d.utf8Length;
      if (--d.utf8Needed > 0) return;
      const char32_t cp = d.utf8Value;
      const bool overlong = (d.utf8Length == 3 && cp < 0x800) || (d.utf8Length == 4 && cp < 0x10000);
      const bool invalid = overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
      if (!invalid) {
        const int byte = unicodeToCp437(cp);
        if (byte >= 0) emit(d, biosKey(0, static_cast<std::uint8_t>(byte)), 0);
      }
      return;
    }
    d.utf8Needed = 0;  // a broken character is dropped; this byte starts afresh
  }
  if (b == 0x1B) {
    d.state = escape;
  } else if (b < 0x80) {
    emitPlain(d, b);
  } else if (b >= 0xC2 && b <= 0xF4) {
    d.utf8Needed = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    d.utf8Length = 1;
    d.utf8Value = b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
  }
  // 80h-C1h and F5h-FFh never start a UTF-8 character: dropped.
}

}  // namespace

void keyDecoderInit(KeyDecoder& decoder, KeySink sink, void* context) {
  decoder = KeyDecoder{};
  decoder.sink = sink;
  decoder.context = context;
}

std::uint64_t keyDecoderDeadline(const KeyDecoder& d) {
  return pending(d) ? d.lastByteMs + kEscapeTimeoutMs : kNoWake;
}

void keyDecoderExpire(KeyDecoder& d, std::uint64_t nowMs) {
  if (!pending(d) || nowMs < keyDecoderDeadline(d)) return;
  const State s = static_cast<State>(d.state);
  d.state = ground;
  d.utf8Needed = 0;
  switch (s) {
    case escape:
      emit(d, kEscKey, 0);
      break;
    case escapeEscape:
      emit(d, kEscKey, 0);
      emit(d, kEscKey, 0);
      break;
    case csi: case ss3:
      // ESC [ and ESC O with nothing after them were typed as Alt-[ and Alt-O.
      if (d.paramLength == 0) {
        if (d.altPrefix) emit(d, kEscKey, 0);
        emit(d, biosKey(s == csi ? 0x1A : 0x18, 0), keyMod::alt);
      }
      break;
    default:
      break;  // an unfinished sequence or character is dropped
  }
}

void keyDecoderFeed(KeyDecoder& d, std::uint8_t b, std::uint64_t nowMs) {
  keyDecoderExpire(d, nowMs);
  d.lastByteMs = nowMs;
  switch (d.state) {
    case ground:
      feedGround(d, b);
      break;
    case escape:
      feedEscape(d, b);
      break;
    case escapeEscape:
      if (b == '[') {
        startSequence(d, csi, true);
      } else if (b == 'O') {
        startSequence(d, ss3, true);
      } else {
        emit(d, kEscKey, 0);
        d.state = escape;
        feedEscape(d, b);
      }
      break;
    default:
      feedSequence(d, b);
      break;
  }
}

void pushToBiosKeyboard(void*, std::uint16_t key, std::uint8_t modifiers) {
  // Only the modifier bits the terminal reports; the lock toggles stay.
  setShiftState(static_cast<std::uint8_t>((shiftState() & 0xF0) | (modifiers & 0x0E)));
  keyboardPush(key);
}

}  // namespace platform
