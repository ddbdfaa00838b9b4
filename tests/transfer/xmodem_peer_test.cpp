// XMODEM against lrzsz's sx and rx over a loopback tcp: line: both ways,
// with CRC-16 and with the checksum, in 128- and 1024-byte blocks.
#include <gtest/gtest.h>

#include <string>

#include "ground/overlay_entries.h"
#include "tests/support/needed_tools.h"
#include "tests/transfer/peer_fixture.h"
#include "xfer/builtin_protocols.h"

namespace {

using builtinProtocol::Result;
using XmodemPeerTest = PeerTest;

// What a file becomes over XMODEM: padded with SUB to its last block.
std::string padded(const std::string& bytes, std::size_t block) {
  std::string p = bytes;
  p.resize((bytes.size() + block - 1) / block * block, '\x1A');
  return p;
}

TEST_F(XmodemPeerTest, ReceivesFromSxWithCrcInBothBlockSizes) {
  TELVOR_NEED_PROGRAMS("sx");
  struct Case {
    const char* option;
    std::int16_t oneK;
    std::size_t size;
    std::size_t block;
  };
  for (const Case& c : {Case{"-q", 0, 40'000, 128}, Case{"-k", 1, 300'000, 1024}}) {
    SCOPED_TRACE(c.option);
    const std::string bytes = makeFile("PEER/data.bin", c.size, c.oneK);
    ASSERT_TRUE(startOnTcp({"sx", c.option, "data.bin"}, home + "/PEER"));
    EXPECT_EQ(run(ovl::xmodemReceive, "DOWNLOAD\\GOT" + std::to_string(c.oneK) + ".BIN", c.oneK), Result::completed);
    EXPECT_EQ(peerStatus(), 0);
    // sx -k sends the tail in 128-byte blocks.
    EXPECT_TRUE(readFile("DOWNLOAD/GOT" + std::to_string(c.oneK) + ".BIN") == padded(bytes, 128));
  }
}

TEST_F(XmodemPeerTest, SendsToRxInEachModeTheReceiverAsksFor) {
  TELVOR_NEED_PROGRAMS("rx");
  struct Case {
    const char* crcOption;  // rx -c asks for CRC-16; without it, the checksum
    std::int16_t oneK;
    std::size_t size;
  };
  int n = 0;
  for (const Case& c : {Case{"-c", 0, 30'000}, Case{"-c", 1, 200'000}, Case{"-q", 0, 20'000}}) {
    SCOPED_TRACE(std::string(c.crcOption) + (c.oneK ? " 1K" : " 128"));
    const std::string name = "UP" + std::to_string(++n) + ".BIN";
    const std::string bytes = makeFile(name, c.size, static_cast<std::uint32_t>(n));
    ASSERT_TRUE(startOnTcp({"rx", "-q", c.crcOption, "got.bin"}, home + "/PEER"));
    EXPECT_EQ(run(ovl::xmodemSend, name, c.oneK), Result::completed);
    EXPECT_EQ(peerStatus(), 0);
    EXPECT_TRUE(readFile("PEER/got.bin") == padded(bytes, 128)) << readFile("PEER/got.bin").size();
  }
}

}  // namespace
