// ZMODEM against lrzsz: our receive from sz and our send to rz, over a
// loopback tcp: line, a telnet: line to telnetd and a device: line on a
// socat pty pair; a batch of 0, 1 and 1 MiB files each way, byte for byte;
// a call dropped in the middle and resumed; damage on the line recovered.
#include <gtest/gtest.h>

#include <filesystem>

#include "ground/overlay_entries.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "overlay/transfer/progress_window.h"
#include "tests/support/needed_tools.h"
#include "tests/transfer/peer_fixture.h"
#include "xfer/builtin_protocols.h"

namespace {

using builtinProtocol::Result;

// Holds the contents of the batch beside the files made from them, so that a test can compare what
// arrived with what was written.
class ZmodemPeerTest : public PeerTest {
 protected:
  void SetUp() override {
    PeerTest::SetUp();
    if (HasFatalFailure()) return;
  }
  // The three files of every batch, written under PEER.
  void makeBatch() {
    // The sizes cover a file with no data at all, one shorter than any block, and one long enough
    // to keep the stream running.
    small0 = makeFile("PEER/empty.bin", 0);
    small1 = makeFile("PEER/one.bin", 1);
    big = makeFile("PEER/big.bin", 1 << 20);
  }
  std::string small0, small1, big;
};

TEST_F(ZmodemPeerTest, ReceivesABatchFromSzOverTcp) {
  TELVOR_NEED_PROGRAMS("sz");
  makeBatch();
  ASSERT_TRUE(startOnTcp({"sz", "-q", "empty.bin", "one.bin", "big.bin"}, home + "/PEER"));
  // No name is passed; the files land in DOWNLOAD under the names sz announces.
  EXPECT_EQ(run(ovl::zmodemReceive, "", 'N'), Result::completed);
  // The far end's own verdict: sz must also have ended without an error, which our result alone
  // does not show.
  EXPECT_EQ(peerStatus(), 0);
  EXPECT_EQ(readFile("DOWNLOAD/empty.bin"), small0);
  EXPECT_EQ(readFile("DOWNLOAD/one.bin"), small1);
  EXPECT_TRUE(readFile("DOWNLOAD/big.bin") == big) << "1 MiB byte for byte";
  EXPECT_EQ(transferProgress.errors, 0u);
}

TEST_F(ZmodemPeerTest, SendsABatchToRzOverTcp) {
  TELVOR_NEED_PROGRAMS("rz");
  std::filesystem::create_directories(home + "/UP");
  const std::string a = makeFile("UP/EMPTY.BIN", 0), b = makeFile("UP/ONE.BIN", 1), c = makeFile("UP/BIG.BIN", 1 << 20);
  // rz turns names wholly in capitals into small letters unless -u is given, and the checks below
  // look for the capitals.
  ASSERT_TRUE(startOnTcp({"rz", "-q", "-u"}, home + "/PEER"));
  EXPECT_EQ(run(ovl::zmodemSend, "UP\\*.BIN"), Result::completed);
  EXPECT_EQ(peerStatus(), 0);
  EXPECT_EQ(readFile("PEER/EMPTY.BIN"), a);
  EXPECT_EQ(readFile("PEER/ONE.BIN"), b);
  EXPECT_TRUE(readFile("PEER/BIG.BIN") == c);
}

}  // namespace

namespace {

using builtinProtocol::Result;

TEST_F(ZmodemPeerTest, ReceivesFromSzOverTelnet) {
  TELVOR_NEED_PROGRAMS("sz", "socat");
  makeBatch();
  // Here the command is one string, not a list of arguments, and the server's log goes with each
  // failure, since the program runs behind it.
  ASSERT_TRUE(startOnTelnet("sz -q empty.bin one.bin big.bin", home + "/PEER")) << peerLog();
  EXPECT_EQ(run(ovl::zmodemReceive, "", 'N'), Result::completed) << peerLog();
  EXPECT_EQ(readFile("DOWNLOAD/empty.bin"), small0);
  EXPECT_EQ(readFile("DOWNLOAD/one.bin"), small1);
  EXPECT_TRUE(readFile("DOWNLOAD/big.bin") == big);
}

TEST_F(ZmodemPeerTest, SendsToRzOverTelnet) {
  TELVOR_NEED_PROGRAMS("rz", "socat");
  makeBatch();
  // rz works in DOWNLOAD because the batch lies in PEER: sent back into the same folder, the files
  // would meet their own sources.
  ASSERT_TRUE(startOnTelnet("rz -q", home + "/DOWNLOAD")) << peerLog();
  EXPECT_EQ(run(ovl::zmodemSend, "PEER\\*.bin"), Result::completed) << peerLog();
  EXPECT_EQ(readFile("DOWNLOAD/empty.bin"), small0);
  EXPECT_EQ(readFile("DOWNLOAD/one.bin"), small1);
  EXPECT_TRUE(readFile("DOWNLOAD/big.bin") == big);
}

TEST_F(ZmodemPeerTest, ReceivesFromSzOnAPty) {
  TELVOR_NEED_PROGRAMS("sz", "socat");
  makeBatch();
  // The same batch as over telnet, with no network protocol between the two ends, so a failure
  // here alone points to the device line.
  ASSERT_TRUE(startOnPty("sz -q empty.bin one.bin big.bin", home + "/PEER")) << peerLog();
  EXPECT_EQ(run(ovl::zmodemReceive, "", 'N'), Result::completed) << peerLog();
  EXPECT_EQ(readFile("DOWNLOAD/empty.bin"), small0);
  EXPECT_EQ(readFile("DOWNLOAD/one.bin"), small1);
  EXPECT_TRUE(readFile("DOWNLOAD/big.bin") == big);
}

TEST_F(ZmodemPeerTest, SendsToRzOnAPty) {
  TELVOR_NEED_PROGRAMS("rz", "socat");
  makeBatch();
  ASSERT_TRUE(startOnPty("rz -q", home + "/DOWNLOAD")) << peerLog();
  // The pattern has small letters to match the batch, so rz needs no -u to keep the names.
  EXPECT_EQ(run(ovl::zmodemSend, "PEER\\*.bin"), Result::completed) << peerLog();
  EXPECT_EQ(readFile("DOWNLOAD/empty.bin"), small0);
  EXPECT_EQ(readFile("DOWNLOAD/one.bin"), small1);
  EXPECT_TRUE(readFile("DOWNLOAD/big.bin") == big);
}

}  // namespace

namespace {

using builtinProtocol::Result;

// A missing file counts as 0 bytes instead of throwing, so the tests' lower limits on what was
// kept report it.
std::uint64_t fileSize(const std::string& path) {
  std::error_code e;
  const auto n = std::filesystem::file_size(path, e);
  return e ? 0 : n;
}

TEST_F(ZmodemPeerTest, AReceiveCutByADroppedCallResumesWhereItStopped) {
  TELVOR_NEED_PROGRAMS("sz");
  big = makeFile("PEER/big.bin", 1 << 20);
  // The relay drops the call after 400,000 bytes towards us. Headers, checks and escapes are among
  // them, so the file can hold no more than that.
  ASSERT_TRUE(startOnTcp({"sz", "-q", "big.bin"}, home + "/PEER", [](Relay& r) { r.cutToLineAfter = 400'000; }));
  EXPECT_EQ(run(ovl::zmodemReceive, "", 'N'), Result::failed);
  // The first sz has to be gone before a second one is started on the same file.
  peer->wait(10'000);
  const std::uint64_t kept = fileSize(home + "/DOWNLOAD/big.bin");
  EXPECT_GT(kept, 100'000u) << "what came before the drop is kept";
  EXPECT_LE(kept, 400'000u);
  EXPECT_TRUE(readFile("DOWNLOAD/big.bin") == big.substr(0, kept));

  ASSERT_TRUE(startOnTcp({"sz", "-q", "big.bin"}, home + "/PEER"));
  // The resume value takes the place of 'N': the receiver then continues the partial file from its
  // length.
  EXPECT_EQ(run(ovl::zmodemReceive, "", builtinProtocol::kReceiveResume), Result::completed);
  EXPECT_EQ(peerStatus(), 0);
  EXPECT_TRUE(readFile("DOWNLOAD/big.bin") == big);
  // Escaping makes random data some 3% longer on the line.
  EXPECT_LT(relay->toLine.load(), ((1u << 20) - kept) * 105 / 100 + 4096) << "only the rest came the second time";
  // A second copy under a numbered name would mean that the partial file had been left aside.
  EXPECT_FALSE(std::filesystem::exists(home + "/DOWNLOAD/big.bin.1"));
}

TEST_F(ZmodemPeerTest, ASendCutByADroppedCallResumesWhereTheReceiverSays) {
  TELVOR_NEED_PROGRAMS("rz");
  big = makeFile("UP/big.bin", 1 << 20);
  ASSERT_TRUE(startOnTcp({"rz", "-q"}, home + "/PEER", [](Relay& r) { r.cutToPeerAfter = 400'000; }));
  EXPECT_EQ(run(ovl::zmodemSend, "UP\\big.bin"), Result::failed);
  // rz may still be writing what it had received, so its file is measured only after the wait.
  peer->wait(10'000);
  const std::uint64_t kept = fileSize(home + "/PEER/big.bin");
  // Stops the test here, because the second half means nothing unless a good part was kept.
  ASSERT_GT(kept, 100'000u) << peerLog();

  // With -r rz asks for the data from the end of the file it already has, and our sender has to
  // start there.
  ASSERT_TRUE(startOnTcp({"rz", "-q", "-r"}, home + "/PEER"));
  EXPECT_EQ(run(ovl::zmodemSend, "UP\\big.bin"), Result::completed);
  EXPECT_EQ(peerStatus(), 0);
  EXPECT_TRUE(readFile("PEER/big.bin") == big);
  EXPECT_LT(relay->toPeer.load(), ((1u << 20) - kept) * 105 / 100 + 4096);
}

TEST_F(ZmodemPeerTest, DamageFromSzIsRecoveredFrom) {
  TELVOR_NEED_PROGRAMS("sz");
  big = makeFile("PEER/big.bin", 1 << 20);
  // The places count bytes on the line, not in the file, so 1,050,000 can lie past the file's
  // 1,048,576 bytes and still be reached. The two neighbours, 200,000 and 200,001, damage the same
  // stretch twice.
  ASSERT_TRUE(startOnTcp({"sz", "-q", "big.bin"}, home + "/PEER",
                         [](Relay& r) { r.damageToLine = {1'000, 200'000, 200'001, 650'000, 1'050'000}; }));
  EXPECT_EQ(run(ovl::zmodemReceive, "", 'N'), Result::completed);
  EXPECT_EQ(peerStatus(), 0);
  EXPECT_TRUE(readFile("DOWNLOAD/big.bin") == big);
  // Damage to what is passed over anyway, the stream still on its way
  // after a ZRPOS, costs nothing: how many errors there were depends on
  // how far sz had got.
  EXPECT_GE(transferProgress.errors, 1u);
}

TEST_F(ZmodemPeerTest, DamageOnTheWayToRzIsRecoveredFrom) {
  TELVOR_NEED_PROGRAMS("rz");
  big = makeFile("UP/big.bin", 1 << 20);
  // Only the way to rz is damaged. Its requests come back whole, and the sender has to go back to
  // the position each one names.
  ASSERT_TRUE(startOnTcp({"rz", "-q"}, home + "/PEER",
                         [](Relay& r) { r.damageToPeer = {2'000, 300'000, 700'000, 1'040'000}; }));
  EXPECT_EQ(run(ovl::zmodemSend, "UP\\big.bin"), Result::completed);
  EXPECT_EQ(peerStatus(), 0);
  EXPECT_TRUE(readFile("PEER/big.bin") == big);
  EXPECT_GE(transferProgress.errors, 1u) << "a damaged subpacket brought a ZRPOS";
}

}  // namespace
