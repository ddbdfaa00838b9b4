#pragma once
// A far end written for the tests, on COM1 in place of a line, on the
// virtual clock: it hears every byte a transfer sends and answers through
// the test's own sender or receiver, which can lie, damage, stall and
// cancel as a hostile or broken peer would.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "overlay/transfer/zmodem_frames.h"
#include "tests/core/support/spine_fixture.h"

struct ScriptedPeer {
  std::string heard;    // every byte the transfer sent
  std::string pending;  // what the peer says next, delivered as the line has room
  std::function<void(std::string_view fresh)> onHeard;
  std::string fresh;    // heard and not yet handed to onHeard
  std::uint64_t hangUpAtMs = UINT64_MAX;  // the carrier drops then (monotonic ms)
  void say(std::string_view bytes) { pending.append(bytes); }
};
// COM1 connected to the peer with a carrier, opened at 38400 8N1.
void attachScriptedPeer(ScriptedPeer& peer);
void setScriptedCarrier(bool on);

// Frames as a sender or receiver puts them on the line.
std::string hexHeader(std::uint8_t type, std::uint32_t position);
std::string binaryHeader(const zmodem::Header& h, bool crc32 = true, bool escapeControls = false);
std::string subpacket(std::string_view data, std::uint8_t end, bool crc32 = true, bool escapeControls = false);
// ZRQINIT (or any type) with flags.
zmodem::Header flagsHeader(std::uint8_t type, std::uint8_t zf0, std::uint8_t zf1 = 0);
// The headers in a stream of bytes, in order.
std::vector<zmodem::Header> headersIn(std::string_view bytes);

// A ZMODEM sender good enough to drive the receiver: ZFILE on ZRINIT, the
// data from wherever ZRPOS says, ZEOF, the next file, ZFIN, "OO".
struct TestSender {
  struct File {
    File(std::string n, std::string b, std::string i = {}, std::uint8_t f0 = zmodem::ZCBIN)
        : name(std::move(n)), bytes(std::move(b)), info(std::move(i)), zf0(f0) {}
    std::string name;
    std::string bytes;
    std::string info;  // after the name's NUL; the length when empty
    std::uint8_t zf0 = zmodem::ZCBIN, zf1 = 0;
  };
  std::vector<File> files;
  bool crc32 = true;
  bool escapeControls = false;  // every control character escaped, as after ZSINIT's TESCCTL
  std::string noise;            // raw bytes put into the middle of every data subpacket
  std::string before;      // bytes before the first header (a screen, garbage)
  std::string after;       // bytes after "OO" (the host's prompt)
  int damageSubpacket = -1;            // the data subpacket (counted from 0) damaged, once
  std::uint64_t fallSilentAfter = UINT64_MAX;  // data bytes after which nothing more comes
  bool cancelInData = false;           // five CANs instead of the data after fallSilentAfter
  // What it heard, and how often it sent ZDATA from where.
  std::vector<zmodem::Header> headers;
  std::vector<std::uint32_t> dataFrom;

  void start(ScriptedPeer& peer);
  void hear(ScriptedPeer& peer, std::string_view bytes);

 private:
  zmodem::Reader reader_;
  std::size_t next_ = 0;
  bool inFile_ = false;
  int subpackets_ = 0;
  bool silent_ = false;
  void sendFile(ScriptedPeer& peer);
  void sendData(ScriptedPeer& peer, std::uint32_t from);
};

// A ZMODEM receiver good enough to take what the sender sends: ZRINIT with
// the flags and buffer size set, ZRPOS where it is told, ZACK for ZCRCW.
struct TestReceiver {
  std::uint8_t flags = zmodem::CANFDX | zmodem::CANOVIO | zmodem::CANFC32;
  std::uint16_t bufferSize = 0;
  std::map<std::string, std::uint32_t> startAt;  // ZRPOS for these names
  std::set<std::string> skip;                    // ZSKIP for these
  bool silent = false;                           // answers nothing at all
  std::uint32_t silentAfter = 0;                 // answers nothing once this much of a file came
  std::map<std::string, std::string> got;        // the files as received
  std::vector<zmodem::Header> headers;
  std::uint64_t mostUnacknowledged = 0;          // data bytes between two ZACKs, at most
  std::uint32_t crcAsked = 0;                    // when set, ZCRC is asked for after ZFILE
  std::uint32_t crcAnswer = 0;
  // Once this much of a file has come, asks again from rewindTo, as after
  // damage, and passes over what comes until that ZDATA.
  std::uint32_t rewindAfter = 0, rewindTo = 0;
  std::vector<std::uint32_t> dataFrom;           // the positions of the ZDATA headers

  void hear(ScriptedPeer& peer, std::string_view bytes);

 private:
  zmodem::Reader reader_;
  std::string file_;
  std::uint32_t position_ = 0;
  std::uint64_t sinceAck_ = 0;
  bool accepting_ = false;
  bool crcPending_ = false;
  bool rewound_ = false;
};
