// Entry 1: ZMODEM receive, one file or a batch, from any sender that
// speaks the 1988 description: hex, 16-bit and 32-bit headers, CRC-16 and
// CRC-32 subpackets, crash recovery by ZRPOS, ZSKIP for a file the user
// has, and recovery at the last good offset after damage or a time-out.
// The sender's names are reduced to plain names in the download folder
// (received_names.h); what was received stays on the disk however the
// transfer ends, so that a later resume can continue it.
#include <cstring>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "overlay/entries.h"
#include "overlay/transfer/builtin_transfers.h"
#include "overlay/transfer/progress_window.h"
#include "overlay/transfer/received_names.h"
#include "overlay/transfer/transfer_file.h"
#include "overlay/transfer/transfer_line.h"
#include "overlay/transfer/transfer_report.h"
#include "overlay/transfer/zmodem_frames.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos_files.h"
#include "serial/driver.h"

namespace {

using namespace zmodem;

// A sender that has said nothing useful for this long is asked again; this
// many times in a row and the transfer ends. Progress starts the count anew.
constexpr std::uint32_t kWaitMs = 10'000;
constexpr int kMaxErrors = 10;
// The sender's "OO" after the last ZFIN.
constexpr std::uint32_t kOverAndOutMs = 1'000;
constexpr std::uint8_t kNothing = 0xFF;

enum class Phase : std::uint8_t { waitFile, waitData, done };

struct ZmodemReceive {
  Reader reader;
  Phase phase = Phase::waitFile;
  char option = builtinProtocol::kReceiveNew;
  std::string folder;
  std::string userName;  // the user's own name for the first file
  std::uint8_t attn[kAttnMax] = {};
  std::size_t attnLength = 0;
  Header lastReply;              // said again when the sender seems to have missed it
  Header subpacketHeader;        // the ZSINIT, ZFILE or ZCOMMAND whose subpacket comes next
  std::uint8_t expecting = kNothing;  // the header whose subpacket comes next
  bool dataAccepted = false;     // the ZDATA frame under way begins where this file stands
  bool resyncing = false;        // a ZRPOS is out and its ZDATA not yet here
  ReceivedFile file;
  bool fileOpen = false;
  std::string fileShown;         // the name as saved, for the window and the notices
  std::uint64_t offset = 0;
  std::uint64_t fileStart = 0;
  std::uint64_t announced = 0;
  bool sizeKnown = false;
  int errors = 0;
  std::uint64_t deadline = 0;
  int filesReceived = 0;
  std::uint64_t bytesReceived = 0;
  TransferOutcome outcome;
};

ZmodemReceive rz;

void reply(const Header& h, bool remember = true) {
  std::uint8_t bytes[kHeaderRoom];
  sendToLine(bytes, encodeHexHeader(bytes, h));
  if (remember) rz.lastReply = h;
}

// Full duplex, overlapped disk writes, CRC-32; a buffer size of 0: the
// sender may stream without waiting for acknowledgements.
void sendZrinit() { reply(headerWithFlags(ZRINIT, CANFDX | CANOVIO | CANFC32)); }

void sendAttn() {
  for (std::size_t i = 0; i < rz.attnLength; ++i) {
    if (rz.attn[i] == kAttnBreak) sendBreak();
    else if (rz.attn[i] == kAttnPause) platform::delayMs(1000);
    else sendToLine(rz.attn[i]);
  }
}

// Asks the sender to go on from here: at a file's start, and after damage,
// a time-out or a frame that began elsewhere, with Attn first then, which
// stops a sender that streams (at a file's start it waits, and Attn could
// interrupt something else).
void askFromHere(bool attention = true) {
  if (attention) sendAttn();
  reply(headerAt(ZRPOS, static_cast<std::uint32_t>(rz.offset)));
  rz.dataAccepted = false;
  rz.resyncing = true;
}

void madeProgress() {
  rz.errors = 0;
  rz.deadline = platform::monotonicMs() + kWaitMs;
}

void fail(std::string reason, builtinProtocol::Result result = builtinProtocol::failed) {
  if (rz.outcome.result == builtinProtocol::completed) rz.outcome = {result, std::move(reason)};
  rz.phase = Phase::done;
}

// One more error in a row; false (and the end, for that reason) at the limit.
bool countError(const char* reason = "Too many errors") {
  progressError();
  if (++rz.errors < kMaxErrors) return true;
  sendCancelSequence();
  fail(reason);
  return false;
}

std::string keptText() {
  std::string text = rz.fileShown + ": " + std::to_string(rz.offset) + " bytes kept";
  if (rz.sizeKnown) text += " of " + std::to_string(rz.announced);
  return text;
}

// Whatever ends a file before its end keeps what came.
void closePartial(std::string_view why) {
  if (!rz.fileOpen) return;
  rz.fileOpen = false;
  const bool saved = closeReceived(rz.file);
  rz.bytesReceived += rz.offset - rz.fileStart;
  std::string text = keptText();
  if (!saved) text += " (" + fileErrorText(rz.file.error) + ")";
  transferNotice(text + ", " + std::string(why));
}

void diskFailed() {
  const std::string reason = fileErrorText(rz.file.error);
  reply(headerAt(ZFERR, 0), false);
  sendCancelSequence();
  closePartial(reason);
  fail(reason);
}

void skipFile(const std::string& text) {
  transferNotice(text);
  reply(headerAt(ZSKIP, 0));
}

std::uint64_t parseDecimal(const std::uint8_t* p, std::size_t n, std::size_t* at, bool* any) {
  std::uint64_t value = 0;
  *any = false;
  while (*at < n && p[*at] == ' ') ++*at;
  while (*at < n && p[*at] >= '0' && p[*at] <= '9') {
    const unsigned digit = p[*at] - '0';
    value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
    *any = true;
    ++*at;
  }
  return value;
}

// The ZFILE subpacket: the name, a NUL, then the length in decimal and
// fields this receiver has no use for.
void beginFile(const std::uint8_t* info, std::size_t length) {
  std::size_t nul = 0;
  while (nul < length && info[nul] != 0) ++nul;
  const std::string sent(reinterpret_cast<const char*>(info), nul);
  std::size_t at = nul + 1;
  bool any = false;
  const std::uint64_t size = at < length ? parseDecimal(info, length, &at, &any) : 0;
  rz.sizeKnown = any;
  rz.announced = any ? size : 0;

  std::string name = plainReceivedName(sent);
  const bool reduced = name != sent;
  const bool usersName = rz.filesReceived == 0 && !rz.userName.empty();
  if (usersName) name = rz.userName;
  const std::string shownSent = shownName(sent);
  if (rz.sizeKnown && size > kLargestFile) {
    skipFile(shownSent + ": " + std::to_string(size) + " bytes is more than a file here can hold; skipped");
    return;
  }

  Existing rule = existingRule(rz.option);
  if (rule == Existing::keep && zf0(rz.subpacketHeader) == ZCRESUM) rule = Existing::resume;  // the sender asks to resume
  if (rule == Existing::overwrite && (zf1(rz.subpacketHeader) & ZMMASK) == ZMPROT) rule = Existing::keep;

  OpenFor how = OpenFor::newFile;
  std::string dosName = inFolder(rz.folder, name);
  if (nameTaken(dosName)) {
    if (rule == Existing::resume) {
      std::uint64_t have = 0;
      ReceivedFile probe;
      if (openReceived(probe, dosName, OpenFor::resume, &have) == 0) {
        closeReceived(probe);
        if (rz.sizeKnown && have == size) {
          skipFile(name + " is here already, complete; skipped");
          return;
        }
        if (!rz.sizeKnown || have < size) how = OpenFor::resume;
        else rule = Existing::keep;  // longer than the sender's: another file of that name
      } else {
        rule = Existing::keep;
      }
    }
    if (rule == Existing::skip) {
      skipFile(name + " is here already; skipped");
      return;
    }
    if (rule == Existing::overwrite) how = OpenFor::overwrite;
    if (rule == Existing::keep) {
      const std::string free = freeNumberedName(rz.folder, name);
      if (free.empty()) {
        skipFile(name + " and all its numbered names are taken; skipped");
        return;
      }
      transferNotice(name + " is here already: saved as " + free);
      name = free;
      dosName = inFolder(rz.folder, name);
    }
  }
  if (!usersName && reduced) transferNotice("Received name \"" + shownSent + "\" saved as " + name);

  std::uint64_t startAt = 0;
  const std::uint16_t error = openReceived(rz.file, dosName, how, &startAt);
  if (error) {
    const std::string reason = fileErrorText(error) + ": " + dosName;
    reply(headerAt(ZFERR, 0), false);
    sendCancelSequence();
    transferNotice(reason);
    fail(reason);
    return;
  }
  if (how == OpenFor::resume) transferNotice(name + ": resumed from " + std::to_string(startAt));
  rz.fileOpen = true;
  rz.fileShown = name;
  rz.offset = rz.fileStart = startAt;
  rz.phase = Phase::waitData;
  progressFile(name, rz.announced, rz.sizeKnown, startAt);
  askFromHere(false);
  madeProgress();
}

void finishFile() {
  rz.fileOpen = false;
  const bool saved = closeReceived(rz.file);
  rz.bytesReceived += rz.offset - rz.fileStart;
  if (!saved) {
    const std::string reason = fileErrorText(rz.file.error);
    reply(headerAt(ZFERR, 0), false);
    sendCancelSequence();
    transferNotice(keptText() + " (" + reason + ")");
    fail(reason);
    return;
  }
  ++rz.filesReceived;
  std::string text = "Received " + rz.fileShown + ", " + std::to_string(rz.offset) + " bytes";
  if (rz.sizeKnown && rz.offset != rz.announced) text += " (the sender had said " + std::to_string(rz.announced) + ")";
  transferNotice(text);
  rz.phase = Phase::waitFile;
  sendZrinit();
  madeProgress();
}

// After ZFIN the sender says "OO" and is done. Bytes after it are the
// host's again and go to the terminal.
void overAndOut() {
  int os = 0;
  while (os < 2) {
    if (os == 0) dropLineEnds();  // the ZFIN's own end
    const int c = readLineByte(kOverAndOutMs);
    if (os == 0 && c >= 0 && ((c & 0x7F) == '\r' || (c & 0x7F) == '\n' || c == XON)) continue;  // it came late
    if (c != 'O') {
      if (c >= 0) --transferLine.at;  // not ours: left for the terminal
      break;
    }
    ++os;
  }
}

void onHeader(const Header& h) {
  rz.expecting = kNothing;
  switch (h.type) {
    case ZRQINIT:
      closePartial("the sender started again");
      rz.phase = Phase::waitFile;
      sendZrinit();
      break;
    case ZSINIT:
    case ZFILE:
    case ZCOMMAND:
      rz.expecting = h.type;
      rz.subpacketHeader = h;
      break;
    case ZDATA:
      if (rz.phase != Phase::waitData) {
        if (countError()) reply(rz.lastReply);  // it missed our ZSKIP or ZRINIT
      } else if (positionOf(h) == rz.offset) {
        rz.expecting = ZDATA;
        rz.dataAccepted = true;
        rz.resyncing = false;
      } else if (!rz.resyncing && countError()) {
        askFromHere();
      }
      // While a ZRPOS is on its way, frames and ZEOFs that left the sender
      // before it came are passed over: asking again for each would start
      // the sender over as often. A ZRPOS that was lost is asked again at
      // the time-out.
      break;
    case ZEOF:
      if (rz.phase != Phase::waitData) {
        reply(rz.lastReply);  // the ZRINIT after that file was lost
      } else if (positionOf(h) == rz.offset) {
        finishFile();
      } else if (!rz.resyncing && positionOf(h) > rz.offset && countError()) {
        askFromHere();
      }
      break;
    case ZFIN:
      closePartial("the sender ended the transfer");
      reply(headerAt(ZFIN, 0));
      overAndOut();
      rz.phase = Phase::done;
      break;
    case ZFREECNT:
      reply(headerAt(ZACK, static_cast<std::uint32_t>(std::max<std::int32_t>(platform::diskFree(), 0))), false);
      break;
    case ZCHALLENGE: reply(headerAt(ZACK, positionOf(h)), false); break;
    case ZNAK: reply(rz.lastReply); break;
    case ZABORT:
    case ZFERR:
    case ZCAN:
      reply(headerAt(ZFIN, 0), false);
      fail("Cancelled by the other side", builtinProtocol::cancelledByPeer);
      break;
    default: break;  // ZACK, ZRINIT and the rest mean nothing to a receiver
  }
}

void onData() {
  const Reader& r = rz.reader;
  const std::uint8_t kind = rz.expecting;
  if (r.frameEnd == ZCRCE || r.frameEnd == ZCRCW) rz.expecting = kNothing;
  switch (kind) {
    case ZDATA:
      if (!rz.dataAccepted) break;
      if (!writeReceived(rz.file, r.data, r.dataLength)) {
        diskFailed();
        return;
      }
      rz.offset += r.dataLength;
      progressAt(rz.offset);
      madeProgress();
      if (r.frameEnd == ZCRCQ || r.frameEnd == ZCRCW) reply(headerAt(ZACK, static_cast<std::uint32_t>(rz.offset)), false);
      break;
    case ZFILE:
      if (rz.phase == Phase::waitData) {
        askFromHere();  // it missed our ZRPOS for this file
      } else {
        beginFile(r.data, r.dataLength);
      }
      break;
    case ZSINIT:
      rz.attnLength = 0;
      while (rz.attnLength < r.dataLength && rz.attnLength < kAttnMax && r.data[rz.attnLength]) {
        rz.attn[rz.attnLength] = r.data[rz.attnLength];
        ++rz.attnLength;
      }
      // What this receiver sends are hex headers, printable but for CR LF
      // and XON: there is nothing more to escape. What comes is escaped.
      rz.reader.controlsEscaped = zf0(rz.subpacketHeader) & TESCCTL;
      reply(headerAt(ZACK, 1), false);
      break;
    case ZCOMMAND:
      // A host never makes this machine run a command.
      transferNotice("The sender asked to run a command; refused");
      reply(headerAt(ZCOMPL, 1), false);
      break;
    default: break;
  }
}

void onBadData() {
  const std::uint8_t kind = rz.expecting;
  rz.expecting = kNothing;
  if (kind == ZFILE || kind == ZSINIT || kind == ZCOMMAND) {
    if (countError()) reply(headerAt(ZNAK, 0), false);
  } else if (kind == ZDATA && rz.dataAccepted) {
    if (countError()) askFromHere();
  }
  rz.dataAccepted = false;
}

void onBadHeader() {
  if (rz.resyncing) return;  // the sender's data, hunted through until the ZDATA asked for
  if (!countError()) return;
  if (rz.phase == Phase::waitData) askFromHere();
  else reply(rz.lastReply);
}

void onStop(LineStop why) {
  switch (why) {
    case LineStop::timedOut:
      if (!countError("No answer from the other side")) return;
      rz.deadline = platform::monotonicMs() + kWaitMs;
      if (rz.phase == Phase::waitData) askFromHere();
      else reply(rz.lastReply);
      break;
    case LineStop::userCancelled:
      sendCancelSequence();
      fail(lineStopText(why), builtinProtocol::cancelledByUser);
      break;
    default: fail(lineStopText(why)); break;
  }
}

// The next thing the sender said, or none with the reason the wait ended.
Event nextEvent(LineStop* why) {
  for (;;) {
    if (transferMustStop()) {
      *why = transferLine.stop;
      return Event::none;
    }
    if (heldBytes() == 0) {
      const std::uint64_t now = platform::monotonicMs();
      const LineStop stop = now >= rz.deadline ? LineStop::timedOut : awaitInput(static_cast<std::uint32_t>(rz.deadline - now));
      if (stop != LineStop::none) {
        *why = stop;
        return Event::none;
      }
    }
    std::size_t used = 0;
    const Event e = feedReader(rz.reader, heldData(), heldBytes(), &used);
    takeBytes(used);
    if (e != Event::none) return e;
  }
}

void receiveFiles() {
  resetReader(rz.reader);
  sendZrinit();
  madeProgress();
  while (rz.phase != Phase::done) {
    LineStop why = LineStop::none;
    switch (nextEvent(&why)) {
      case Event::none: onStop(why); break;
      case Event::header: onHeader(rz.reader.header); break;
      case Event::data: onData(); break;
      case Event::badData: onBadData(); break;
      case Event::badHeader: onBadHeader(); break;
      case Event::cancelled: fail("Cancelled by the other side", builtinProtocol::cancelledByPeer); break;
    }
  }
}

}  // namespace

std::int16_t entryZmodemReceive(OverlayArgs& args) {
  if (!beginBuiltinTransfer()) return builtinProtocol::failed;
  rz.phase = Phase::waitFile;
  rz.option = static_cast<char>(args.value);
  rz.attnLength = 0;
  rz.expecting = kNothing;
  rz.dataAccepted = rz.resyncing = rz.fileOpen = false;
  rz.errors = rz.filesReceived = 0;
  rz.bytesReceived = 0;
  rz.outcome = {};
  rz.userName.clear();
  rz.lastReply = headerWithFlags(ZRINIT, 0);
  rz.reader.controlsEscaped = false;
  const ReceivePlace place = receivePlace(args.text.view());
  rz.folder = place.folder;
  rz.userName = place.name;

  openProgressWindow("ZMODEM receive");
  receiveFiles();
  closePartial(rz.outcome.reason.empty() ? "stopped" : rz.outcome.reason);
  return endBuiltinTransfer("ZMODEM receive", rz.outcome, rz.filesReceived, rz.bytesReceived);
}
