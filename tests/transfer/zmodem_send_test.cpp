// The ZMODEM sender against a scripted receiver on the virtual clock: the
// batch of a mask, CRC-32 or CRC-16 as the receiver can, its buffer size
// honoured, every control character escaped when it asks, resumes, skips,
// ZCRC, a receiver that asks again from an earlier place, and one that
// never answers.
#include <algorithm>
#include <filesystem>

#include "ground/overlay_entries.h"
#include "overlay/entries.h"
#include "overlay/transfer/crc.h"
#include "overlay/transfer/progress_window.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "tests/transfer/transfer_test_support.h"
#include "xfer/builtin_protocols.h"

namespace {

using namespace zmodem;
using builtinProtocol::Result;

class ZmodemSendTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    peer.onHeard = [this](std::string_view bytes) { receiver.hear(peer, bytes); };
    std::filesystem::create_directories(home + "/UP");
    // Two sizes and two patterns, so a file saved under the other's name or cut short does not
    // compare equal.
    a = everyByte(3000, 1);
    b = everyByte(20'000, 2);
    writeFile("UP/A.BIN", a);
    writeFile("UP/B.BIN", b);
    writeFile("UP/NOTE.TXT", "not in the mask");
  }
  std::int16_t send(const std::string& name) { return run(ovl::zmodemSend, name); }
  TestReceiver receiver;
  std::string a, b;
};

TEST_F(ZmodemSendTest, AMaskSendsItsFilesAsOneBatchWithTheReceiversCrc) {
  for (const bool crc32 : {true, false}) {
    SCOPED_TRACE(crc32 ? "CRC-32" : "CRC-16");
    peer.heard.clear();
    receiver = TestReceiver{};
    // Without CANFC32 in its flags the receiver cannot check CRC-32, and the sender has to fall
    // back to CRC-16.
    if (!crc32) receiver.flags = CANFDX | CANOVIO;
    EXPECT_EQ(send("UP\\*.BIN"), Result::completed);
    // Checked before the lookups below, since operator[] would add a missing name to the map.
    EXPECT_EQ(receiver.got.size(), 2u);
    EXPECT_TRUE(receiver.got["A.BIN"] == a);
    EXPECT_TRUE(receiver.got["B.BIN"] == b);
    // ZDLE and 'C' begin a binary header with CRC-32, ZDLE and 'A' one with CRC-16. Hex headers
    // have a 'B' there and match neither.
    EXPECT_NE(peer.heard.find(crc32 ? "*\x18" "C" : "*\x18" "A"), std::string::npos);
    EXPECT_EQ(peer.heard.find(crc32 ? "*\x18" "A" : "*\x18" "C"), std::string::npos) << "one CRC for the whole batch";
    EXPECT_EQ(peer.heard.substr(0, 3), "rz\r") << "which starts a receiver at a host's command line";
    EXPECT_EQ(receiver.headers.back().type, ZFIN);
  }
  EXPECT_TRUE(noticed("Sent B.BIN, 20000 bytes"));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(row), std::string(80, ' ')) << "nothing of the last ZFIN on the screen";
}

TEST_F(ZmodemSendTest, NoMoreThanTheReceiversBufferGoesOutBeforeItAcknowledges) {
  for (const std::uint16_t buffer : {4096, 512}) {
    SCOPED_TRACE(buffer);
    receiver = TestReceiver{};
    receiver.bufferSize = buffer;
    EXPECT_EQ(send("UP\\B.BIN"), Result::completed);
    EXPECT_TRUE(receiver.got["B.BIN"] == b);
    EXPECT_LE(receiver.mostUnacknowledged, buffer);
    // The lower bound shows that the buffer is really used. A sender that waited after each small
    // piece would pass the upper bound but stay below half, 2048 or 256 bytes.
    EXPECT_GT(receiver.mostUnacknowledged, buffer / 2u);
  }
}

// The stream between the first binary header and ZFIN: the raw control
// characters in it.
int rawControls(const std::string& heard) {
  // Runs from the first CRC-32 binary header to the last hex ZFIN. The receiver therefore has to
  // offer CANFC32: with no such header, from is npos and the count stays 0.
  const std::size_t from = heard.find("*\x18" "C"), to = heard.rfind("**\x18" "B08");
  int n = 0;
  for (std::size_t i = from; i < to; ++i) {
    const auto c = static_cast<unsigned char>(heard[i]);
    // Bits 5 and 6 are both clear in 00h to 1Fh and 80h to 9Fh: 8Dh counts, 41h does not. ZDLE is
    // left out because it introduces the escapes themselves.
    if ((c & 0x60) == 0 && c != ZDLE) ++n;
  }
  return n;
}

TEST_F(ZmodemSendTest, EveryControlCharacterIsEscapedWhenTheReceiverAsks) {
  receiver.flags = CANFDX | CANOVIO | CANFC32 | ESCCTL;
  EXPECT_EQ(send("UP\\A.BIN"), Result::completed);
  EXPECT_TRUE(receiver.got["A.BIN"] == a);
  EXPECT_EQ(rawControls(peer.heard), 0);

  // rawControls starts at the first header it finds, which would still be the one of the run
  // before.
  peer.heard.clear();
  receiver = TestReceiver{};
  EXPECT_EQ(send("UP\\A.BIN"), Result::completed);
  EXPECT_GT(rawControls(peer.heard), 0) << "without ESCCTL most go as they are";
}

TEST_F(ZmodemSendTest, TheFileGoesOnWhereTheReceiversZrposSays) {
  receiver.startAt["B.BIN"] = 5000;
  EXPECT_EQ(send("UP\\B.BIN"), Result::completed);
  // The script keeps only what came over the line, the 15,000 bytes from 5000 on.
  EXPECT_TRUE(receiver.got["B.BIN"] == b.substr(5000));
  EXPECT_EQ(receiver.dataFrom.front(), 5000u);
  EXPECT_TRUE(noticed("B.BIN: the receiver resumes from 5000"));
}

TEST_F(ZmodemSendTest, AReceiverThatAsksAgainFromAnEarlierPlaceGetsItFromThere) {
  receiver.rewindAfter = 9000;
  receiver.rewindTo = 4096;
  EXPECT_EQ(send("UP\\B.BIN"), Result::completed);
  EXPECT_TRUE(receiver.got["B.BIN"] == b);
  // Two starts and no more: the sender goes back to 4096 once and then runs through to the end.
  EXPECT_EQ(receiver.dataFrom, (std::vector<std::uint32_t>{0, 4096}));
  EXPECT_EQ(transferProgress.errors, 1u);
}

TEST_F(ZmodemSendTest, ASkippedFileIsPassedOverAndTheBatchGoesOn) {
  receiver.skip = {"A.BIN"};
  EXPECT_EQ(send("UP\\*.BIN"), Result::completed);
  EXPECT_EQ(receiver.got.count("A.BIN"), 0u);
  EXPECT_TRUE(receiver.got["B.BIN"] == b);
  EXPECT_TRUE(noticed("A.BIN: the receiver skipped it"));
}

TEST_F(ZmodemSendTest, ZcrcIsAnsweredWithTheCrcOfTheFilesStart) {
  receiver.crcAsked = 1000;
  EXPECT_EQ(send("UP\\B.BIN"), Result::completed);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(b.data());
  // crc32Update returns the running value; CRC-32 is finished by inverting it. Only the first 1000
  // of the 20,000 bytes count, as asked.
  EXPECT_EQ(receiver.crcAnswer, ~crc32Update(kCrc32Start, bytes, 1000));
  EXPECT_TRUE(receiver.got["B.BIN"] == b);
}

TEST_F(ZmodemSendTest, AReceiverThatNeverAnswersEndsItInBoundedTime) {
  receiver.silent = true;
  const std::uint64_t start = platform::monotonicMs();
  EXPECT_EQ(send("UP\\A.BIN"), Result::failed);
  EXPECT_LE(platform::monotonicMs() - start, 10 * 10'000u + 5'000u);
  const auto heard = headersIn(peer.heard);
  // One ZRQINIT for each ten-second wait, and ten of them before the sender gives up.
  EXPECT_EQ(std::count_if(heard.begin(), heard.end(), [](const Header& h) { return h.type == ZRQINIT; }), 10);
  EXPECT_TRUE(noticed("No answer from the other side"));
}

TEST_F(ZmodemSendTest, EscCancelsBothSides) {
  receiver.bufferSize = 4096;
  // With a buffer of 4096 bytes and no acknowledgement past 2048, the sender has to stop and wait
  // long before its 20,000 bytes are out. Esc comes during that wait, before a time-out.
  receiver.silentAfter = 2048;  // it stops acknowledging
  platform::keyboardPushAt(platform::monotonicMs() + 2'500, platform::biosKey(1, 27));
  EXPECT_EQ(send("UP\\B.BIN"), Result::cancelledByUser);
  EXPECT_NE(peer.heard.find(std::string(10, '\x18') + std::string(10, '\x08')), std::string::npos) << "the receiver is told";
  EXPECT_TRUE(noticed("Cancelled (Esc)"));
}

TEST_F(ZmodemSendTest, AFileThatIsNotThereIsSaidAndNothingIsSent) {
  EXPECT_EQ(send("UP\\MISSING.BIN"), Result::failed);
  EXPECT_EQ(send("UP\\*.ZIP"), Result::failed);
  // Lets anything still on its way reach the peer, so an empty peer.heard means that nothing was
  // sent.
  for (int i = 0; i < 20; ++i) platform::pumpEvents();
  EXPECT_EQ(peer.heard, "");
}

}  // namespace
