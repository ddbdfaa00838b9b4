// Entry 2: ZMODEM send, one file or every file a DOS mask matches, to any
// receiver of the 1988 description. Data streams in 1024-byte subpackets
// (ZCRCG) while the receiver's reverse channel is watched for ZRPOS; a
// receiver that gives a buffer size gets no more than that before it has
// acknowledged (ZCRCW). CRC-32 when the receiver can, every control
// character escaped when it asks (ESCCTL), and the file resumed wherever
// its ZRPOS says.
#include <algorithm>
#include <string>
#include <vector>

#include "overlay/entries.h"
#include "overlay/transfer/builtin_transfers.h"
#include "overlay/transfer/crc.h"
#include "overlay/transfer/progress_window.h"
#include "overlay/transfer/received_names.h"
#include "overlay/transfer/transfer_file.h"
#include "overlay/transfer/transfer_line.h"
#include "overlay/transfer/transfer_report.h"
#include "overlay/transfer/zmodem_frames.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos_files.h"
#include "ui/frames.h"

namespace {

using namespace zmodem;

constexpr std::uint32_t kWaitMs = 10'000;
constexpr int kMaxErrors = 10;
// File bytes read at a time, and encoded bytes gathered before they go to
// the line: the reverse channel is looked at between two such blocks.
constexpr std::size_t kReadBlock = 64 * 1024;
constexpr std::size_t kSendBlock = 16 * 1024;

struct ZmodemSend {
  Reader reader;
  Escaper escaper;
  bool crc32 = false;
  bool fullDuplex = true;
  std::uint32_t bufferSize = 0;  // the receiver's, 0 when it streams
  std::size_t subpacket = kSendSubpacket;  // no more than the receiver's buffer
  SentFile file;
  std::vector<std::uint8_t> chunk;  // file bytes from chunkAt on
  std::uint64_t chunkAt = 0;
  std::vector<std::uint8_t> out;    // encoded, not yet sent
  std::string shown;
  int errors = 0;
  int filesSent = 0;
  TransferOutcome outcome;
};

ZmodemSend sz;

void fail(std::string reason, builtinProtocol::Result result = builtinProtocol::failed) {
  if (sz.outcome.result == builtinProtocol::completed) sz.outcome = {result, std::move(reason)};
}

bool failed() { return sz.outcome.result != builtinProtocol::completed; }

bool countError(const char* reason = "Too many errors") {
  progressError();
  if (++sz.errors < kMaxErrors) return true;
  sendCancelSequence();
  fail(reason);
  return false;
}
constexpr const char* kNoAnswer = "No answer from the other side";

void flushOut() {
  if (!sz.out.empty()) sendToLine(sz.out.data(), sz.out.size());
  sz.out.clear();
}

void queueHex(const Header& h) {
  std::uint8_t bytes[kHeaderRoom];
  const std::size_t n = encodeHexHeader(bytes, h);
  sz.out.insert(sz.out.end(), bytes, bytes + n);
}

void queueBinary(const Header& h) {
  std::uint8_t bytes[kHeaderRoom];
  const std::size_t n = encodeBinaryHeader(sz.escaper, bytes, h, sz.crc32);
  sz.out.insert(sz.out.end(), bytes, bytes + n);
}

void queueSubpacket(const std::uint8_t* data, std::size_t count, std::uint8_t end) {
  const std::size_t at = sz.out.size();
  sz.out.resize(at + encodedSubpacketRoom(count));
  sz.out.resize(at + encodeSubpacket(sz.escaper, sz.out.data() + at, data, count, end, sz.crc32));
}

// What the receiver said: a header (sz.reader.header), or the stop with
// its reason handled. Waits up to ms; 0 only looks.
Event nextEvent(std::uint32_t ms, LineStop* why) {
  const std::uint64_t deadline = platform::monotonicMs() + ms;
  for (;;) {
    if (transferMustStop()) {
      *why = transferLine.stop;
      return Event::none;
    }
    if (heldBytes() == 0) {
      const std::uint64_t now = platform::monotonicMs();
      const LineStop stop = awaitInput(now >= deadline ? 0 : static_cast<std::uint32_t>(deadline - now));
      if (stop != LineStop::none) {
        *why = stop;
        return Event::none;
      }
    }
    std::size_t used = 0;
    const Event e = feedReader(sz.reader, heldData(), heldBytes(), &used);
    takeBytes(used);
    if (e == Event::header || e == Event::cancelled) return e;
  }
}

// A stop that is not a time-out ends the transfer.
void stopped(LineStop why) {
  if (why == LineStop::userCancelled) {
    sendCancelSequence();
    fail(lineStopText(why), builtinProtocol::cancelledByUser);
  } else if (why != LineStop::timedOut) {
    fail(lineStopText(why));
  }
}

// Answers what every phase answers the same way; true when h was one.
bool answeredAlways(const Header& h) {
  switch (h.type) {
    case ZCHALLENGE:
      queueHex(headerAt(ZACK, positionOf(h)));
      flushOut();
      return true;
    case ZABORT:
    case ZCAN:
      fail("Cancelled by the other side", builtinProtocol::cancelledByPeer);
      return true;
    case ZFERR:
      fail("The receiver could not write the file");
      return true;
    default: return false;
  }
}

// The receiver's ZRINIT, asked for with ZRQINIT (after "rz\r", which starts
// a receiver on a host's command line).
bool startSession() {
  static constexpr std::uint8_t kStartRz[] = {'r', 'z', '\r'};
  sz.out.assign(kStartRz, kStartRz + sizeof kStartRz);
  queueHex(headerAt(ZRQINIT, 0));
  flushOut();
  for (;;) {
    LineStop why = LineStop::none;
    const Event e = nextEvent(kWaitMs, &why);
    if (e == Event::cancelled) {
      fail("Cancelled by the other side", builtinProtocol::cancelledByPeer);
      return false;
    }
    if (e == Event::none) {
      stopped(why);
      if (failed()) return false;
      if (!countError(kNoAnswer)) return false;
      queueHex(headerAt(ZRQINIT, 0));
      flushOut();
      continue;
    }
    const Header& h = sz.reader.header;
    if (answeredAlways(h)) {
      if (failed()) return false;
      continue;
    }
    if (h.type != ZRINIT) continue;
    const std::uint8_t flags = zf0(h);
    sz.crc32 = flags & CANFC32;
    sz.fullDuplex = flags & CANFDX;
    sz.escaper.escapeControls = flags & ESCCTL;
    sz.bufferSize = static_cast<std::uint32_t>(h.bytes[0] | h.bytes[1] << 8);
    // A receiver that cannot listen while it receives gets a subpacket at a
    // time, each acknowledged.
    if (!sz.fullDuplex && sz.bufferSize == 0) sz.bufferSize = kSendSubpacket;
    sz.subpacket = sz.bufferSize ? std::clamp<std::size_t>(sz.bufferSize, 32, kSendSubpacket) : kSendSubpacket;
    sz.errors = 0;
    return true;
  }
}

const std::uint8_t* fileBytes(std::uint64_t position, std::size_t* count) {
  if (position < sz.chunkAt || position >= sz.chunkAt + sz.chunk.size()) {
    sz.chunk.resize(kReadBlock);
    const std::size_t got = readSent(sz.file, position, sz.chunk.data(), kReadBlock);
    sz.chunk.resize(got);
    sz.chunkAt = position;
    if (!got) {
      *count = 0;
      return nullptr;
    }
  }
  const std::size_t offset = static_cast<std::size_t>(position - sz.chunkAt);
  *count = std::min(sz.chunk.size() - offset, sz.subpacket);
  return sz.chunk.data() + offset;
}

void sendZfile(std::string_view name, int filesLeft, std::uint64_t bytesLeft) {
  std::string info(name);
  info.push_back('\0');
  info += std::to_string(sz.file.size) + " 0 0 0 " + std::to_string(filesLeft) + ' ' + std::to_string(bytesLeft);
  info.push_back('\0');
  queueBinary(headerWithFlags(ZFILE, ZCBIN));
  queueSubpacket(reinterpret_cast<const std::uint8_t*>(info.data()), info.size(), ZCRCW);
  flushOut();
}

// The CRC-32 of the file's first count bytes (all when 0), for ZCRC.
std::uint32_t fileCrc(std::uint32_t count) {
  const std::uint64_t end = count ? std::min<std::uint64_t>(count, sz.file.size) : sz.file.size;
  std::uint32_t crc = kCrc32Start;
  std::vector<std::uint8_t> block(kReadBlock);
  for (std::uint64_t at = 0; at < end;) {
    const std::size_t got = readSent(sz.file, at, block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kReadBlock, end - at)));
    if (!got) break;
    crc = crc32Update(crc, block.data(), got);
    at += got;
  }
  return ~crc;
}

enum class FileEnd : std::uint8_t { sent, skipped, stopped };

// Streams from `from` to the file's end, then ZEOF, until the receiver has
// the whole file, skips it, or the transfer stops.
FileEnd sendData(std::uint64_t from) {
  std::uint64_t position = std::min(from, sz.file.size);
  std::uint64_t acknowledged = position;
  std::uint64_t lastAskedFrom = position;
  bool frameOpen = false;
  for (;;) {
    // A block of subpackets, ending where the file ends or where the
    // receiver's buffer wants an acknowledgement.
    bool atEnd = false, waitForAck = false;
    if (!frameOpen) {
      queueBinary(headerAt(ZDATA, static_cast<std::uint32_t>(position)));
      frameOpen = true;
    }
    while (sz.out.size() < kSendBlock) {
      std::size_t count = 0;
      const std::uint8_t* bytes = position < sz.file.size ? fileBytes(position, &count) : nullptr;
      if (position < sz.file.size && !bytes) {
        fail(fileErrorText(sz.file.error) + ": " + sz.shown);
        sendCancelSequence();
        return FileEnd::stopped;
      }
      atEnd = position + count >= sz.file.size;
      waitForAck = !atEnd && sz.bufferSize && position + count - acknowledged + sz.subpacket > sz.bufferSize;
      queueSubpacket(bytes, count, atEnd ? ZCRCE : waitForAck ? ZCRCW : ZCRCG);
      position += count;
      if (atEnd || waitForAck) {
        frameOpen = false;
        break;
      }
    }
    if (atEnd) queueBinary(headerAt(ZEOF, static_cast<std::uint32_t>(position)));
    flushOut();
    progressAt(position);
    if (failed()) return FileEnd::stopped;

    // The reverse channel: a look while streaming, a wait at the end of the
    // file or of the receiver's buffer.
    for (bool streamOn = false; !streamOn;) {
      const bool mustWait = atEnd || waitForAck;
      LineStop why = LineStop::none;
      const Event e = nextEvent(mustWait ? kWaitMs : 0, &why);
      if (e == Event::cancelled) {
        fail("Cancelled by the other side", builtinProtocol::cancelledByPeer);
        return FileEnd::stopped;
      }
      if (e == Event::none) {
        stopped(why);
        if (failed()) return FileEnd::stopped;
        if (!mustWait) break;  // nothing said: stream on
        if (!countError(kNoAnswer)) return FileEnd::stopped;
        if (atEnd) {
          queueBinary(headerAt(ZEOF, static_cast<std::uint32_t>(position)));
          flushOut();
          continue;
        }
        position = acknowledged;  // no acknowledgement: from the last one
        break;
      }
      const Header& h = sz.reader.header;
      if (answeredAlways(h)) {
        if (failed()) return FileEnd::stopped;
        continue;
      }
      switch (h.type) {
        case ZSKIP: return FileEnd::skipped;
        case ZRINIT:
          if (atEnd) return FileEnd::sent;
          break;  // a late one from before the file
        case ZACK:
          acknowledged = std::max(acknowledged, std::min<std::uint64_t>(positionOf(h), position));
          if (waitForAck && positionOf(h) >= position) {
            sz.errors = 0;
            streamOn = true;
          }
          break;
        case ZRPOS: {
          const std::uint64_t wanted = std::min<std::uint64_t>(positionOf(h), sz.file.size);
          // Errors in a row are errors at the same place; a receiver that
          // got further since its last ZRPOS starts the count anew.
          if (wanted > lastAskedFrom) sz.errors = 0;
          lastAskedFrom = wanted;
          if (!countError()) return FileEnd::stopped;
          // A frame still open is ended, so that a receiver that is not
          // hunting for a header takes the next one as one.
          if (frameOpen) queueSubpacket(nullptr, 0, ZCRCE);
          frameOpen = false;
          position = acknowledged = wanted;
          progressAt(position);
          streamOn = true;
          break;
        }
        default: break;  // ZNAK and the like: nothing to do
      }
    }
  }
}

FileEnd sendFile(const std::string& dosName, int filesLeft, std::uint64_t bytesLeft) {
  sz.shown = std::string(dosName.substr(dosName.find_last_of("\\/:") + 1));
  const std::uint16_t error = openSent(sz.file, dosName);
  if (error) {
    fail(fileErrorText(error) + ": " + shownName(dosName));
    sendCancelSequence();
    return FileEnd::stopped;
  }
  sz.chunk.clear();
  sz.chunkAt = 0;
  sz.errors = 0;
  progressFile(sz.shown, sz.file.size, true, 0);
  sendZfile(sz.shown, filesLeft, bytesLeft);
  for (;;) {
    LineStop why = LineStop::none;
    const Event e = nextEvent(kWaitMs, &why);
    if (e == Event::cancelled) {
      fail("Cancelled by the other side", builtinProtocol::cancelledByPeer);
      return FileEnd::stopped;
    }
    if (e == Event::none) {
      stopped(why);
      if (failed() || !countError(kNoAnswer)) return FileEnd::stopped;
      sendZfile(sz.shown, filesLeft, bytesLeft);
      continue;
    }
    const Header& h = sz.reader.header;
    if (answeredAlways(h)) {
      if (failed()) return FileEnd::stopped;
      continue;
    }
    switch (h.type) {
      case ZRPOS: {
        const std::uint64_t from = std::min<std::uint64_t>(positionOf(h), sz.file.size);
        progressFile(sz.shown, sz.file.size, true, from);
        if (from) transferNotice(sz.shown + ": the receiver resumes from " + std::to_string(from));
        return sendData(from);
      }
      case ZSKIP: return FileEnd::skipped;
      case ZCRC:
        queueHex(headerAt(ZCRC, fileCrc(positionOf(h))));
        flushOut();
        break;
      case ZNAK: sendZfile(sz.shown, filesLeft, bytesLeft); break;
      case ZFIN:
        fail("The receiver ended the transfer");
        return FileEnd::stopped;
      default: break;  // a second ZRINIT, answering our ZRQINIT as well
    }
  }
}

void endSession() {
  for (int tries = 0; tries < 3; ++tries) {
    queueHex(headerAt(ZFIN, 0));
    flushOut();
    for (;;) {
      LineStop why = LineStop::none;
      const Event e = nextEvent(kWaitMs / 2, &why);
      if (e == Event::none) {
        if (why != LineStop::timedOut) return;  // the files are over; the rest does not matter
        break;
      }
      if (e == Event::header && sz.reader.header.type == ZFIN) {
        static constexpr std::uint8_t kOverAndOut[] = {'O', 'O'};
        sendToLine(kOverAndOut, sizeof kOverAndOut);
        awaitInput(0);  // what came with the ZFIN
        dropLineEnds();
        return;
      }
      if (e == Event::cancelled) return;
    }
  }
}

// The files a name stands for: itself, or what its mask matches, by name.
std::vector<std::string> filesNamed(std::string_view name) {
  if (name.find_first_of("*?") == std::string_view::npos) return {std::string(name)};
  const std::size_t slash = name.find_last_of("\\/");
  const std::string folder(slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1));
  std::vector<std::string> names;
  for (const platform::DosSearchEntry& e : platform::dosFindFiles(name, 0)) names.push_back(folder + e.name);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::int16_t entryZmodemSend(OverlayArgs& args) {
  const std::vector<std::string> files = filesNamed(args.text.view());
  if (files.empty()) {
    messageBox("No file matches", shownName(args.text.view(), 33));
    return builtinProtocol::failed;
  }
  // Every file is looked at before the far end hears anything: a name
  // that cannot be read stops it here, with nothing to cancel.
  std::uint64_t bytesLeft = 0;
  for (const std::string& f : files) {
    SentFile probe;
    if (const std::uint16_t error = openSent(probe, f)) {
      messageBox(fileErrorText(error), shownName(f, 33));
      return builtinProtocol::failed;
    }
    bytesLeft += probe.size;
  }
  if (!beginBuiltinTransfer()) return builtinProtocol::failed;
  sz.outcome = {};
  sz.filesSent = 0;
  sz.errors = 0;
  sz.out.clear();
  sz.escaper = {};
  resetReader(sz.reader);

  openProgressWindow("ZMODEM send");
  if (startSession()) {
    int left = static_cast<int>(files.size());
    for (const std::string& f : files) {
      const FileEnd end = sendFile(f, left, bytesLeft);
      sz.file.file.close();
      if (end == FileEnd::stopped) break;
      --left;
      bytesLeft -= std::min(bytesLeft, sz.file.size);
      if (end == FileEnd::skipped) {
        transferNotice(sz.shown + ": the receiver skipped it");
      } else {
        ++sz.filesSent;
        transferNotice("Sent " + sz.shown + ", " + std::to_string(sz.file.size) + " bytes");
      }
    }
    if (!failed()) endSession();
  }
  return endBuiltinTransfer("ZMODEM send", sz.outcome, sz.filesSent, progressMovedBytes());
}
