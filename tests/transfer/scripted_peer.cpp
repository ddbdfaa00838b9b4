/*
 * Plays the far end of COM1 inside the test's own process, as a line backend with no descriptor
 * behind it. Bytes the port transmits gather in `fresh`, peerService hands them to onHeard, and
 * whatever is in `pending` goes into the line as room allows. TestSender and TestReceiver are the
 * two ZMODEM sides that can listen there: each feeds what it hears to a reader and answers header
 * by header. The backend holds a bare pointer to the ScriptedPeer, so the peer must outlive its
 * attachment.
 */
#include "tests/transfer/scripted_peer.h"

#include <algorithm>

#include "platform/dos/clock.h"
#include "platform/line/line_backend.h"
#include "platform/line/line_port.h"
#include "platform/pc/uart_8250.h"
#include "serial/driver.h"

using namespace zmodem;

namespace {


// CTS and DSR stay up even when the carrier drops, so only DCD tells the port that the call has
// ended.
void applyCarrier(bool on) {
  using namespace platform::uart_bits;
  platform::lineSetModemInputs(*platform::lineForCom(1), static_cast<std::uint8_t>(msrCts | msrDsr | (on ? msrDcd : 0)));
}

// Each byte is kept twice: `heard` is the running record, `fresh` just what onHeard has not been
// given yet. Returning true takes every byte at once, so this end never holds the sender back.
bool peerTransmit(void* c, std::uint8_t byte) {
  auto& p = *static_cast<ScriptedPeer*>(c);
  p.heard.push_back(static_cast<char>(byte));
  p.fresh.push_back(static_cast<char>(byte));
  return true;
}
void peerModemControl(void*, bool, bool) {}
void peerBreak(void*, bool) {}
void peerConfigure(void*, std::uint16_t, std::uint8_t) {}
void peerService(void* c) {
  auto& p = *static_cast<ScriptedPeer*>(c);
  if (platform::monotonicMs() >= p.hangUpAtMs) {
    // Cleared so the hang-up happens once. applyCarrier is used because setScriptedCarrier would
    // poll the lines from inside this service call.
    p.hangUpAtMs = UINT64_MAX;
    applyCarrier(false);
  }
  if (!p.fresh.empty()) {
    // Taken out before the call, so bytes transmitted while onHeard runs gather for the next pass
    // instead of being wiped. The clear gives the moved-from string a known state.
    const std::string fresh = std::move(p.fresh);
    p.fresh.clear();
    if (p.onHeard) p.onHeard(fresh);
  }
  platform::Line& line = *platform::lineForCom(1);
  // With room for 100 and 1500 pending, 100 go now and 1400 wait for a later pass. This comes
  // after onHeard, so an answer it adds to `pending` can leave in the same pass.
  const std::size_t n = std::min(platform::lineReceiveRoom(line), p.pending.size());
  if (n) {
    platform::lineReceive(line, reinterpret_cast<const std::uint8_t*>(p.pending.data()), n);
    p.pending.erase(0, n);
  }
}
// Something to say or to hear wakes a wait at once; else the virtual
// clock runs on to the wait's end.
int peerCollect(void* c, pollfd*, int, std::uint64_t* wakeAt) {
  const auto& p = *static_cast<ScriptedPeer*>(c);
  if (!p.pending.empty() || !p.fresh.empty()) *wakeAt = std::min(*wakeAt, platform::monotonicMs());
  *wakeAt = std::min(*wakeAt, p.hangUpAtMs);
  // There is no descriptor to poll; the wake time is all this end contributes.
  return 0;
}
void peerDestroy(void*) {}
const platform::LineBackendOps kPeerOps = {peerTransmit, peerModemControl, peerBreak,   peerConfigure,
                                           peerService,  peerCollect,      peerDestroy, false};

std::string text(const std::uint8_t* bytes, std::size_t n) { return {reinterpret_cast<const char*>(bytes), n}; }

}  // namespace

void attachScriptedPeer(ScriptedPeer& peer) {
  // The backend and the carrier come before openPort, so the port opens on a line that is already
  // connected.
  platform::attachLineBackend(1, {&kPeerOps, &peer});
  setScriptedCarrier(true);
  openPort(1);
  setLineParams(38400, 'N', 8, 1);
}

void setScriptedCarrier(bool on) {
  applyCarrier(on);
  // Polling at once lets the port see the change without waiting for its next service.
  platform::pollLines();
}

std::string hexHeader(std::uint8_t type, std::uint32_t position) {
  std::uint8_t out[kHeaderRoom];
  return text(out, encodeHexHeader(out, headerAt(type, position)));
}

std::string binaryHeader(const Header& h, bool crc32, bool escapeControls) {
  // A new Escaper for each call, so the result depends on the arguments alone and not on frames
  // encoded earlier.
  Escaper e;
  e.escapeControls = escapeControls;
  std::uint8_t out[kHeaderRoom];
  return text(out, encodeBinaryHeader(e, out, h, crc32));
}

std::string subpacket(std::string_view data, std::uint8_t end, bool crc32, bool escapeControls) {
  Escaper e;
  e.escapeControls = escapeControls;
  // Sized for the encoder's bound first, then cut to the length it returns.
  std::string out(encodedSubpacketRoom(data.size()), '\0');
  out.resize(encodeSubpacket(e, reinterpret_cast<std::uint8_t*>(out.data()),
                             reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), end, crc32));
  return out;
}

Header flagsHeader(std::uint8_t type, std::uint8_t zf0, std::uint8_t zf1) { return headerWithFlags(type, zf0, zf1); }

std::vector<Header> headersIn(std::string_view bytes) {
  // Shared between calls, hence the reset: a header left half read by one call must not run into
  // the next.
  static Reader r;
  resetReader(r);
  std::vector<Header> found;
  while (!bytes.empty()) {
    std::size_t used = 0;
    const Event e = feedReader(r, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &used);
    bytes.remove_prefix(used);
    if (e == Event::header) found.push_back(r.header);
    // No event means the rest held no complete header, so the search ends.
    if (e == Event::none) break;
  }
  return found;
}

// --- TestSender -------------------------------------------------------------------------

void TestSender::start(ScriptedPeer& peer) {
  // Only `before` goes out here. The first file waits until hear sees a ZRINIT.
  resetReader(reader_);
  peer.say(before);
}

// Leaves next_ alone, so a ZNAK can have the same ZFILE sent again. A file "a.bin" of 2000 bytes
// is announced as "a.bin", a zero byte, "2000" and a zero byte, unless f.info replaces the size
// text.
void TestSender::sendFile(ScriptedPeer& peer) {
  if (next_ >= files.size()) {
    peer.say(hexHeader(ZFIN, 0));
    return;
  }
  const File& f = files[next_];
  std::string info = f.name;
  info.push_back('\0');
  info += f.info.empty() ? std::to_string(f.bytes.size()) : f.info;
  info.push_back('\0');
  peer.say(binaryHeader(flagsHeader(ZFILE, f.zf0, f.zf1), crc32, escapeControls) +
           subpacket(info, ZCRCW, crc32, escapeControls));
  inFile_ = true;
}

// Sends all from `from` to the end in one burst, without waiting for acknowledgements. The loop
// runs at least once, so an empty file still gets one empty subpacket, ended by ZCRCE.
void TestSender::sendData(ScriptedPeer& peer, std::uint32_t from) {
  const File& f = files[next_];
  dataFrom.push_back(from);
  std::string out = binaryHeader(headerAt(ZDATA, from), crc32, escapeControls);
  std::uint64_t at = from;
  do {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(1024, f.bytes.size() - std::min<std::uint64_t>(at, f.bytes.size())));
    // With fallSilentAfter at 1500, the subpacket at 1024 is cut to 476 bytes. It ends in ZCRCG,
    // which promises more, but no more data and no ZEOF follow. Eight CAN bytes are more than the
    // five that cancel a ZMODEM session.
    if (at + n > fallSilentAfter) {
      const std::size_t part = static_cast<std::size_t>(fallSilentAfter - at);
      out += subpacket(std::string_view(f.bytes).substr(static_cast<std::size_t>(at), part), ZCRCG, crc32, escapeControls);
      if (cancelInData) out += std::string(8, '\x18');
      silent_ = true;
      peer.say(out);
      return;
    }
    const bool last = at + n >= f.bytes.size();
    std::string packet = subpacket(std::string_view(f.bytes).substr(static_cast<std::size_t>(at), n), last ? ZCRCE : ZCRCG,
                                   crc32, escapeControls);
    // The flip comes after encoding, so the CRC no longer matches. The count runs on through
    // resends and files, so data sent again arrives undamaged.
    if (subpackets_++ == damageSubpacket) packet[packet.size() / 2] = static_cast<char>(packet[packet.size() / 2] ^ 0x01);
    // Noise goes between two bytes that are not an escape and its letter.
    std::size_t middle = packet.size() / 3;
    while (middle < packet.size() && packet[middle - 1] == '\x18') ++middle;
    if (!noise.empty()) packet.insert(middle, noise);
    out += packet;
    at += n;
  } while (at < f.bytes.size());
  out += binaryHeader(headerAt(ZEOF, static_cast<std::uint32_t>(f.bytes.size())), crc32, escapeControls);
  peer.say(out);
}

void TestSender::hear(ScriptedPeer& peer, std::string_view bytes) {
  while (!bytes.empty() && !silent_) {
    std::size_t used = 0;
    const Event e = feedReader(reader_, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &used);
    bytes.remove_prefix(used);
    if (e == Event::none) break;
    if (e != Event::header) continue;
    const Header& h = reader_.header;
    headers.push_back(h);
    switch (h.type) {
      case ZRINIT:
        if (inFile_ && dataFrom.empty()) break;  // a second ZRINIT while ZRPOS is awaited
        // A ZRINIT after data was sent means the file was accepted, so the next one is offered.
        // dataFrom is cleared because its being empty marks a file still waiting for its first
        // ZRPOS.
        if (inFile_) {
          ++next_;
          dataFrom.clear();
          inFile_ = false;
        }
        sendFile(peer);
        break;
      case ZRPOS:
        if (inFile_) sendData(peer, positionOf(h));
        break;
      case ZSKIP:
        ++next_;
        dataFrom.clear();
        inFile_ = false;
        sendFile(peer);
        break;
      case ZNAK:
        if (inFile_) sendFile(peer);
        break;
      // "OO" is the sender's sign-off after the receiver's ZFIN; `after` follows it directly.
      case ZFIN: peer.say("OO" + after); break;
      default: break;
    }
  }
}

// --- TestReceiver -------------------------------------------------------------------------

void TestReceiver::hear(ScriptedPeer& peer, std::string_view bytes) {
  while (!bytes.empty() && !silent) {
    std::size_t used = 0;
    const Event e = feedReader(reader_, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &used);
    bytes.remove_prefix(used);
    if (e == Event::none) break;
    if (e == Event::header) {
      const Header& h = reader_.header;
      headers.push_back(h);
      switch (h.type) {
        case ZRQINIT: {
          Header init = headerAt(ZRINIT, bufferSize);
          // The flags take the last header byte, where a position's highest byte would go, so
          // bufferSize has to fit in the lower ones.
          init.bytes[3] = flags;
          std::uint8_t out[kHeaderRoom];
          peer.say(text(out, encodeHexHeader(out, init)));
          break;
        }
        case ZFILE: file_.clear(); break;
        case ZDATA:
          dataFrom.push_back(positionOf(h));
          // Data that starts anywhere but the expected position is ignored: with position_ at
          // 2048, a frame from 4096 adds nothing to the file.
          accepting_ = positionOf(h) == position_;
          break;
        case ZCRC:
          if (crcPending_) {
            crcAnswer = positionOf(h);
            crcPending_ = false;
            peer.say(hexHeader(ZRPOS, position_));
          }
          break;
        case ZEOF:
          // A ZEOF for another position gets no answer, such as one already on its way when a
          // rewind was asked.
          if (positionOf(h) == position_) {
            Header init = headerAt(ZRINIT, bufferSize);
            init.bytes[3] = flags;
            std::uint8_t out[kHeaderRoom];
            peer.say(text(out, encodeHexHeader(out, init)));
          }
          break;
        case ZFIN: peer.say(hexHeader(ZFIN, 0)); break;
        default: break;
      }
      continue;
    }
    if (e != Event::data) continue;
    const std::string data(reinterpret_cast<const char*>(reader_.data), reader_.dataLength);
    if (reader_.header.type == ZFILE) {
      file_ = data.substr(0, data.find('\0'));
      if (skip.count(file_)) {
        peer.say(hexHeader(ZSKIP, 0));
        continue;
      }
      // Creates the entry even if no data follows, so an empty file still shows up in `got`.
      got[file_];
      position_ = startAt.count(file_) ? startAt[file_] : 0;
      sinceAck_ = 0;
      if (crcAsked) {
        crcPending_ = true;
        peer.say(hexHeader(ZCRC, crcAsked));
      } else {
        peer.say(hexHeader(ZRPOS, position_));
      }
    } else if (reader_.header.type == ZDATA && accepting_) {
      got[file_] += data;
      position_ += static_cast<std::uint32_t>(data.size());
      sinceAck_ += data.size();
      // Measured before the acknowledgement below resets it: four subpackets of 1024, the last
      // ending in ZCRCQ, make 4096.
      mostUnacknowledged = std::max(mostUnacknowledged, sinceAck_);
      // Takes effect at the next turn of the loop, so the subpacket that reaches the limit can
      // still be acknowledged.
      if (silentAfter && position_ >= silentAfter) silent = true;
      // Happens once. `got` holds only bytes from the starting offset on, so a start at 1000 and a
      // rewind to 3000 keep 2000 bytes. Data still arriving is ignored until a ZDATA starts at the
      // new position.
      if (rewindAfter && !rewound_ && position_ >= rewindAfter) {
        rewound_ = true;
        accepting_ = false;
        got[file_].resize(rewindTo - (startAt.count(file_) ? startAt[file_] : 0));
        position_ = rewindTo;
        peer.say(hexHeader(ZRPOS, position_));
        continue;
      }
      // Only these two endings ask for a ZACK; after ZCRCG or ZCRCE the sender expects none.
      if (reader_.frameEnd == ZCRCW || reader_.frameEnd == ZCRCQ) {
        sinceAck_ = 0;
        peer.say(hexHeader(ZACK, position_));
      }
    }
  }
}
