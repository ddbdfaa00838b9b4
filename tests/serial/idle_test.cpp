// An open, idle call costs next to no CPU: the wait sleeps in poll() on the
// line's socket instead of spinning. Runs 10 real seconds.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>

#include "platform/dos/clock.h"
#include "platform/dos/wait.h"
#include "serial/driver.h"
#include "tests/serial/loopback_host.h"
#include "tests/serial/serial_fixture.h"

namespace {
double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}  // namespace

class IdleTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    platform::useRealClock();
  }
};

TEST_F(IdleTest, AnIdleCallUsesLessThanOnePercentOfACore) {
  constexpr auto kIdle = std::chrono::seconds(10);
  std::atomic<bool> finished{false};
  LoopbackHost host;
  host.start([&](int fd) {
    receiveUntil(fd, "bye", 30'000);  // says nothing until the caller leaves
    finished = true;
  });
  open("modem");
  sendString("ATE0\r");
  drain();
  sendString("ATDT127.0.0.1:" + std::to_string(host.port) + "\r");
  ASSERT_EQ(readUntil("CONNECT 38400\r\n"), "\r\nCONNECT 38400\r\n");
  readUntil("never", 200);  // the telnet opening settles

  const double cpuBefore = cpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  long passes = 0;
  // A main loop: the ring first, and when it is empty the carrier and a
  // wait that a status-line clock would end ten times a second.
  while (std::chrono::steady_clock::now() - start < kIdle) {
    ++passes;
    if (!receiveEmpty()) {
      readByte();
      continue;
    }
    ASSERT_TRUE(carrierDetect());
    platform::waitForEvents(100);
  }
  const double used = cpuSeconds() - cpuBefore;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("cpu_percent", std::to_string(100.0 * used / wall));
  EXPECT_LT(used / wall, 0.01) << used << " s of CPU in " << wall << " s";
  EXPECT_GT(passes, 50) << "the loop woke with its timer";
  sendString("bye");
  readUntil("NO CARRIER\r\n", 5000);
  EXPECT_TRUE(finished);
}
