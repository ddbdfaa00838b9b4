// The line backends' TCP connections: host and port texts, and a host
// whose first address refuses while another one answers.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <atomic>
#include <chrono>

#include "platform/line/line_socket.h"
#include "tests/serial/loopback_host.h"

namespace {
// Port and address go in network byte order, and length is the size of the IPv4 structure, which
// tells connect how much of the address to read.
platform::SocketAddress v4Loopback(std::uint16_t port) {
  platform::SocketAddress a;
  auto* in = reinterpret_cast<sockaddr_in*>(&a.address);
  in->sin_family = AF_INET;
  in->sin_port = htons(port);
  in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.length = sizeof(sockaddr_in);
  return a;
}

platform::SocketAddress v6Loopback(std::uint16_t port) {
  platform::SocketAddress a;
  auto* in6 = reinterpret_cast<sockaddr_in6*>(&a.address);
  in6->sin6_family = AF_INET6;
  in6->sin6_port = htons(port);
  in6->sin6_addr = in6addr_loopback;
  a.length = sizeof(sockaddr_in6);
  return a;
}

// What the resolver stand-in answers for "dual.test": loopback addresses
// only, in the order a test sets.
std::vector<platform::SocketAddress> dualAddresses;
// The port asked for is ignored because the addresses already carry their own, which lets one name
// lead to both closed and open ports. Any other name is reported as not found.
bool dualResolver(std::string_view host, std::uint16_t, std::vector<platform::SocketAddress>* out) {
  if (host != "dual.test") return false;
  *out = dualAddresses;
  return true;
}

// Checks the connect until it is decided or 5 s have passed.
int settle(platform::LineSocket& s, std::string* error) {
  // The state is 0 while undecided, 1 once connected and -1 when every address has failed. A
  // result of 0 from here means the time ran out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int state = 0;
  while ((state = platform::socketCheckConnect(s, error)) == 0 && std::chrono::steady_clock::now() < deadline) {
    // Built anew on each pass, because moving on to the next address can put a different
    // descriptor in s.fd.
    pollfd p{s.fd, POLLOUT, 0};
    poll(&p, 1, 20);
  }
  return state;
}

// Installs the resolver for one test and removes it in the destructor, so it also goes when an
// ASSERT returns early.
struct ResolverGuard {
  ResolverGuard() { platform::setNameResolver(dualResolver); }
  ~ResolverGuard() { platform::setNameResolver(nullptr); }
};
}  // namespace

// An IPv6 address contains colons itself, so it is bracketed to keep the port distinct.
TEST(LineSocket, HostAndPortForMessages) {
  EXPECT_EQ(platform::hostPortText("bbs.example.org", 23), "bbs.example.org:23");
  EXPECT_EQ(platform::hostPortText("127.0.0.1", 2323), "127.0.0.1:2323");
  EXPECT_EQ(platform::hostPortText("::1", 8023), "[::1]:8023");
}

// 23 is the default handed to the parser, used when the port is absent or empty, as in "host:".
// Ports run from 1 to 65535, so 0 and 65536 are refused, as are trailing characters, an empty host
// and an unclosed bracket.
TEST(LineSocket, HostAndPortTexts) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"bbs.example.org", true, "bbs.example.org", 23}, {"bbs.example.org:2323", true, "bbs.example.org", 2323},
      {"127.0.0.1:65535", true, "127.0.0.1", 65535},    {"[::1]:8023", true, "::1", 8023},
      {"[::1]", true, "::1", 23},                        {"host:", true, "host", 23},
      {"host:0", false, "", 0},                          {"host:65536", false, "", 0},
      {"host:2x", false, "", 0},                         {":23", false, "", 0},
      {"[::1", false, "", 0},                            {"[::1]x", false, "", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string host = "unchanged";
    std::uint16_t port = 0;
    ASSERT_EQ(platform::parseHostPort(c.text, 23, &host, &port), c.ok) << c.text;
    // For a refused text only the result is checked, not what the outputs hold.
    if (!c.ok) continue;
    EXPECT_EQ(host, c.host) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

TEST(LineSocket, AnAddressThatRefusesGivesWayToTheNext) {
  ResolverGuard guard;
  LoopbackHost host;  // listens on 127.0.0.1 only
  std::atomic<bool> accepted{false};
  host.start([&](int) { accepted = true; }, 5000);
  const std::uint16_t closed = closedLoopbackPort();
  // The IPv6 loopback refuses (nothing listens there on either port), then
  // the IPv4 address answers.
  dualAddresses = {v6Loopback(closed), v6Loopback(host.port), v4Loopback(host.port)};
  platform::LineSocket s;
  std::string error;
  ASSERT_TRUE(platform::socketConnect(s, "dual.test", host.port, &error)) << error;
  EXPECT_EQ(settle(s, &error), 1) << error;
  EXPECT_FALSE(s.connecting);
  // The handler that sets accepted runs on the host's thread, so the join has to come before the
  // flag is read.
  host.thread.join();
  EXPECT_TRUE(accepted);
}

TEST(LineSocket, EveryAddressRefusingFailsWithTheReason) {
  ResolverGuard guard;
  const std::uint16_t closed = closedLoopbackPort();
  dualAddresses = {v6Loopback(closed), v4Loopback(closed)};
  platform::LineSocket s;
  std::string error;
  const bool started = platform::socketConnect(s, "dual.test", closed, &error);
  // A refusal on the loopback may be known at once or only after the connect is under way, so both
  // paths are allowed. Either way the socket must end up closed, with the same error text.
  if (started) {
    EXPECT_EQ(settle(s, &error), -1);
  }
  EXPECT_FALSE(s.open());
  // The last address's reason: the IPv4 loopback refuses.
  EXPECT_EQ(error, "cannot connect to dual.test:" + std::to_string(closed) + ": connection refused");
  // The same socket object is used again after its failure, and the new message replaces the old
  // one.
  EXPECT_FALSE(platform::socketConnect(s, "unknown.test", 23, &error));
  EXPECT_EQ(error, "cannot find unknown.test:23: no such host");
}
