// ZMODEM's frames on the line: the check values, headers in their three
// forms and subpackets with escaping, each read back whatever pieces the
// line cuts it into, and the reader's answers to damage, noise, cancels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlay/transfer/crc.h"
#include "overlay/transfer/zmodem_frames.h"
#include "tests/transfer/scripted_peer.h"

namespace {

using namespace zmodem;

const std::uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// What the reader makes of a stream, in a form to compare: "H4/00000001"
// for a header, "D11k" for an 11-byte subpacket ended by ZCRCW, "bad-h",
// "bad-d", "cancel".
std::vector<std::string> eventsOf(const std::string& stream, std::size_t piece) {
  // The reader outlives the call, so it is reset first; otherwise a frame left half read by the
  // last stream would run into this one.
  static Reader r;
  resetReader(r);
  std::vector<std::string> events;
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t n = std::min(piece, stream.size() - at);
    std::size_t done = 0;
    // One piece can hold several events. The reader stops after each and reports in used how much
    // it took, so the rest of the piece is fed again until it answers none.
    while (done < n) {
      std::size_t used = 0;
      const Event e = feedReader(r, bytesOf(stream) + at + done, n - done, &used);
      done += used;
      char text[64];
      switch (e) {
        case Event::none: break;
        case Event::header:
          // The type is in decimal and the position in hex: ZEOF, type 11, at 263 gives
          // "H11/00000107".
          std::snprintf(text, sizeof text, "H%u/%08x", r.header.type, positionOf(r.header));
          events.emplace_back(text);
          break;
        case Event::data:
          events.push_back('D' + std::to_string(r.dataLength) + static_cast<char>(r.frameEnd));
          // The bytes follow as an entry of their own, so a subpacket takes two places in the
          // list, and code that indexes or walks it must count both.
          events.emplace_back(reinterpret_cast<const char*>(r.data), r.dataLength);
          break;
        case Event::badHeader: events.emplace_back("bad-h"); break;
        case Event::badData: events.emplace_back("bad-d"); break;
        case Event::cancelled: events.emplace_back("cancel"); break;
      }
      if (e == Event::none) break;
    }
    at += n;
  }
  return events;
}

// The same events whatever the pieces: whole, byte by byte, and cut at
// every place into two.
void expectSameInEveryCut(const std::string& stream, const std::vector<std::string>& expected) {
  // A piece longer than the stream hands it over in one go; the next line gives one byte at a
  // time. Both compare the full contents, so the cuts below need to compare only the kinds of
  // events.
  EXPECT_EQ(eventsOf(stream, stream.size() + 1), expected);
  EXPECT_EQ(eventsOf(stream, 1), expected);
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    static Reader r;
    resetReader(r);
    std::vector<std::string> got;
    // Feeds one side of the cut. The reader keeps its state between the two calls, which is what
    // lets a header or an escape split by the cut still be read.
    const auto feed = [&](std::size_t from, std::size_t to) {
      while (from < to) {
        std::size_t used = 0;
        const Event e = feedReader(r, bytesOf(stream) + from, to - from, &used);
        from += used;
        if (e == Event::header) got.push_back("H");
        if (e == Event::data) got.push_back("D");
        if (e == Event::none) break;
        if (e != Event::header && e != Event::data) got.push_back("x");
      }
    };
    feed(0, cut);
    feed(cut, stream.size());
    std::vector<std::string> kinds;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      kinds.push_back(expected[i].substr(0, 1) == "H" ? "H" : expected[i].substr(0, 1) == "D" ? "D" : "x");
      // The entry after a "D" is raw data that could itself begin with "H" or "D", so it is
      // stepped over: "H10/00000000", "D3h", "end" becomes H, D.
      if (kinds.back() == "D") ++i;  // its bytes
    }
    ASSERT_EQ(got, kinds) << "cut at " << cut;
  }
}

TEST(ZmodemCrc, TheCheckValuesOfBothPolynomials) {
  const std::string check = "123456789";
  EXPECT_EQ(crc16Update(0, bytesOf(check), check.size()), 0x31C3) << "CRC-16/XMODEM";
  // crc32Update returns the running value, and the complement that finishes a CRC-32 is left to
  // the caller.
  EXPECT_EQ(~crc32Update(kCrc32Start, bytesOf(check), check.size()), 0xCBF43926u) << "CRC-32";
  // Eight bytes at a time and one at a time agree, at every length.
  std::string data;
  for (int i = 0; i < 100; ++i) data.push_back(static_cast<char>(i * 37));
  for (std::size_t n = 0; n <= data.size(); ++n) {
    std::uint32_t slow = kCrc32Start;
    // The byte-wise routine is the reference. Lengths 0 to 100 take in short inputs, whole groups
    // of eight and every remainder after them.
    for (std::size_t i = 0; i < n; ++i) slow = crc32Byte(slow, static_cast<std::uint8_t>(data[i]));
    ASSERT_EQ(crc32Update(kCrc32Start, bytesOf(data), n), slow) << n;
  }
}

TEST(ZmodemFrames, AHexHeaderIsWhatEveryReceiverKnows) {
  // Two stars, ZDLE and "B" open the header; then come 14 hex digits for the type, four position
  // bytes and the CRC-16, then CR, LF with its top bit set, and XON.
  EXPECT_EQ(hexHeader(ZRQINIT, 0), std::string("**\x18" "B00000000000000\r\x8a\x11"));
  EXPECT_EQ(hexHeader(ZFIN, 0), std::string("**\x18" "B0800000000022d\r\x8a")) << "no XON after ZFIN";
}

TEST(ZmodemFrames, HeadersOfEveryFormReadBackInEveryCut) {
  // Positions whose bytes need escaping: ZDLE, XON, XOFF, DLE, with the top bit.
  for (const std::uint32_t at : {0u, 0x18111310u, 0x9891930Du, 0xFFFFFFFFu}) {
    SCOPED_TRACE(at);
    char expected[32];
    std::snprintf(expected, sizeof expected, "H%u/%08x", ZRPOS, at);
    // The three forms in turn: hex, binary with CRC-16 and binary with CRC-32. Each must give the
    // same event, so the form does not show in the result.
    expectSameInEveryCut(hexHeader(ZRPOS, at), {expected});
    expectSameInEveryCut(binaryHeader(headerAt(ZRPOS, at), false), {expected});
    expectSameInEveryCut(binaryHeader(headerAt(ZRPOS, at), true), {expected});
  }
}

TEST(ZmodemFrames, SubpacketsOfEveryByteReadBackWithEitherCrc) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  all += "@\r@\x8d";  // CR after "@" is escaped
  for (const bool crc32 : {false, true}) {
    SCOPED_TRACE(crc32 ? "CRC-32" : "CRC-16");
    // The first two subpackets leave the frame open and ZCRCE closes it, after which the reader
    // looks for a header again. ZEOF's position is the sum of the data: 260 + 0 + 3 = 263, or
    // 107h.
    const std::string frame = binaryHeader(headerAt(ZDATA, 0), crc32) + subpacket(all, ZCRCG, crc32) +
                              subpacket("", ZCRCQ, crc32) + subpacket("end", ZCRCE, crc32) + hexHeader(ZEOF, 263);
    expectSameInEveryCut(frame, {"H10/00000000", 'D' + std::to_string(all.size()) + 'i', all, "D0j", "", "D3h",
                                 "end", "H11/00000107"});
  }
  const std::string encoded = subpacket("@\r", ZCRCE);
  // An escaped byte is ZDLE and the byte with bit 40h flipped: CR, 0Dh, becomes 4Dh, "M".
  EXPECT_EQ(encoded.substr(0, 3), std::string("@\x18M"));
}

TEST(ZmodemFrames, WithEscapeControlsNoControlCharacterGoesOutRaw) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  Escaper e;
  e.escapeControls = true;
  std::string out(encodedSubpacketRoom(all.size()), '\0');
  // The buffer starts at the room the encoder may need and is then cut to the length it reports.
  out.resize(encodeSubpacket(e, reinterpret_cast<std::uint8_t*>(out.data()), bytesOf(all), all.size(), ZCRCW, true));
  for (const char c : out) {
    const auto b = static_cast<unsigned char>(c);
    // The mask picks out 00h to 1Fh and 80h to 9Fh, control characters with and without the top
    // bit. ZDLE alone may stand there, as the mark before an escaped byte.
    if ((b & 0x60) == 0) {
      ASSERT_EQ(b, ZDLE);
    }
  }
  // Entry 0 is the header, entry 1 the subpacket's length and end, entry 2 its bytes.
  EXPECT_EQ(eventsOf(binaryHeader(headerAt(ZDATA, 0)) + out, 4096)[2], all);
}

TEST(ZmodemFrames, TheReaderAnswersDamageNoiseAndCancels) {
  std::string badHeader = binaryHeader(headerAt(ZRPOS, 5));
  // Index 5 is a position byte, behind "*", ZDLE, the form, the type and the first position byte.
  // It turns from 00h to 04h, neither of which is escaped, so the length holds and only the CRC
  // fails.
  badHeader[5] = static_cast<char>(badHeader[5] ^ 0x04);
  std::string badData = subpacket("payload", ZCRCE);
  // "y" becomes "x": still plain data, caught by nothing but the CRC.
  badData[2] = static_cast<char>(badData[2] ^ 0x01);
  std::string badHex = hexHeader(ZRPOS, 1);
  // Index 6 is the first digit of the position, after the four opening bytes and the two digits of
  // the type.
  badHex[6] = 'x';
  const std::string data = binaryHeader(headerAt(ZDATA, 0));
  std::string withFlow = subpacket("abc", ZCRCE);
  // The later place is filled first so that the earlier insertion does not shift it: "abc" becomes
  // "a", XON, "b", XOFF with the top bit, "c".
  withFlow.insert(2, 1, '\x93');
  withFlow.insert(1, 1, '\x11');
  struct Case {
    const char* what;
    std::string stream;
    std::vector<std::string> events;
  };
  // After bad data the reader goes back to looking for headers, so the rest of a broken subpacket
  // gives no event and a header behind it is still found. The frame type past the last has a
  // correct CRC and is refused for its type alone.
  const Case cases[] = {
      {"noise and a star before a header", "junk * ** \x18Z\x18\x18*" + hexHeader(ZACK, 7), {"H3/00000007"}},
      {"a bad binary header", badHeader + hexHeader(ZACK, 1), {"bad-h", "H3/00000001"}},
      {"a bad hex digit", badHex + hexHeader(ZACK, 2), {"bad-h", "H3/00000002"}},
      {"a bad subpacket, then headers again", data + badData + hexHeader(ZACK, 3), {"H10/00000000", "bad-d", "H3/00000003"}},
      {"five CANs", "abc\x18\x18\x18\x18\x18", {"cancel"}},
      {"four CANs are not five", "\x18\x18\x18\x18" "a" + hexHeader(ZACK, 4), {"H3/00000004"}},
      {"five CANs inside data", data + "ab\x18\x18\x18\x18\x18", {"H10/00000000", "cancel"}},
      {"raw XON and XOFF in data are noise", data + withFlow, {"H10/00000000", "D3h", "abc"}},
      {"a ZDLE before a letter no escape makes", data + "a\x18\x01" + subpacket("", ZCRCE), {"H10/00000000", "bad-d"}},
      {"a subpacket that never ends", data + std::string(kMaxSubpacket + 10, 'a') + hexHeader(ZACK, 5),
       {"H10/00000000", "bad-d", "H3/00000005"}},
      {"a frame type past the last", binaryHeader(headerAt(40, 0)), {"bad-h"}},
  };
  // Pieces of three bytes split the headers and the runs of CANs between calls.
  for (const Case& c : cases) EXPECT_EQ(eventsOf(c.stream, 3), c.events) << c.what;
}

TEST(ZmodemFrames, RawControlCharactersAreNoiseWhenTheFarEndEscapesThem) {
  Escaper e;
  e.escapeControls = true;
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  std::string frame(encodedSubpacketRoom(all.size()) + kHeaderRoom, '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(frame.data());
  std::size_t n = encodeBinaryHeader(e, p, headerAt(ZDATA, 0), true);
  n += encodeSubpacket(e, p + n, bytesOf(all), all.size(), ZCRCE, true);
  frame.resize(n);
  // After "*", ZDLE and the form, which stand together.
  std::string noisy = frame.substr(0, 3);
  for (std::size_t i = 3; i < frame.size(); ++i) {
    noisy.push_back(frame[i]);
    // No noise goes in straight after ZDLE, where it would be taken for the second half of the
    // escape. The length is given because the NUL would otherwise end the string.
    if (frame[i] != '\x18') noisy += std::string("\x00\x0d\x8a", 3);
  }
  static Reader r;
  resetReader(r);
  // Set after the reset, so that the reset cannot undo it. The reader in eventsOf is not told,
  // which is why the last check expects another result from the same bytes.
  r.controlsEscaped = true;
  std::vector<Event> events;
  for (std::size_t at = 0; at < noisy.size();) {
    std::size_t used = 0;
    const Event ev = feedReader(r, bytesOf(noisy) + at, noisy.size() - at, &used);
    at += used;
    if (ev == Event::none) break;
    events.push_back(ev);
  }
  ASSERT_EQ(events, (std::vector<Event>{Event::header, Event::data}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data), r.dataLength), all);
  const std::vector<std::string> clean = {"H10/00000000", "D256h", all};
  EXPECT_EQ(eventsOf(frame, 64), clean);
  EXPECT_NE(eventsOf(noisy, 64), clean) << "without being told, the noise is taken as data";
}

TEST(ZmodemFrames, EscapedRubsAreTheirBytes) {
  // "\x18l" is 7Fh and "\x18m" FFh: a subpacket built by hand with them.
  std::string body = "\x18l\x18m";
  const std::string plain = "\x7f\xff";
  // The CRC covers the two decoded bytes and the end type, not the escapes as they stand on the
  // line.
  std::uint32_t crc = crc32Byte(crc32Update(kCrc32Start, bytesOf(plain), 2), ZCRCE);
  crc = ~crc;
  body += "\x18h";
  // A CRC-32 goes out low byte first, and its bytes need escaping like data: 11h would go as ZDLE
  // and 51h.
  for (int i = 0; i < 4; ++i) {
    const auto b = static_cast<std::uint8_t>(crc >> (8 * i));
    if (b == ZDLE || (b & 0x7F) == 0x11 || (b & 0x7F) == 0x13 || (b & 0x7F) == 0x10) {
      body.push_back(static_cast<char>(ZDLE));
      body.push_back(static_cast<char>(b ^ 0x40));
    } else {
      body.push_back(static_cast<char>(b));
    }
  }
  EXPECT_EQ(eventsOf(binaryHeader(headerAt(ZDATA, 0)) + body, 64),
            (std::vector<std::string>{"H10/00000000", "D2h", plain}));
}

TEST(ZmodemFrames, AHexZfileHeaderIsFollowedByItsSubpacket) {
  Header h = headerWithFlags(ZFILE, ZCBIN);
  std::uint8_t out[kHeaderRoom];
  // The encoder fills out and returns its length as an argument, so the bytes are there before the
  // string copies them.
  const std::string hex(reinterpret_cast<const char*>(out), encodeHexHeader(out, h));
  // The literal is split so that "5" is not read as part of the octal escape: five letters, a NUL
  // and one digit make 7 bytes. The subpacket uses CRC-16, as it follows a hex header.
  expectSameInEveryCut(hex + subpacket(std::string("a.txt\0" "5", 7), ZCRCW, false),
                       {"H4/01000000", "D7k", std::string("a.txt\0" "5", 7)});
}

}  // namespace
