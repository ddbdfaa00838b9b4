#pragma once
// ZMODEM's frames as they travel on the line: headers in their three forms
// (hex, 16-bit binary, 32-bit binary), data subpackets with ZDLE escaping,
// and a reader that takes the line's bytes in whatever pieces they come and
// says what they made. Nothing here touches the line; the receiver and the
// sender (zmodem_receive.cpp, zmodem_send.cpp) do.
//
// The names are the protocol's own mnemonics, from the 1988 ZMODEM
// description that every implementation follows.
#include <cstddef>
#include <cstdint>

namespace zmodem {

constexpr std::uint8_t ZPAD = '*';
constexpr std::uint8_t ZDLE = 0x18;  // also CAN: five in a row cancel
constexpr std::uint8_t CAN = 0x18;
constexpr std::uint8_t ZBIN = 'A';    // binary header, CRC-16
constexpr std::uint8_t ZHEX = 'B';    // hex header, CRC-16
constexpr std::uint8_t ZBIN32 = 'C';  // binary header, CRC-32
constexpr std::uint8_t XON = 0x11, XOFF = 0x13;

// Frame types.
constexpr std::uint8_t ZRQINIT = 0, ZRINIT = 1, ZSINIT = 2, ZACK = 3, ZFILE = 4, ZSKIP = 5, ZNAK = 6,
                       ZABORT = 7, ZFIN = 8, ZRPOS = 9, ZDATA = 10, ZEOF = 11, ZFERR = 12, ZCRC = 13,
                       ZCHALLENGE = 14, ZCOMPL = 15, ZCAN = 16, ZFREECNT = 17, ZCOMMAND = 18;
constexpr std::uint8_t kLastFrameType = ZCOMMAND;

// What ends a data subpacket (after ZDLE): E the frame ends, G more data
// follows, Q more follows and an ACK is wanted, W the frame ends and an ACK
// is wanted.
constexpr std::uint8_t ZCRCE = 'h', ZCRCG = 'i', ZCRCQ = 'j', ZCRCW = 'k';
constexpr std::uint8_t ZRUB0 = 'l', ZRUB1 = 'm';  // 7Fh and FFh escaped

// ZRINIT's ZF0: what the receiver can do.
constexpr std::uint8_t CANFDX = 0x01, CANOVIO = 0x02, CANBRK = 0x04, CANFC32 = 0x20, ESCCTL = 0x40,
                       ESC8 = 0x80;
// ZSINIT's ZF0: what the sender wants escaped.
constexpr std::uint8_t TESCCTL = 0x40, TESC8 = 0x80;
// ZFILE's ZF0 (conversion) and ZF1 (management).
constexpr std::uint8_t ZCBIN = 1, ZCNL = 2, ZCRESUM = 3;
constexpr std::uint8_t ZMMASK = 0x1F, ZMSKIP = 0x80, ZMCLOB = 4, ZMPROT = 7;

// Attn, the sender's interrupt string (ZSINIT): 0xDD sends a break, 0xDE
// pauses a second.
constexpr std::uint8_t kAttnBreak = 0xDD, kAttnPause = 0xDE;
constexpr std::size_t kAttnMax = 32;

// The longest subpacket the reader keeps. Senders use 1024 bytes, 8192 at
// most; the rest of the room is for a hostile ZFILE with a name of ten
// thousand characters, which is better refused by its name than by its
// length.
constexpr std::size_t kMaxSubpacket = 16384;
// The longest subpacket this program sends, and the room its encoding can
// take: every byte escaped, the end, four CRC bytes escaped.
constexpr std::size_t kSendSubpacket = 1024;
constexpr std::size_t encodedSubpacketRoom(std::size_t count) { return 2 * count + 2 + 8; }
constexpr std::size_t kHeaderRoom = 24;

struct Header {
  std::uint8_t type = 0;
  // ZP0..ZP3, a position low byte first; read as flags they are ZF3..ZF0.
  std::uint8_t bytes[4] = {};
  std::uint8_t format = ZHEX;
};

inline std::uint32_t positionOf(const Header& h) {
  return static_cast<std::uint32_t>(h.bytes[0]) | static_cast<std::uint32_t>(h.bytes[1]) << 8 |
         static_cast<std::uint32_t>(h.bytes[2]) << 16 | static_cast<std::uint32_t>(h.bytes[3]) << 24;
}
inline std::uint8_t zf0(const Header& h) { return h.bytes[3]; }
inline std::uint8_t zf1(const Header& h) { return h.bytes[2]; }
Header headerAt(std::uint8_t type, std::uint32_t position);
Header headerWithFlags(std::uint8_t type, std::uint8_t zf0, std::uint8_t zf1 = 0);

// --- Sending ---------------------------------------------------------------------
// How bytes are escaped on the way out. Always ZDLE, DLE, XON and XOFF (with
// or without the top bit), and CR after "@" (a network's escape to its own
// command mode); with escapeControls, every control character, which a
// receiver asks for (ESCCTL) when something on the way eats them.
struct Escaper {
  bool escapeControls = false;
  std::uint8_t last = 0;  // the last byte sent, for the "@" CR rule
};

// Each writes at out, which has room for kHeaderRoom bytes (a header) or
// encodedSubpacketRoom(count) (a subpacket), and returns the count written.
// Hex headers end in CR LF, and in XON unless they are ZACK or ZFIN.
std::size_t encodeHexHeader(std::uint8_t* out, const Header& h);
std::size_t encodeBinaryHeader(Escaper& e, std::uint8_t* out, const Header& h, bool crc32);
std::size_t encodeSubpacket(Escaper& e, std::uint8_t* out, const std::uint8_t* data, std::size_t count,
                            std::uint8_t end, bool crc32);

// --- Receiving -------------------------------------------------------------------
enum class Event : std::uint8_t {
  none,       // every byte taken, nothing complete yet
  header,     // reader.header: a header whose check was good
  data,       // reader.data, reader.dataLength, reader.frameEnd: a good subpacket
  badHeader,  // a header with a bad check or a bad hex digit
  badData,    // a subpacket with a bad check, a bad escape, or too long
  cancelled,  // five CANs in a row: the far end gave up
};

struct Reader {
  // Set by its owner: the far end escapes every control character (it
  // asked for that with ZSINIT's TESCCTL), so raw ones are line noise.
  bool controlsEscaped = false;
  // Set by the reader: the last header, and the last subpacket.
  Header header;
  std::uint8_t frameEnd = 0;
  std::size_t dataLength = 0;
  bool dataCrc32 = false;
  // Internal state.
  std::uint8_t state = 0;
  std::uint8_t afterHex = 0;  // where a hex header's CR LF leads
  bool zdlePending = false;
  bool nextSubpacket = false;  // the last one was handed out: the next starts empty
  std::uint8_t canRun = 0;
  std::uint8_t collected = 0;  // header, hex digit or CRC bytes so far
  std::uint8_t raw[16] = {};
  std::uint8_t data[kMaxSubpacket];
};

// A reader hunting for a header: at the start, after a time-out, after an
// error, whenever what was on its way is of no more use. controlsEscaped
// stays as it was.
void resetReader(Reader& r);
// Takes bytes up to the end of the next event and says which; *used is the
// count taken, the rest is for the next call. ZSINIT, ZFILE, ZDATA and
// ZCOMMAND headers are followed by subpackets, which the reader then
// expects, until one ends its frame (ZCRCE, ZCRCW) or is bad.
Event feedReader(Reader& r, const std::uint8_t* in, std::size_t count, std::size_t* used);
// True while the reader is inside a frame's subpackets.
bool readerInData(const Reader& r);

}  // namespace zmodem
