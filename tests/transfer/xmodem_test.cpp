// XMODEM against scripted peers on the virtual clock: CRC-16 asked for
// with "C" and the checksum after it, 128- and 1024-byte blocks, a damaged
// block, a block sent twice, a block out of step, a sender or a receiver
// that never begins, a receiver that cancels.
#include <filesystem>

#include "ground/overlay_entries.h"
#include "overlay/entries.h"
#include "overlay/transfer/crc.h"
#include "overlay/transfer/progress_window.h"
#include "platform/dos/clock.h"
#include "tests/transfer/transfer_test_support.h"
#include "xfer/builtin_protocols.h"

namespace {

using builtinProtocol::Result;
constexpr char SOH = 1, STX = 2, EOT = 4, ACK = 6, NAK = 0x15, CAN = 0x18;

// Builds one block as it stands on the line: start byte, number, the number's complement (block 3
// gives 03 FC), the payload filled up with SUB, and the check. XSender sends the result, and
// XReceiver builds the same block again to judge what it received.
std::string block(std::uint8_t number, std::string_view data, std::size_t size, bool crc) {
  std::string payload(data.substr(0, size));
  payload.resize(size, '\x1A');
  std::string b;
  b.push_back(size == 1024 ? STX : SOH);
  b.push_back(static_cast<char>(number));
  b.push_back(static_cast<char>(0xFF - number));
  b += payload;
  const auto* p = reinterpret_cast<const std::uint8_t*>(payload.data());
  if (crc) {
    const std::uint16_t c = crc16Update(0, p, size);
    // The CRC goes out high byte first, the checksum below as one byte that wraps at 256.
    b.push_back(static_cast<char>(c >> 8));
    b.push_back(static_cast<char>(c));
  } else {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum = static_cast<std::uint8_t>(sum + p[i]);
    b.push_back(static_cast<char>(sum));
  }
  return b;
}

// Rounds up to whole blocks: 5000 bytes in blocks of 128 become 40 blocks, 5120 bytes. A length
// that is already a multiple stays as it is.
std::string padded(const std::string& bytes, std::size_t to) {
  std::string p = bytes;
  p.resize((bytes.size() + to - 1) / to * to, '\x1A');
  return p;
}

// A sender that begins at the receiver's "C" (if it knows CRC-16) or NAK.
struct XSender {
  std::string data;
  bool knowsCrc = true;
  bool oneK = false;
  // These are compared with number, which starts at 1 and does not wrap; only the byte put on the
  // line wraps after 255.
  int damageBlock = 0, repeatBlock = 0, outOfStepBlock = 0;  // block numbers, 0 for none
  bool started = false, crc = false, eotSent = false;
  std::size_t position = 0;
  int number = 1;
  // Large blocks need CRC and at least 1024 bytes left. With 5000 bytes that makes four of 1024,
  // then 904 bytes in eight of 128. The answer depends on position, so it must be asked for before
  // position moves.
  std::size_t size() const { return oneK && crc && data.size() - position >= 1024 ? 1024 : 128; }
  void sendCurrent(ScriptedPeer& peer, bool damage) {
    // The last block may carry padding, so position can pass the end of the data instead of
    // meeting it. Empty data goes straight to EOT.
    if (position >= data.size()) {
      peer.say(std::string(1, EOT));
      eotSent = true;
      return;
    }
    // The complement is made from the changed number too, so the block is well formed and only its
    // place in the sequence is wrong.
    std::string b = block(static_cast<std::uint8_t>(number == outOfStepBlock ? number + 1 : number),
                          std::string_view(data).substr(position), size(), crc);
    // Index 10 lies in the payload, behind the three header bytes, so only the check fails.
    if (damage) b[10] = static_cast<char>(b[10] ^ 0x01);
    peer.say(b);
  }
  void hear(ScriptedPeer& peer, std::string_view bytes) {
    for (const char c : bytes) {
      if (!started) {
        // The first request that the sender understands settles the check for the whole transfer.
        // A "C" it does not know is passed over, and it goes on waiting for NAK.
        if ((c == 'C' && knowsCrc) || c == NAK) {
          started = true;
          crc = c == 'C';
          sendCurrent(peer, number == damageBlock);
        }
        continue;
      }
      if (c == ACK) {
        if (eotSent) return;
        if (number == repeatBlock) {
          // Cleared before sending, so the next ACK moves on. Position and number stay, which
          // makes this a true duplicate.
          repeatBlock = 0;  // its ACK "was lost": the same block again
          sendCurrent(peer, false);
          continue;
        }
        position += size();
        ++number;
        sendCurrent(peer, number == damageBlock);
      } else if (c == NAK) {
        // The damage happens once: the block asked for again goes out whole. A NAK after EOT
        // brings another EOT, since position is still past the end.
        if (number == damageBlock) damageBlock = 0;
        sendCurrent(peer, false);
      }
    }
  }
};

// A receiver that asks with "C" or NAK and takes blocks of either size.
struct XReceiver {
  bool asksCrc = true;
  int nakOnce = 0;
  bool cancelAtOnce = false;
  std::string got, buffer;
  std::vector<std::size_t> sizes;
  bool silent = false;
  void hear(ScriptedPeer& peer, std::string_view bytes) {
    if (silent) return;
    // A block may arrive in pieces, so bytes collect here until one is whole, and the loop then
    // takes as many as are ready.
    buffer.append(bytes);
    while (!buffer.empty()) {
      if (buffer[0] == EOT) {
        buffer.erase(0, 1);
        peer.say(std::string(1, ACK));
        continue;
      }
      if (buffer[0] != SOH && buffer[0] != STX) {
        buffer.erase(0, 1);
        continue;
      }
      if (cancelAtOnce) {
        peer.say(std::string(2, CAN));
        silent = true;
        return;
      }
      const std::size_t size = buffer[0] == STX ? 1024 : 128;
      // With CRC a small block is 133 bytes and a large one 1029; with the checksum each is one
      // byte shorter.
      const std::size_t whole = 3 + size + (asksCrc ? 2 : 1);
      if (buffer.size() < whole) return;
      const int number = static_cast<std::uint8_t>(buffer[1]);
      const std::string data = buffer.substr(3, size);
      // Rebuilding the block from its own number and data tests the complement and the check in
      // one comparison.
      const bool good = buffer.substr(0, whole) == block(static_cast<std::uint8_t>(number), data, size, asksCrc);
      buffer.erase(0, whole);
      if (!good || number == nakOnce) {
        // Cleared so that the block is taken when it comes again.
        nakOnce = 0;
        peer.say(std::string(1, NAK));
        continue;
      }
      // The order of numbers is not checked, so a block sent again after its ACK would stand twice
      // in got and fail the test's comparison.
      got += data;
      sizes.push_back(size);
      peer.say(std::string(1, ACK));
    }
  }
};

class XmodemTest : public TransferTest {
 protected:
  std::int16_t receive(XSender& s, const std::string& name = "DOWNLOAD\\GOT.BIN", std::int16_t oneK = 0) {
    // The handler holds a reference to s, which must live until the run is over. The next call
    // puts its own handler in place.
    peer.onHeard = [&](std::string_view bytes) { s.hear(peer, bytes); };
    return run(ovl::xmodemReceive, name, oneK);
  }
  std::int16_t send(XReceiver& r, const std::string& name, std::int16_t oneK) {
    peer.onHeard = [&](std::string_view bytes) { r.hear(peer, bytes); };
    // XReceiver speaks only in answer to bytes, so its opening request has to be waiting before
    // the send starts.
    peer.say(r.asksCrc ? "C" : std::string(1, NAK));
    return run(ovl::xmodemSend, name, oneK);
  }
};

TEST_F(XmodemTest, ReceivesWithCrcInBlocksOfEitherSize) {
  for (const bool oneK : {false, true}) {
    SCOPED_TRACE(oneK ? "1K" : "128");
    // Without an empty folder the second round would find GOT.BIN there and write to another name.
    std::filesystem::remove_all(home + "/DOWNLOAD");
    std::filesystem::create_directories(home + "/DOWNLOAD");
    peer.heard.clear();
    XSender s{everyByte(5000, 7)};
    s.oneK = oneK;
    EXPECT_EQ(receive(s, "DOWNLOAD\\GOT.BIN", oneK), Result::completed);
    EXPECT_EQ(peer.heard.substr(0, 1), "C");
    EXPECT_TRUE(readFile("DOWNLOAD/GOT.BIN") == padded(everyByte(5000, 7), 128)) << "the padding stays: it may be data";
  }
}

TEST_F(XmodemTest, ASenderThatKnowsOnlyTheChecksumIsAskedWithNak) {
  XSender s{everyByte(1000)};
  s.knowsCrc = false;
  EXPECT_EQ(receive(s), Result::completed);
  // Four requests for CRC go unanswered before the receiver falls back to NAK, here 15h.
  EXPECT_EQ(peer.heard.substr(0, 5), "CCCC\x15");
  EXPECT_TRUE(readFile("DOWNLOAD/GOT.BIN") == padded(everyByte(1000), 128));
}

TEST_F(XmodemTest, ADamagedBlockIsAskedForAgainAndARepeatedOneIsTakenOnce) {
  XSender s{everyByte(2000)};
  s.damageBlock = 3;
  s.repeatBlock = 5;
  EXPECT_EQ(receive(s), Result::completed);
  EXPECT_TRUE(readFile("DOWNLOAD/GOT.BIN") == padded(everyByte(2000), 128));
  // The damaged block counts as an error, the repeated one does not.
  EXPECT_EQ(transferProgress.errors, 1u);
}

TEST_F(XmodemTest, ABlockOutOfStepCancelsAndKeepsWhatCameBefore) {
  XSender s{everyByte(2000)};
  s.outOfStepBlock = 4;
  EXPECT_EQ(receive(s), Result::failed);
  EXPECT_NE(peer.heard.find(std::string(10, CAN)), std::string::npos);
  // Block 4 goes out numbered 5, so blocks 1 to 3 remain, 384 bytes.
  EXPECT_EQ(readFile("DOWNLOAD/GOT.BIN"), everyByte(2000).substr(0, 3 * 128));
  EXPECT_TRUE(noticed("Out of step"));
}

TEST_F(XmodemTest, ASenderThatNeverBeginsEndsTheReceiveInBoundedTime) {
  XSender s{"x"};
  s.knowsCrc = false;
  peer.onHeard = [](std::string_view) {};
  const std::uint64_t start = platform::monotonicMs();
  EXPECT_EQ(run(ovl::xmodemReceive, "DOWNLOAD\\GOT.BIN", 0), Result::failed);
  EXPECT_LE(platform::monotonicMs() - start, 31'000u);
  EXPECT_TRUE(noticed("The sender does not begin"));
}

TEST_F(XmodemTest, AnExistingFileIsKeptAndAMissingNameIsMadeUp) {
  writeFile("DOWNLOAD/GOT.BIN", "old");
  // Exactly one block long, so there is no padding in the comparison.
  XSender s{everyByte(128)};
  EXPECT_EQ(receive(s), Result::completed);
  EXPECT_EQ(readFile("DOWNLOAD/GOT.BIN"), "old");
  EXPECT_EQ(readFile("DOWNLOAD/GOT.BIN.1"), everyByte(128));

  XSender t{everyByte(128, 1)};
  EXPECT_EQ(receive(t, ""), Result::completed);
  EXPECT_EQ(readFile("DOWNLOAD/RECEIVED.DAT"), everyByte(128, 1));
}

struct SendCase {
  bool asksCrc;
  std::int16_t oneK;
  std::vector<std::size_t> sizes;
};

// 2200 bytes are two blocks of 1024 and 152 bytes over, which take two of 128; in small blocks
// alone they are 18. Both ways come to 2304 bytes, so one padded text serves all the cases.
TEST_F(XmodemTest, SendsTheBlocksTheReceiverCanTake) {
  writeFile("UP.BIN", everyByte(2200));
  const SendCase cases[] = {
      {true, 1, {1024, 1024, 128, 128}},  // the tail in small blocks: less padding
      {true, 0, std::vector<std::size_t>(18, 128)},
      {false, 1, std::vector<std::size_t>(18, 128)},  // 1K blocks need CRC-16
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(std::string(c.asksCrc ? "CRC" : "checksum") + (c.oneK ? " 1K" : " 128"));
    XReceiver r;
    r.asksCrc = c.asksCrc;
    EXPECT_EQ(send(r, "UP.BIN", c.oneK), Result::completed);
    EXPECT_TRUE(r.got == padded(everyByte(2200), 128));
    EXPECT_EQ(r.sizes, c.sizes);
  }
}

TEST_F(XmodemTest, ANakedBlockIsSentAgain) {
  writeFile("UP.BIN", everyByte(1000));
  XReceiver r;
  // The second block arrives intact and is refused all the same, which the sender must count as
  // one error.
  r.nakOnce = 2;
  EXPECT_EQ(send(r, "UP.BIN", 0), Result::completed);
  EXPECT_TRUE(r.got == padded(everyByte(1000), 128));
  EXPECT_EQ(transferProgress.errors, 1u);
}

TEST_F(XmodemTest, TheReceiversCancelEndsTheSend) {
  writeFile("UP.BIN", everyByte(1000));
  XReceiver r;
  r.cancelAtOnce = true;
  EXPECT_EQ(send(r, "UP.BIN", 0), Result::cancelledByPeer);
}

TEST_F(XmodemTest, AReceiverThatNeverBeginsEndsTheSendInBoundedTime) {
  writeFile("UP.BIN", "x");
  const std::uint64_t start = platform::monotonicMs();
  // No handler is set and nothing is queued, so the sender waits for a request that does not come.
  EXPECT_EQ(run(ovl::xmodemSend, "UP.BIN", 0), Result::failed);
  EXPECT_LE(platform::monotonicMs() - start, 61'000u);
  EXPECT_TRUE(noticed("The receiver does not begin"));
}

}  // namespace
