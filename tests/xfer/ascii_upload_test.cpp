// The ASCII upload (entry 8) against a host that echoes: each pace setting
// holds the next line back as long as it says, on the virtual clock, and
// the host's echo shows on the screen.
#include <string>
#include <vector>

#include "ground/overlay_entries.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "overlay/entries.h"
#include "overlay/upload/ascii_upload.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/line/line_backend.h"
#include "platform/line/line_port.h"
#include "platform/pc/uart_8250.h"
#include "serial/driver.h"
#include "tests/xfer/xfer_fixture.h"
#include "ui/frames.h"

namespace {

// A host with a line editor: it echoes each line it gets, with CR LF, a
// while after the line's CR, and can send a prompt character after that.
struct EchoHost {
  struct Byte {
    std::uint8_t value;
    std::uint64_t atMs;
  };
  std::vector<Byte> received;
  std::string line;
  std::uint32_t echoAfterMs = 300;
  bool echo = true;
  std::uint32_t lfLagMs = 0;  // the echo's LF this much behind its CR
  char prompt = 0;
  std::vector<std::pair<std::uint64_t, std::string>> due;  // replies and when they go
};
EchoHost echoHost;

bool hostTransmit(void*, std::uint8_t byte) {
  const std::uint64_t now = platform::monotonicMs();
  echoHost.received.push_back({byte, now});
  if (byte == '\r') {
    const bool lfLater = echoHost.echo && echoHost.lfLagMs > 0;
    std::string reply = echoHost.echo ? echoHost.line + (lfLater ? "\r" : "\r\n") : std::string();
    if (echoHost.prompt) reply.push_back(echoHost.prompt);
    if (!reply.empty()) echoHost.due.emplace_back(now + echoHost.echoAfterMs, reply);
    if (lfLater) echoHost.due.emplace_back(now + echoHost.echoAfterMs + echoHost.lfLagMs, "\n");
    echoHost.line.clear();
  } else if (byte != '\n') {
    echoHost.line.push_back(static_cast<char>(byte));
  }
  return true;
}
void hostService(void* context) {
  auto* line = static_cast<platform::Line*>(context);
  const std::uint64_t now = platform::monotonicMs();
  while (!echoHost.due.empty() && echoHost.due.front().first <= now) {
    platform::lineReceiveText(*line, echoHost.due.front().second);
    echoHost.due.erase(echoHost.due.begin());
  }
}
int hostCollect(void*, pollfd*, int, std::uint64_t* wakeAt) {
  if (!echoHost.due.empty() && echoHost.due.front().first < *wakeAt) *wakeAt = echoHost.due.front().first;
  return 0;
}
const platform::LineBackendOps kEchoOps = {hostTransmit, nullptr, nullptr, nullptr, hostService,
                                           hostCollect,  nullptr, false};

class AsciiUploadTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    echoHost = EchoHost{};
    resetAsciiUploadSettings();
    platform::Line* line = platform::lineForCom(1);
    platform::attachLineBackend(1, {&kEchoOps, line});
    platform::lineSetModemInputs(*line, platform::uart_bits::msrCts | platform::uart_bits::msrDsr |
                                            platform::uart_bits::msrDcd);
    openPort(1);
    setLineParams(38400, 'N', 8, 1);
    writeFile("UPLOAD/msg.txt", "first line\r\nsecond\r\n\r\nlast, no line end");
  }
  std::int16_t upload(const std::string& name) {
    OverlayArgs args;
    args.text = std::string_view(name);
    return entryAsciiUpload(args);
  }
  // What the host received, and when each CR came.
  std::string text() const {
    std::string out;
    for (const auto& b : echoHost.received) out.push_back(static_cast<char>(b.value));
    return out;
  }
  // For each line, when its first byte reached the host (the line after
  // the n-th CR), and when each CR reached it.
  std::vector<std::uint64_t> lineStarts() const {
    std::vector<std::uint64_t> out;
    bool atStart = true;
    for (const auto& b : echoHost.received) {
      if (atStart && b.value != '\n') out.push_back(b.atMs), atStart = false;
      if (b.value == '\r') atStart = true;
    }
    return out;
  }
  std::vector<std::uint64_t> lineEnds() const {
    std::vector<std::uint64_t> out;
    for (const auto& b : echoHost.received)
      if (b.value == '\r') out.push_back(b.atMs);
    return out;
  }
};

TEST_F(AsciiUploadTest, EveryLineGoesOutEndedByCrAndTheEchoShows) {
  asciiPace = asciiPaceNone;
  EXPECT_EQ(upload("UPLOAD\\msg.txt"), 4);
  EXPECT_EQ(text(), "first line\rsecond\r\rlast, no line end\r") << "LF stripped; the last line gets its CR";
  platform::delayMs(1000);
  runLoopUntilQuiet();
  EXPECT_NE(rowText(1).find("first line"), std::string::npos) << "the host's echo is shown";
  EXPECT_NE(rowText(2).find("second"), std::string::npos);

  echoHost.received.clear();
  asciiStripLf = false;
  sendTable[static_cast<std::uint8_t>('e')] = 'E';
  upload("UPLOAD\\msg.txt");
  EXPECT_EQ(text(), "first linE\r\nsEcond\r\n\r\nlast, no linE End\r\n") << "CR LF kept, through the send table";
}

TEST_F(AsciiUploadTest, EachPaceHoldsTheNextLineAsLongAsItSays) {
  struct Case {
    std::uint8_t pace;
    bool echo;
    char prompt;
    std::uint32_t echoAfterMs;
    std::uint64_t minGapMs;  // from a line's CR to the next line's first byte
    std::uint64_t maxGapMs;
  };
  const Case cases[] = {
      {asciiPaceDelay, false, 0, 0, 250, 260},    // ascii_line_delay
      {asciiPaceEcho, true, 0, 400, 400, 410},    // until the echo of the line end
      {asciiPacePrompt, true, '>', 700, 700, 710},  // until the prompt
      {asciiPaceEcho, false, 0, 0, 1500, 1510},   // no echo: ascii_wait, then on
      {asciiPaceNone, true, 0, 300, 0, 5},
  };
  for (const Case& c : cases) {
    echoHost.received.clear();
    echoHost.due.clear();
    echoHost.echo = c.echo;
    echoHost.prompt = c.prompt;
    echoHost.echoAfterMs = c.echoAfterMs;
    asciiPace = c.pace;
    asciiLineDelayMs = 250;
    asciiPromptChar = '>';
    asciiWaitMs = 1500;
    upload("UPLOAD\\msg.txt");
    const auto starts = lineStarts(), ends = lineEnds();
    ASSERT_EQ(starts.size(), 4u) << int(c.pace);
    ASSERT_EQ(ends.size(), 4u) << int(c.pace);
    for (std::size_t i = 1; i < starts.size(); ++i) {
      const std::uint64_t gap = starts[i] - ends[i - 1];
      EXPECT_GE(gap, c.minGapMs) << "pace " << int(c.pace) << " line " << i;
      EXPECT_LE(gap, c.maxGapMs) << "pace " << int(c.pace) << " line " << i;
    }
  }
}

TEST_F(AsciiUploadTest, AnEchoOfCrLfIsOneLineEnd) {
  // The LF behind the echoed CR, coming a little later, must not count as
  // the next line's echo.
  writeFile("UPLOAD/two.txt", "a\r\nb\r\n");
  asciiPace = asciiPaceEcho;
  echoHost.echoAfterMs = 300;
  echoHost.lfLagMs = 50;
  asciiWaitMs = 5000;
  upload("UPLOAD\\two.txt");
  // The echo of "a" comes 300 ms after its CR, "b" goes then; "b"'s echo
  // another 300 ms on, and only then does the upload end.
  const auto starts = lineStarts(), ends = lineEnds();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1] - ends[0], 300u);
  EXPECT_GE(platform::monotonicMs() - ends[1], 300u) << "the last line's echo is waited for too";
}

TEST_F(AsciiUploadTest, EscStopsItAndSaysHowFarItGot) {
  asciiPace = asciiPaceDelay;
  asciiLineDelayMs = 1000;
  platform::keyboardPushAt(platform::monotonicMs() + 1500, platform::biosKey(1, 27));
  EXPECT_EQ(upload("UPLOAD\\msg.txt"), 2);
  EXPECT_EQ(text(), "first line\rsecond\r");
  ASSERT_FALSE(boxesSeen().empty());
  EXPECT_EQ(boxesSeen().back(), std::make_pair(std::string("ASCII upload stopped"), std::string("2 lines were sent")));
  ASSERT_FALSE(sessionNotices.empty());
  EXPECT_EQ(sessionNotices.back(), "  ASCII upload UPLOAD\\msg.txt: 2 lines, stopped");
}

TEST_F(AsciiUploadTest, AMissingFileIsReportedAndNothingIsSent) {
  EXPECT_EQ(upload("UPLOAD\\nothere.txt"), 0);
  EXPECT_EQ(text(), "");
  ASSERT_EQ(boxesSeen().size(), 1u);
  EXPECT_EQ(boxesSeen()[0].first, "Cannot open the file to upload");
}

TEST_F(AsciiUploadTest, ProgressShowsOnRow25AndTheStatusLineComesBack) {
  asciiPace = asciiPaceDelay;
  upload("UPLOAD\\msg.txt");
  const std::string* progress = pageWith(25, 1, " ASCII upload: UPLOAD\\msg.txt   line 2");
  ASSERT_NE(progress, nullptr);
  EXPECT_NE(rowOf(*progress, 25).find("Esc stops"), std::string::npos);
  EXPECT_EQ(rowText(25).find("ASCII upload"), std::string::npos) << "the status line is drawn again";
}

}  // namespace
