// Random telnet streams from a hostile host, made of the bytes that steer
// the parsers (IAC, SB, SE, the negotiations, the compression options, CR
// and NUL): the filter in front of libtelnet and libtelnet itself must
// agree on where every command and subnegotiation ends, or one of them
// swallows the data after it.
#include <gtest/gtest.h>
#include <libtelnet.h>

#include <string>

#include "platform/line/telnet_session.h"
#include "tests/robustness/random_bytes.h"

namespace {

constexpr unsigned char IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;
constexpr unsigned char kSteering[] = {IAC, IAC, IAC, SB, SB, SE, SE, WILL, WONT, DO, DONT, 24, 31, 1, 'x', 0, 13};

void collect(void* context, const std::uint8_t* bytes, std::size_t count) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), count);
}

// The data a client session gives for the stream, received in two reads.
std::string sessionData(const std::string& stream, std::size_t split) {
  std::string data, answers;
  platform::TelnetSession session;
  platform::telnetBegin(session, collect, &data, &answers, false);
  const auto* b = reinterpret_cast<const std::uint8_t*>(stream.data());
  platform::telnetReceive(session, b, split);
  platform::telnetReceive(session, b + split, stream.size() - split);
  return data;
}

// Without compression the stream has no NUL either, so that no WONT BINARY
// can turn CR NUL handling on.
std::string randomStream(TestRandom& random, bool withCompression) {
  std::string out;
  const std::uint32_t length = random.below(40);
  for (std::uint32_t i = 0; i < length; ++i) {
    unsigned char b = random.pick(kSteering);
    if (withCompression && random.chance(10)) b = random.chance(50) ? 85 : 86;
    if (!withCompression && b == 0) b = 'y';
    out.push_back(static_cast<char>(b));
  }
  return out;
}

void libtelnetData(telnet_t*, telnet_event_t* event, void* data) {
  if (event->type == TELNET_EV_DATA) static_cast<std::string*>(data)->append(event->data.buffer, event->data.size);
}

}  // namespace

TEST(TelnetFilterRobustness, AfterAnyStartACleanEndLetsTheDataThrough) {
  // "x" completes a pending IAC, a negotiation or an SB's option, and
  // IAC SE then ends any subnegotiation still open.
  TestRandom random(0x7E1E);
  int lost = 0;
  for (int i = 0; i < 100'000; ++i) {
    const std::string start = randomStream(random, true);
    const std::string stream = start + "x" + std::string{static_cast<char>(IAC), static_cast<char>(SE)} + "END";
    const std::string data = sessionData(stream, random.below(static_cast<std::uint32_t>(stream.size()) + 1));
    if (data.size() < 3 || data.compare(data.size() - 3, 3, "END") != 0) {
      if (++lost <= 5) ADD_FAILURE() << testing::PrintToString(start) << " gave " << testing::PrintToString(data);
    }
  }
  EXPECT_EQ(lost, 0);
}

TEST(TelnetFilterRobustness, WithoutCompressionTheDataIsWhatLibtelnetAloneGives) {
  // Short streams with no compression option: the filter has nothing to
  // drop or cut, so it must pass libtelnet every byte as it stands. The
  // peer's WILL BINARY first keeps CR NUL handling out of the comparison.
  const telnet_telopt_t binaryOnly[] = {{TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {-1, 0, 0}};
  TestRandom random(0xB1A5);
  int differ = 0;
  for (int i = 0; i < 100'000; ++i) {
    const std::string stream = std::string{static_cast<char>(IAC), static_cast<char>(WILL), 0} +
                               randomStream(random, false);
    const std::string filtered = sessionData(stream, random.below(static_cast<std::uint32_t>(stream.size()) + 1));
    std::string alone;
    telnet_t* telnet = telnet_init(binaryOnly, libtelnetData, 0, &alone);
    telnet_recv(telnet, stream.data(), stream.size());
    telnet_free(telnet);
    if (filtered != alone) {
      if (++differ <= 5)
        ADD_FAILURE() << testing::PrintToString(stream) << " gave " << testing::PrintToString(filtered)
                      << ", libtelnet alone " << testing::PrintToString(alone);
    }
  }
  EXPECT_EQ(differ, 0);
}
