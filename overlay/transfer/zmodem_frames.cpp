#include "overlay/transfer/zmodem_frames.h"

#include <array>
#include <cstring>

#include "overlay/transfer/crc.h"

namespace zmodem {

namespace {

enum State : std::uint8_t {
  hunt,       // looking for ZPAD
  pad,        // after ZPAD(s), looking for ZDLE
  zdle,       // after ZPAD ZDLE, the format byte
  binHeader,  // the five header bytes and their CRC, escaped
  hexHeader,  // fourteen hex digits
  hexCr,      // a hex header's CR, if it comes
  hexLf,      // and its LF
  data,       // subpacket bytes, escaped
  dataCrc,    // the CRC after the subpacket's end
};

// Flow-control bytes a modem or a pty may let through; the sender escapes
// the real ones, so raw ones are noise.
constexpr bool isFlowByte(std::uint8_t c) { return (c & 0x7F) == XON || (c & 0x7F) == XOFF; }

// Bytes the reader must look at inside escaped data: everything else is a
// data byte as it stands. [1]: with every control character escaped by the
// far end, raw ones too.
constexpr std::array<std::array<bool, 256>, 2> kSpecialIn = [] {
  std::array<std::array<bool, 256>, 2> t{};
  for (int c : {int{ZDLE}, int{XON}, int{XOFF}, XON | 0x80, XOFF | 0x80}) t[0][c] = true;
  for (int c = 0; c < 256; ++c) t[1][c] = t[0][c] || (c & 0x60) == 0;
  return t;
}();

// What the sender does with each byte: [0] as always, [1] with every
// control character escaped. 1 escapes it; 2 (CR) escapes it after "@".
constexpr std::array<std::array<std::uint8_t, 256>, 2> kEscapeOut = [] {
  std::array<std::array<std::uint8_t, 256>, 2> t{};
  t[0]['\r'] = t[0]['\r' | 0x80] = 2;
  for (int c : {0x10, int{XON}, int{XOFF}, int{ZDLE}}) t[0][c] = t[0][c | 0x80] = 1;
  for (int c = 0; c < 256; ++c) t[1][c] = (c & 0x60) == 0 ? 1 : t[0][c];
  return t;
}();

constexpr char kHexDigits[] = "0123456789abcdef";

int hexValue(std::uint8_t c) {
  c &= 0x7F;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool followedByData(std::uint8_t type) { return type == ZSINIT || type == ZFILE || type == ZDATA || type == ZCOMMAND; }

std::uint8_t* putEscaped(Escaper& e, std::uint8_t* out, std::uint8_t c) {
  const std::uint8_t how = kEscapeOut[e.escapeControls][c];
  if (how == 1 || (how == 2 && (e.last & 0x7F) == '@')) {
    *out++ = ZDLE;
    *out++ = static_cast<std::uint8_t>(c ^ 0x40);
  } else {
    *out++ = c;
  }
  e.last = c;
  return out;
}

// The outcome of one escaped byte.
enum class Unescaped : std::uint8_t { byte, skip, end, bad, cancelled };

Unescaped unescape(Reader& r, std::uint8_t c, std::uint8_t* value) {
  if (!r.zdlePending) {
    if (c == ZDLE) {
      r.zdlePending = true;
      r.canRun = 1;
      return Unescaped::skip;
    }
    if (isFlowByte(c) || (r.controlsEscaped && (c & 0x60) == 0)) return Unescaped::skip;
    *value = c;
    return Unescaped::byte;
  }
  if (c == CAN) {
    if (++r.canRun >= 5) return Unescaped::cancelled;
    return Unescaped::skip;
  }
  if (isFlowByte(c) || (r.controlsEscaped && (c & 0x60) == 0)) return Unescaped::skip;
  r.zdlePending = false;
  r.canRun = 0;
  switch (c) {
    case ZCRCE: case ZCRCG: case ZCRCQ: case ZCRCW: *value = c; return Unescaped::end;
    case ZRUB0: *value = 0x7F; return Unescaped::byte;
    case ZRUB1: *value = 0xFF; return Unescaped::byte;
    default: break;
  }
  if ((c & 0x60) != 0x40) return Unescaped::bad;
  *value = static_cast<std::uint8_t>(c ^ 0x40);
  return Unescaped::byte;
}

// A header complete in r.raw: its check, and the state that follows it.
Event finishHeader(Reader& r, bool hex) {
  const bool crc32 = !hex && r.header.format == ZBIN32;
  bool good;
  if (crc32) good = crc32Update(kCrc32Start, r.raw, 9) == kCrc32Residue;
  else good = crc16Update(0, r.raw, 7) == 0;
  if (!good || r.raw[0] > kLastFrameType) {
    resetReader(r);
    return Event::badHeader;
  }
  r.header.type = r.raw[0];
  std::memcpy(r.header.bytes, r.raw + 1, 4);
  const bool more = followedByData(r.header.type);
  if (more) {
    r.dataLength = 0;
    r.nextSubpacket = false;
    r.dataCrc32 = crc32;
  }
  r.zdlePending = false;
  r.canRun = 0;
  r.collected = 0;
  const std::uint8_t next = more ? data : hunt;
  if (hex) {
    r.afterHex = next;
    r.state = hexCr;
  } else {
    r.state = next;
  }
  return Event::header;
}

Event finishData(Reader& r) {
  const std::size_t crcBytes = r.dataCrc32 ? 4 : 2;
  bool good;
  if (r.dataCrc32) {
    std::uint32_t crc = crc32Update(kCrc32Start, r.data, r.dataLength);
    crc = crc32Byte(crc, r.frameEnd);
    good = crc32Update(crc, r.raw, crcBytes) == kCrc32Residue;
  } else {
    std::uint16_t crc = crc16Update(0, r.data, r.dataLength);
    crc = crc16Byte(crc, r.frameEnd);
    good = crc16Update(crc, r.raw, crcBytes) == 0;
  }
  if (!good) {
    resetReader(r);
    return Event::badData;
  }
  r.collected = 0;
  r.nextSubpacket = true;
  r.state = (r.frameEnd == ZCRCG || r.frameEnd == ZCRCQ) ? data : hunt;
  return Event::data;
}

}  // namespace

Header headerAt(std::uint8_t type, std::uint32_t at) {
  Header h;
  h.type = type;
  for (int i = 0; i < 4; ++i) h.bytes[i] = static_cast<std::uint8_t>(at >> (8 * i));
  return h;
}

Header headerWithFlags(std::uint8_t type, std::uint8_t f0, std::uint8_t f1) {
  Header h;
  h.type = type;
  h.bytes[3] = f0;
  h.bytes[2] = f1;
  return h;
}

std::size_t encodeHexHeader(std::uint8_t* out, const Header& h) {
  std::uint8_t body[7] = {h.type, h.bytes[0], h.bytes[1], h.bytes[2], h.bytes[3]};
  const std::uint16_t crc = crc16Update(0, body, 5);
  body[5] = static_cast<std::uint8_t>(crc >> 8);
  body[6] = static_cast<std::uint8_t>(crc);
  std::uint8_t* p = out;
  *p++ = ZPAD;
  *p++ = ZPAD;
  *p++ = ZDLE;
  *p++ = ZHEX;
  for (std::uint8_t b : body) {
    *p++ = static_cast<std::uint8_t>(kHexDigits[b >> 4]);
    *p++ = static_cast<std::uint8_t>(kHexDigits[b & 15]);
  }
  // LF with its top bit set, as the description has it: a line that eats
  // LF still passes the header.
  *p++ = '\r';
  *p++ = 0x8A;
  if (h.type != ZACK && h.type != ZFIN) *p++ = XON;
  return static_cast<std::size_t>(p - out);
}

std::size_t encodeBinaryHeader(Escaper& e, std::uint8_t* out, const Header& h, bool crc32) {
  std::uint8_t body[9] = {h.type, h.bytes[0], h.bytes[1], h.bytes[2], h.bytes[3]};
  std::size_t n = 5;
  if (crc32) {
    const std::uint32_t crc = ~crc32Update(kCrc32Start, body, 5);
    for (int i = 0; i < 4; ++i) body[n++] = static_cast<std::uint8_t>(crc >> (8 * i));
  } else {
    const std::uint16_t crc = crc16Update(0, body, 5);
    body[n++] = static_cast<std::uint8_t>(crc >> 8);
    body[n++] = static_cast<std::uint8_t>(crc);
  }
  std::uint8_t* p = out;
  *p++ = ZPAD;
  *p++ = ZDLE;
  *p++ = crc32 ? ZBIN32 : ZBIN;
  e.last = 0;
  for (std::size_t i = 0; i < n; ++i) p = putEscaped(e, p, body[i]);
  return static_cast<std::size_t>(p - out);
}

std::size_t encodeSubpacket(Escaper& e, std::uint8_t* out, const std::uint8_t* bytes, std::size_t count,
                            std::uint8_t end, bool crc32) {
  std::uint8_t* p = out;
  const auto& table = kEscapeOut[e.escapeControls];
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t c = bytes[i];
    const std::uint8_t how = table[c];
    // "@" itself is never escaped, so the byte before on the line is the
    // byte before here.
    if (how == 1 || (how == 2 && ((i ? bytes[i - 1] : e.last) & 0x7F) == '@')) {
      *p++ = ZDLE;
      *p++ = static_cast<std::uint8_t>(c ^ 0x40);
    } else {
      *p++ = c;
    }
  }
  *p++ = ZDLE;
  *p++ = end;
  e.last = end;
  if (crc32) {
    const std::uint32_t crc = ~crc32Byte(crc32Update(kCrc32Start, bytes, count), end);
    for (int i = 0; i < 4; ++i) p = putEscaped(e, p, static_cast<std::uint8_t>(crc >> (8 * i)));
  } else {
    const std::uint16_t crc = crc16Byte(crc16Update(0, bytes, count), end);
    p = putEscaped(e, p, static_cast<std::uint8_t>(crc >> 8));
    p = putEscaped(e, p, static_cast<std::uint8_t>(crc));
  }
  return static_cast<std::size_t>(p - out);
}

void resetReader(Reader& r) {
  r.state = hunt;
  r.zdlePending = false;
  r.nextSubpacket = false;
  r.canRun = 0;
  r.collected = 0;
  r.dataLength = 0;
}

bool readerInData(const Reader& r) {
  return r.state == data || r.state == dataCrc || ((r.state == hexCr || r.state == hexLf) && r.afterHex == data);
}

Event feedReader(Reader& r, const std::uint8_t* in, std::size_t count, std::size_t* used) {
  std::size_t i = 0;
  const auto done = [&](Event e) {
    *used = i;
    return e;
  };
  while (i < count) {
    const std::uint8_t c = in[i];
    switch (r.state) {
      case hunt:
        // The common case when garbage or a screen comes first: run to the
        // next byte that can begin something.
        while (i < count && in[i] != ZPAD && in[i] != CAN) {
          r.canRun = 0;
          ++i;
        }
        if (i == count) break;
        if (in[i] == CAN) {
          ++i;
          if (++r.canRun >= 5) {
            resetReader(r);
            return done(Event::cancelled);
          }
          break;
        }
        ++i;
        r.canRun = 0;
        r.state = pad;
        break;
      case pad:
        if (c == ZPAD) {
          ++i;
        } else if (c == ZDLE) {
          ++i;
          r.canRun = 1;
          r.state = zdle;
        } else {
          r.state = hunt;  // this byte is looked at again there
        }
        break;
      case zdle:
        if (c == ZBIN || c == ZBIN32 || c == ZHEX) {
          ++i;
          r.header.format = c;
          r.collected = 0;
          r.zdlePending = false;
          r.canRun = 0;
          r.state = c == ZHEX ? hexHeader : binHeader;
        } else {
          r.state = hunt;  // a CAN here counts on with the ZDLE before it
        }
        break;
      case binHeader: {
        ++i;
        std::uint8_t value = 0;
        switch (unescape(r, c, &value)) {
          case Unescaped::skip: break;
          case Unescaped::byte:
            r.raw[r.collected++] = value;
            if (r.collected == (r.header.format == ZBIN32 ? 9 : 7)) return done(finishHeader(r, false));
            break;
          case Unescaped::cancelled: resetReader(r); return done(Event::cancelled);
          case Unescaped::end:
          case Unescaped::bad: resetReader(r); return done(Event::badHeader);
        }
        break;
      }
      case hexHeader: {
        const int v = hexValue(c);
        if (v < 0) {
          resetReader(r);  // the byte may begin the next header: looked at again
          return done(Event::badHeader);
        }
        ++i;
        if (r.collected & 1) r.raw[r.collected / 2] = static_cast<std::uint8_t>(r.raw[r.collected / 2] | v);
        else r.raw[r.collected / 2] = static_cast<std::uint8_t>(v << 4);
        if (++r.collected == 14) return done(finishHeader(r, true));
        break;
      }
      case hexCr:
        if ((c & 0x7F) == '\r') {
          ++i;
          r.state = hexLf;
        } else {
          r.state = r.afterHex;
        }
        break;
      case hexLf:
        if ((c & 0x7F) == '\n') ++i;
        r.state = r.afterHex;
        break;
      case data: {
        if (r.nextSubpacket) {
          r.dataLength = 0;
          r.nextSubpacket = false;
        }
        // Plain bytes straight into the subpacket.
        std::uint8_t* out = r.data;
        std::size_t length = r.dataLength;
        const auto& special = kSpecialIn[r.controlsEscaped];
        if (!r.zdlePending) {
          while (i < count && !special[in[i]] && length < kMaxSubpacket) out[length++] = in[i++];
          r.dataLength = length;
          if (i == count) break;
          if (!special[in[i]]) {  // full, and still more: not a subpacket of ours
            resetReader(r);
            return done(Event::badData);
          }
        }
        const std::uint8_t b = in[i++];
        std::uint8_t value = 0;
        switch (unescape(r, b, &value)) {
          case Unescaped::skip: break;
          case Unescaped::byte:
            if (r.dataLength == kMaxSubpacket) {
              resetReader(r);
              return done(Event::badData);
            }
            r.data[r.dataLength++] = value;
            break;
          case Unescaped::end:
            r.frameEnd = value;
            r.collected = 0;
            r.state = dataCrc;
            break;
          case Unescaped::cancelled: resetReader(r); return done(Event::cancelled);
          case Unescaped::bad: resetReader(r); return done(Event::badData);
        }
        break;
      }
      case dataCrc: {
        ++i;
        std::uint8_t value = 0;
        switch (unescape(r, c, &value)) {
          case Unescaped::skip: break;
          case Unescaped::byte:
            r.raw[r.collected++] = value;
            if (r.collected == (r.dataCrc32 ? 4 : 2)) return done(finishData(r));
            break;
          case Unescaped::cancelled: resetReader(r); return done(Event::cancelled);
          case Unescaped::end:
          case Unescaped::bad: resetReader(r); return done(Event::badData);
        }
        break;
      }
      default: resetReader(r); break;
    }
  }
  return done(Event::none);
}

}  // namespace zmodem
