// Entries 3 and 4: XMODEM receive and send, with the checksum, CRC-16 and
// 1024-byte blocks (XMODEM-1K). The receiver asks for CRC-16 with "C" and
// falls back to NAK and the checksum when the sender does not answer; the
// sender follows whichever the receiver asked for. XMODEM carries no name
// and no length: the last block's padding (SUB, 1Ah) is kept, since a
// receiver cannot tell it from the file's own bytes.
#include <algorithm>
#include <string>

#include "overlay/entries.h"
#include "overlay/transfer/builtin_transfers.h"
#include "overlay/transfer/crc.h"
#include "overlay/transfer/progress_window.h"
#include "overlay/transfer/received_names.h"
#include "overlay/transfer/transfer_file.h"
#include "overlay/transfer/transfer_line.h"
#include "overlay/transfer/transfer_report.h"
#include "platform/dos/clock.h"
#include "ui/frames.h"

namespace {

constexpr std::uint8_t SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18, SUB = 0x1A;
constexpr std::uint8_t kAskCrc = 'C';

constexpr int kMaxErrors = 10;
constexpr std::uint32_t kBlockWaitMs = 10'000;  // for the next block, or an answer to one
constexpr std::uint32_t kByteWaitMs = 1'000;    // between the bytes of a block
constexpr std::uint32_t kStartTryMs = 3'000;    // each "C" or NAK that asks a sender to begin
constexpr int kCrcTries = 4, kStartTries = 10;
constexpr std::uint32_t kReceiverStartMs = 60'000;  // a sender waits this long for a receiver

struct XmodemTransfer {
  bool crc = true;
  int errors = 0;
  std::uint8_t block[3 + 1024 + 2];
  TransferOutcome outcome;
};
XmodemTransfer xm;

void fail(std::string reason, builtinProtocol::Result result = builtinProtocol::failed) {
  if (xm.outcome.result == builtinProtocol::completed) xm.outcome = {result, std::move(reason)};
}

bool failed() { return xm.outcome.result != builtinProtocol::completed; }

// A stop of the line ends the transfer; false then.
bool lineGoesOn() {
  const LineStop stop = transferLine.stop;
  if (stop == LineStop::none) return true;
  if (stop == LineStop::userCancelled) {
    sendCancelSequence();
    fail(lineStopText(stop), builtinProtocol::cancelledByUser);
  } else {
    fail(lineStopText(stop));
  }
  return false;
}

bool countError() {
  progressError();
  if (++xm.errors < kMaxErrors) return true;
  sendCancelSequence();
  fail("Too many errors");
  return false;
}

// A CAN was read: a second one right after it cancels.
bool cancelledByPeer() {
  if (readLineByte(kByteWaitMs) != CAN) return false;
  fail("Cancelled by the other side", builtinProtocol::cancelledByPeer);
  return true;
}

// --- Receive ----------------------------------------------------------------------

enum class Block : std::uint8_t { good, bad, shortOfBytes };

// The rest of a block after its SOH or STX: number, its complement, data,
// check. *number is the block's number.
Block readBlock(std::size_t dataBytes, std::uint8_t* number) {
  const std::size_t total = 2 + dataBytes + (xm.crc ? 2 : 1);
  for (std::size_t i = 0; i < total; ++i) {
    const int c = readLineByte(kByteWaitMs);
    if (c < 0) return Block::shortOfBytes;
    xm.block[i] = static_cast<std::uint8_t>(c);
  }
  *number = xm.block[0];
  if (static_cast<std::uint8_t>(xm.block[0] + xm.block[1]) != 0xFF) return Block::bad;
  const std::uint8_t* data = xm.block + 2;
  if (xm.crc) {
    const std::uint16_t crc = crc16Update(0, data, dataBytes + 2);
    return crc == 0 ? Block::good : Block::bad;
  }
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < dataBytes; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
  return sum == data[dataBytes] ? Block::good : Block::bad;
}

void receiveBlocks(ReceivedFile& file, std::string_view name) {
  std::uint8_t expected = 1;
  bool started = false;
  int startTries = 0;
  sendToLine(kAskCrc);
  for (;;) {
    const int c = readLineByte(started ? kBlockWaitMs : kStartTryMs);
    if (c < 0) {
      if (!lineGoesOn()) return;
      if (!started) {
        // The sender did not answer "C": it may know only the checksum.
        if (++startTries >= kStartTries) return fail("The sender does not begin");
        if (startTries >= kCrcTries) xm.crc = false;
        sendToLine(xm.crc ? kAskCrc : NAK);
        continue;
      }
      if (!countError()) return;
      sendToLine(NAK);
      continue;
    }
    if (c == EOT) {
      sendToLine(ACK);
      return;
    }
    if (c == CAN) {
      if (cancelledByPeer()) return;
      continue;
    }
    if (c != SOH && c != STX) continue;  // noise between blocks
    started = true;
    const std::size_t size = c == STX ? 1024 : 128;
    std::uint8_t number = 0;
    const Block b = readBlock(size, &number);
    if (b != Block::good) {
      if (!lineGoesOn() || !countError()) return;
      purgeLine(kByteWaitMs, kBlockWaitMs);
      if (!lineGoesOn()) return;
      sendToLine(NAK);
      continue;
    }
    if (number == expected) {
      if (!writeReceived(file, xm.block + 2, size)) {
        sendCancelSequence();
        transferNotice(std::string(name) + ": " + std::to_string(receivedLength(file)) + " bytes kept (" +
                       fileErrorText(file.error) + ")");
        return fail(fileErrorText(file.error));
      }
      ++expected;
      xm.errors = 0;
      progressAt(receivedLength(file));
    } else if (number != static_cast<std::uint8_t>(expected - 1)) {
      // Neither the block wanted nor the one before again: the two sides
      // are out of step, and no block can be trusted to belong anywhere.
      sendCancelSequence();
      return fail("Out of step with the sender");
    }
    sendToLine(ACK);  // a repeat, whose ACK was lost, is taken again without being kept
  }
}

// --- Send -----------------------------------------------------------------------------

// The receiver's "C" (CRC-16) or NAK (checksum).
bool awaitReceiver() {
  const std::uint64_t until = platform::monotonicMs() + kReceiverStartMs;
  while (platform::monotonicMs() < until) {
    const int c = readLineByte(static_cast<std::uint32_t>(until - platform::monotonicMs()));
    if (c < 0) break;
    if (c == kAskCrc || c == NAK) {
      xm.crc = c == kAskCrc;
      return true;
    }
    if (c == CAN && cancelledByPeer()) return false;
  }
  if (lineGoesOn()) fail("The receiver does not begin");
  return false;
}

enum class Answer : std::uint8_t { ack, again, stop };

Answer answerTo() {
  for (;;) {
    const int c = readLineByte(kBlockWaitMs);
    if (c < 0) return lineGoesOn() && countError() ? Answer::again : Answer::stop;
    if (c == ACK) return Answer::ack;
    if (c == NAK || c == kAskCrc) return countError() ? Answer::again : Answer::stop;
    if (c == CAN && cancelledByPeer()) return Answer::stop;
  }
}

void sendBlocks(SentFile& file, bool oneK) {
  std::uint8_t number = 1;
  std::uint64_t position = 0;
  std::uint8_t data[1024];
  while (position < file.size) {
    const std::uint64_t left = file.size - position;
    const std::size_t size = oneK && xm.crc && left >= 1024 ? 1024 : 128;
    const std::size_t got = readSent(file, position, data, size);
    if (!got) {
      sendCancelSequence();
      return fail(fileErrorText(file.error));
    }
    std::fill(data + got, data + size, SUB);
    std::size_t n = 0;
    xm.block[n++] = size == 1024 ? STX : SOH;
    xm.block[n++] = number;
    xm.block[n++] = static_cast<std::uint8_t>(0xFF - number);
    std::copy(data, data + size, xm.block + n);
    n += size;
    if (xm.crc) {
      const std::uint16_t crc = crc16Update(0, data, size);
      xm.block[n++] = static_cast<std::uint8_t>(crc >> 8);
      xm.block[n++] = static_cast<std::uint8_t>(crc);
    } else {
      std::uint8_t sum = 0;
      for (std::size_t i = 0; i < size; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
      xm.block[n++] = sum;
    }
    for (;;) {
      if (!sendToLine(xm.block, n)) return static_cast<void>(lineGoesOn());
      const Answer a = answerTo();
      if (a == Answer::stop) return;
      if (a == Answer::ack) break;
    }
    xm.errors = 0;
    position += got;
    ++number;
    progressAt(position);
  }
  for (;;) {
    if (!sendToLine(EOT)) return static_cast<void>(lineGoesOn());
    const Answer a = answerTo();
    if (a != Answer::again) return;
  }
}

}  // namespace

std::int16_t entryXmodemReceive(OverlayArgs& args) {
  const ReceivePlace place = receivePlace(args.text.view());
  std::string name = place.name.empty() ? std::string(kUnnamedFile) : place.name;
  const char* protocol = args.value == 1 ? "XMODEM-1K receive" : "XMODEM receive";
  if (!beginBuiltinTransfer()) return builtinProtocol::failed;
  xm = XmodemTransfer{};
  openProgressWindow(protocol);

  OpenFor how = OpenFor::newFile;
  if (nameTaken(inFolder(place.folder, name))) {
    if (existingRule(builtinProtocol::kReceiveNew) == Existing::overwrite) {
      how = OpenFor::overwrite;
    } else {
      const std::string free = freeNumberedName(place.folder, name);
      if (free.empty()) fail(name + " and all its numbered names are taken");
      else transferNotice(name + " is here already: saved as " + free);
      name = free;
    }
  }
  ReceivedFile file;
  int files = 0;
  if (!failed()) {
    std::uint64_t unused = 0;
    const std::uint16_t error = openReceived(file, inFolder(place.folder, name), how, &unused);
    if (error) {
      sendCancelSequence();
      fail(fileErrorText(error) + ": " + inFolder(place.folder, name));
    }
  }
  if (!failed()) {
    progressFile(name, 0, false, 0);
    receiveBlocks(file, name);
    const bool saved = closeReceived(file);
    if (!saved && !failed()) fail(fileErrorText(file.error));
    if (failed()) {
      transferNotice(name + ": " + std::to_string(receivedLength(file)) + " bytes kept, " + xm.outcome.reason);
    } else {
      files = 1;
      transferNotice("Received " + name + ", " + std::to_string(receivedLength(file)) + " bytes");
    }
  }
  return endBuiltinTransfer(protocol, xm.outcome, files, progressMovedBytes());
}

std::int16_t entryXmodemSend(OverlayArgs& args) {
  const bool oneK = args.value == 1;
  const char* protocol = oneK ? "XMODEM-1K send" : "XMODEM send";
  SentFile file;
  const std::uint16_t error = openSent(file, args.text.view());
  if (error) {
    messageBox(fileErrorText(error), shownName(args.text.view(), 33));
    return builtinProtocol::failed;
  }
  if (!beginBuiltinTransfer()) return builtinProtocol::failed;
  xm = XmodemTransfer{};
  const std::string_view path = args.text.view();
  const std::string name(path.substr(path.find_last_of("\\/:") + 1));
  openProgressWindow(protocol);
  progressFile(name, file.size, true, 0);
  if (awaitReceiver()) sendBlocks(file, oneK);
  if (!failed()) transferNotice("Sent " + name + ", " + std::to_string(file.size) + " bytes");
  return endBuiltinTransfer(protocol, xm.outcome, failed() ? 0 : 1, progressMovedBytes());
}
