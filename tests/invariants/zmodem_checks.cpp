/*
 * Reads a stream with the frame reader twice, whole and in pieces, and wants the same events both
 * times; each header and subpacket is then encoded and must read back equal. readAll drives the
 * reader, checks its limits at each call and stores the events as Seen records, on which the
 * comparison and roundTrip work. All readings share one Reader, which readAll resets first. An
 * empty string means that nothing broke.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "overlay/transfer/zmodem_frames.h"
#include "tests/invariants/invariants.h"

using namespace zmodem;

namespace {

// Holds copies, since the reader's header and data buffer are overwritten as it reads on. Equality
// looks at the header for header events only; for other events it is whatever the reader held
// last.
struct Seen {
  Event event = Event::none;
  Header header;
  std::uint8_t frameEnd = 0;
  bool crc32 = false;
  std::string data;
  bool operator==(const Seen& o) const {
    return event == o.event && frameEnd == o.frameEnd && crc32 == o.crc32 && data == o.data &&
           (event != Event::header || (header.type == o.header.type && header.format == o.header.format &&
                                       std::equal(header.bytes, header.bytes + 4, o.header.bytes)));
  }
};

std::string describe(const Seen& s) {
  char text[80];
  std::snprintf(text, sizeof text, "event %d type %u format %c end %c, %zu data bytes", static_cast<int>(s.event),
                s.header.type, s.header.format, s.frameEnd ? s.frameEnd : '-', s.data.size());
  return text;
}

// Feeds the stream in pieces; what it read, or what broke on the way.
std::string readAll(Reader& r, bool controlsEscaped, std::string_view stream, std::size_t piece, std::vector<Seen>* seen) {
  resetReader(r);
  r.controlsEscaped = controlsEscaped;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream.data());
  // Kept across pieces: an event may come without a byte being taken, but twice in a row would
  // mean a loop without progress.
  bool tookNothingLast = false;
  for (std::size_t at = 0; at < stream.size();) {
    // A piece size of 0 counts as 1.
    const std::size_t n = piece ? std::min(piece, stream.size() - at) : 1;
    std::size_t done = 0;
    while (done < n) {
      std::size_t used = 0;
      const Event e = feedReader(r, bytes + at + done, n - done, &used);
      if (used > n - done) return "the reader took more than it was given";
      if (e == Event::none && used != n - done) return "the reader stopped without an event";
      if (used == 0) {
        if (tookNothingLast) return "two calls in a row took nothing";
        tookNothingLast = true;
      } else {
        tookNothingLast = false;
      }
      done += used;
      // Has to come before the copy below, which takes dataLength bytes from r.data.
      if (r.dataLength > kMaxSubpacket) return "the subpacket outgrew its room";
      if (e == Event::header) {
        if (r.header.type > kLastFrameType) return "a header of an unknown type";
        if (r.header.format != ZHEX && r.header.format != ZBIN && r.header.format != ZBIN32) return "a header of no known form";
      }
      if (e == Event::data && r.frameEnd != ZCRCE && r.frameEnd != ZCRCG && r.frameEnd != ZCRCQ && r.frameEnd != ZCRCW)
        return "a subpacket with no known end";
      if (e != Event::none) {
        Seen s;
        s.event = e;
        s.header = r.header;
        if (e == Event::data) {
          s.frameEnd = r.frameEnd;
          s.crc32 = r.dataCrc32;
          s.data.assign(reinterpret_cast<const char*>(r.data), r.dataLength);
        }
        seen->push_back(std::move(s));
      }
      if (e == Event::none) break;
    }
    at += n;
  }
  return {};
}

// A header or a subpacket encoded again reads back as it was.
std::string roundTrip(Reader& r, bool controlsEscaped, const Seen& s) {
  // Room for the larger case: a header followed by one subpacket.
  std::vector<std::uint8_t> out(encodedSubpacketRoom(s.data.size()) + 2 * kHeaderRoom);
  std::size_t n = 0;
  Escaper e;
  e.escapeControls = controlsEscaped;
  if (s.event == Event::header) {
    n = s.header.format == ZHEX ? encodeHexHeader(out.data(), s.header)
                                : encodeBinaryHeader(e, out.data(), s.header, s.header.format == ZBIN32);
  } else {
    // A subpacket is read only after a header, so a ZDATA header goes first; both take the CRC
    // width of the original, as the header's form settles how the reader checks the data.
    n = encodeBinaryHeader(e, out.data(), headerAt(ZDATA, 0), s.crc32);
    n += encodeSubpacket(e, out.data() + n, reinterpret_cast<const std::uint8_t*>(s.data.data()), s.data.size(),
                         s.frameEnd, s.crc32);
  }
  std::vector<Seen> again;
  const std::string broken =
      readAll(r, controlsEscaped, std::string_view(reinterpret_cast<const char*>(out.data()), n), n, &again);
  if (!broken.empty()) return broken + " (reading an encoding back)";
  // The last event is the one to compare, as a subpacket's reading starts with the event of its
  // ZDATA header.
  const Seen& back = again.empty() ? Seen{} : again.back();
  if (again.empty() || !(back == s)) return "encoded again it reads back otherwise: " + describe(s);
  return {};
}

}  // namespace

std::string checkZmodemFrameInput(std::size_t piece, bool controlsEscaped, std::string_view stream) {
  // Being static it is shared by all calls, so two must not overlap.
  static Reader reader;  // 16 KiB: not on the stack
  std::vector<Seen> whole, cut;
  std::string broken = readAll(reader, controlsEscaped, stream, stream.size(), &whole);
  if (!broken.empty()) return broken + " (in one piece)";
  broken = readAll(reader, controlsEscaped, stream, piece, &cut);
  if (!broken.empty()) return broken + " (in pieces of " + std::to_string(piece) + ")";
  // Equal counts are checked first, so that cut[i] exists for each i below.
  if (whole.size() != cut.size()) return "in pieces the stream gave " + std::to_string(cut.size()) + " events, whole " + std::to_string(whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i)
    if (!(whole[i] == cut[i])) return "event " + std::to_string(i) + " differs in pieces: " + describe(cut[i]) + " against " + describe(whole[i]);
  for (const Seen& s : whole) {
    if (s.event != Event::header && s.event != Event::data) continue;
    broken = roundTrip(reader, controlsEscaped, s);
    if (!broken.empty()) return broken;
  }
  return {};
}
