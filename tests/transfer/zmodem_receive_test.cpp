// The ZMODEM receiver against a scripted sender on the virtual clock: what
// it saves and where, what it says back, and how it meets a hostile or a
// broken sender: paths and control characters in names, lengths no file
// holds, damage, garbage, a screen around the headers, a sender that stops
// or cancels, Esc, a full disk, a request to run a command.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

#include "ground/overlay_entries.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "overlay/transfer/received_names.h"
#include "overlay/transfer/progress_window.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/pc/text_page.h"
#include "tests/transfer/transfer_test_support.h"
#include "xfer/builtin_protocols.h"

namespace {

using namespace zmodem;
using builtinProtocol::Result;
using File = TestSender::File;

class ZmodemReceiveTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    // Tests that put their own hook in onHeard have to pass the bytes on to sender.hear
    // themselves, or the scripted sender never answers. The hook uses the member, so assigning a
    // fresh TestSender to it keeps the two connected.
    peer.onHeard = [this](std::string_view bytes) { sender.hear(peer, bytes); };
  }
  std::int16_t receive(char option = builtinProtocol::kReceiveNew, const std::string& given = {}) {
    // The script starts before the receiver runs, so a test sets the fields of sender before it
    // calls receive().
    sender.start(peer);
    return run(ovl::zmodemReceive, given, option);
  }
  // The headers the receiver sent, by type.
  int sent(std::uint8_t type) {
    // Reads all of peer.heard, which goes on growing over several calls of receive(). A test that
    // counts headers in a loop clears it before each pass.
    const auto h = headersIn(peer.heard);
    return static_cast<int>(std::count_if(h.begin(), h.end(), [type](const Header& x) { return x.type == type; }));
  }
  // Gives the positions in the order they were sent and keeps repeats, so a test can check both
  // the sequence and how often one place was asked for.
  std::vector<std::uint32_t> positionsSent(std::uint8_t type) {
    std::vector<std::uint32_t> at;
    for (const Header& h : headersIn(peer.heard))
      if (h.type == type) at.push_back(positionOf(h));
    return at;
  }
  bool endsWithCancel() {
    // Ten CAN bytes, then ten backspaces. They may stand anywhere in what was heard, so bytes that
    // follow the cancel do not matter.
    const std::string cancel = std::string(10, '\x18') + std::string(10, '\x08');
    return peer.heard.size() >= cancel.size() && peer.heard.find(cancel) != std::string::npos;
  }
  TestSender sender;
};

TEST_F(ZmodemReceiveTest, ABatchArrivesWholeWithEitherCrc) {
  for (const bool crc32 : {true, false}) {
    SCOPED_TRACE(crc32 ? "CRC-32" : "CRC-16");
    std::filesystem::remove_all(home + "/DOWNLOAD");
    std::filesystem::create_directories(home + "/DOWNLOAD");
    peer.heard.clear();
    sender = TestSender{};
    sender.crc32 = crc32;
    // The sizes are the edge cases: a file with no data at all, a single byte, and 5000 bytes,
    // which need more than one subpacket.
    sender.files = {{"empty.bin", ""}, {"one.bin", "x"}, {"all.bin", everyByte(5000)}};
    EXPECT_EQ(receive(), Result::completed);
    EXPECT_EQ(readFile("DOWNLOAD/empty.bin"), "");
    EXPECT_EQ(readFile("DOWNLOAD/one.bin"), "x");
    EXPECT_EQ(readFile("DOWNLOAD/all.bin"), everyByte(5000));
    EXPECT_TRUE(noticed("Received all.bin, 5000 bytes"));
  }
  // peer.heard was cleared at the start of each pass, so these checks see the CRC-16 pass alone.
  // The receiver still offers CANFC32 there, since it announces what it can do before the sender
  // picks a CRC.
  const Header first = headersIn(peer.heard).front();
  EXPECT_EQ(first.type, ZRINIT);
  EXPECT_EQ(zf0(first), CANFDX | CANOVIO | CANFC32) << "full duplex, streaming, CRC-32";
  EXPECT_EQ(sent(ZFIN), 1);
}

TEST_F(ZmodemReceiveTest, TheWindowShowsTheTransferAndTheScreenComesBackAfterIt) {
  // Even offsets hold the characters and odd ones the attributes, which stay as they are. i / 2 is
  // the cell number: the second row starts with cell 80, and 80 % 26 = 2 makes it begin with 'c',
  // so neighbouring rows differ and a row put back in the wrong place would show.
  for (std::size_t i = 0; i < platform::kPageBytes; i += 2) platform::pokePage(i, static_cast<std::uint8_t>('a' + i / 2 % 26));
  const std::string before = rowText(9) + rowText(12);
  // Counted from 0 here, while rowText counts rows from 1: the text after the transfer is
  // therefore looked for in row 21, from index 33.
  platform::setCursorPosition(20, 33);
  std::string during;
  // The window exists only while receive() is running, so its rows are read from inside the hook,
  // once, at the first ZRPOS. The bytes still go on to the sender afterwards, or the transfer
  // would stall.
  peer.onHeard = [&](std::string_view bytes) {
    if (during.empty() && bytes.find("**\x18" "B09") != std::string_view::npos)  // the ZRPOS: the file is on
      for (int row = 7; row <= 17; ++row) during += rowText(row) + '\n';
    sender.hear(peer, bytes);
  };
  sender.files = {{"report.txt", everyByte(3000)}};
  sender.after = "Back at the menu\r\n";
  EXPECT_EQ(receive(), Result::completed);
  EXPECT_NE(during.find("ZMODEM receive"), std::string::npos) << during;
  EXPECT_NE(during.find("report.txt"), std::string::npos) << during;
  EXPECT_NE(during.find("3,000 bytes"), std::string::npos) << during;
  EXPECT_NE(during.find("Esc cancels"), std::string::npos) << during;
  EXPECT_EQ(rowText(21).substr(33, 16), "Back at the menu")
      << "what the host sent after \"OO\" is shown where the cursor was before the transfer";
  EXPECT_EQ(rowText(9) + rowText(12), before) << "the window is gone";
}

struct NameCase {
  const char* sent;
  const char* saved;
};

TEST_F(ZmodemReceiveTest, NamesFromTheSenderAreReducedToPlainNamesInTheDownloadFolder) {
  // The cases keep a bare pointer into this string, so it has to outlive them.
  const std::string longName = std::string(10'000, 'A') + ".zip";
  // Both kinds of slash separate folders, and only the last part of a path is kept. Leading and
  // trailing dots go, and ".." leaves nothing, so the stand-by name is used. Each control
  // character becomes an underscore: bytes 01h and 1Bh are replaced, while the harmless "[2J"
  // after the escape stays. The overlong name is cut before its extension, not through it.
  const NameCase cases[] = {
      {"../../etc/passwd", "passwd"},
      {"..\\..\\AUTOEXEC.BAT", "AUTOEXEC.BAT"},
      {"C:\\DOS\\EVIL.COM", "EVIL.COM"},
      {"/home/user/.profile", "profile"},
      {"..", kUnnamedFile},
      {"a\x01" "b\x1b[2Jc", "a_b_[2Jc"},
      {"dots...", "dots"},
      {longName.c_str(), "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA.zip"},
  };
  for (const NameCase& c : cases) {
    // Cut to 40 characters, because one of the names has more than 10,000.
    SCOPED_TRACE(std::string(c.sent).substr(0, 40));
    std::filesystem::remove_all(home + "/DOWNLOAD");
    std::filesystem::create_directories(home + "/DOWNLOAD");
    // A notice from an earlier case must not satisfy the check at the end of this one.
    sessionNotices.clear();
    sender = TestSender{};
    sender.files = {{c.sent, "data"}};
    EXPECT_EQ(receive(), Result::completed);
    EXPECT_EQ(readFile(std::string("DOWNLOAD/") + c.saved), "data");
    std::set<std::string> expected = {std::string("DOWNLOAD/") + c.saved};
    // The whole set of files under home is compared, not just the expected path, so a file that
    // landed in another folder there fails the test. The log is not part of the download and is
    // taken out first; erase does nothing if there is none.
    std::set<std::string> found = filesUnderHome();
    found.erase("TELVOR.LOG");
    EXPECT_EQ(found, expected) << "nothing written anywhere else";
    EXPECT_TRUE(noticed(std::string("saved as ") + c.saved));
  }
}

struct ExistingCase {
  const char* what;
  char option;
  bool overwriteSetting;
  std::string existing;  // DOWNLOAD/x.bin before
  bool dotOneExists;     // DOWNLOAD/x.bin.1 too
  // The option the sender puts with the file: ZCRESUM asks for a resume even when the user did
  // not, ZCBIN does not.
  std::uint8_t zf0;
  const char* savedAs;   // where the new file ends up ("" when skipped)
  // The offsets from which the sender is expected to send data; empty when the file is skipped and
  // no data goes out.
  std::vector<std::uint32_t> dataFrom;
};

TEST_F(ZmodemReceiveTest, AFileThatIsThereIsKeptUnlessTheOptionOrTheSettingSaysOtherwise) {
  const std::string data = everyByte(6000, 3);
  // Under option R the length on disk decides against the 6000 bytes offered: 2500 is shorter and
  // the data goes on from 2500, 6000 is complete and is skipped, 6004 cannot be a part of this
  // file and is kept while the new one gets a number. The shorter files are true beginnings of
  // data, so the result equals data only if the rest is added at exactly the right offset.
  const ExistingCase cases[] = {
      {"kept, the new one numbered", 'N', false, "old", false, ZCBIN, "x.bin.1", {0}},
      {"the next free number", 'N', false, "old", true, ZCBIN, "x.bin.2", {0}},
      {"receive_overwrite on", 'N', true, "old", false, ZCBIN, "x.bin", {0}},
      {"option O", 'O', false, "old", false, ZCBIN, "x.bin", {0}},
      {"option S skips it", 'S', false, "old", false, ZCBIN, "", {}},
      {"option R resumes a shorter one", 'R', false, data.substr(0, 2500), false, ZCBIN, "x.bin", {2500}},
      {"option R skips one that is complete", 'R', false, data, false, ZCBIN, "", {}},
      {"option R keeps a longer one", 'R', false, data + "more", false, ZCBIN, "x.bin.1", {0}},
      {"the sender asks to resume", 'N', false, data.substr(0, 4000), false, ZCRESUM, "x.bin", {4000}},
      {"lower-case option letters", 'r', false, data.substr(0, 100), false, ZCBIN, "x.bin", {100}},
  };
  for (const ExistingCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(home + "/DOWNLOAD");
    writeFile("DOWNLOAD/x.bin", c.existing);
    if (c.dotOneExists) writeFile("DOWNLOAD/x.bin.1", "older");
    // A global setting, so each case sets it; otherwise the true of the third case would reach the
    // ones after it.
    builtinReceiveOverwrite = c.overwriteSetting;
    peer.heard.clear();
    sender = TestSender{};
    sender.files = {{"x.bin", data, "", c.zf0}};
    std::vector<std::uint32_t> from;
    // Copies the last list of offsets that was not empty. When the file is skipped the list never
    // fills and from stays empty, as the case expects.
    peer.onHeard = [&](std::string_view bytes) {
      sender.hear(peer, bytes);
      if (!sender.dataFrom.empty()) from = sender.dataFrom;
    };
    EXPECT_EQ(receive(c.option), Result::completed);
    EXPECT_EQ(from, c.dataFrom);
    if (*c.savedAs) {
      // Compared inside EXPECT_TRUE, so a failure does not print thousands of raw bytes.
      EXPECT_TRUE(readFile(std::string("DOWNLOAD/") + c.savedAs) == data);
      if (std::string(c.savedAs) != "x.bin") {
        EXPECT_EQ(readFile("DOWNLOAD/x.bin"), c.existing) << "untouched";
      }
    } else {
      EXPECT_EQ(sent(ZSKIP), 1);
      EXPECT_TRUE(readFile("DOWNLOAD/x.bin") == c.existing) << "untouched";
    }
    if (c.dotOneExists) {
      EXPECT_EQ(readFile("DOWNLOAD/x.bin.1"), "older");
    }
  }
}

TEST_F(ZmodemReceiveTest, ALengthNoFileHereCanHoldIsSkippedAndTheBatchGoesOn) {
  // The third field replaces the length, time and mode sent with the name. The length is 2^63, one
  // more than a signed 64-bit number holds. Only four bytes of data stand behind it: the announced
  // length alone has to cause the skip.
  sender.files = {{"huge.iso", "tiny", "9223372036854775808 0 100644"}, {"next.txt", "next"}};
  EXPECT_EQ(receive(), Result::completed);
  EXPECT_EQ(sent(ZSKIP), 1);
  EXPECT_FALSE(std::filesystem::exists(home + "/DOWNLOAD/huge.iso"));
  EXPECT_EQ(readFile("DOWNLOAD/next.txt"), "next");
  EXPECT_TRUE(noticed("9223372036854775808 bytes is more than a file here can hold"));
}

TEST_F(ZmodemReceiveTest, ADamagedSubpacketIsAskedForAgainFromTheLastGoodOffset) {
  for (const bool crc32 : {true, false}) {
    SCOPED_TRACE(crc32 ? "CRC-32" : "CRC-16");
    std::filesystem::remove_all(home + "/DOWNLOAD");
    std::filesystem::create_directories(home + "/DOWNLOAD");
    peer.heard.clear();
    sender = TestSender{};
    sender.crc32 = crc32;
    // Two good subpackets of 1024 bytes come before the damaged one, so the receiver holds 2 *
    // 1024 = 2048 bytes and has to ask from there.
    sender.damageSubpacket = 2;
    sender.files = {{"x.bin", everyByte(6000)}};
    std::vector<std::uint32_t> from;
    peer.onHeard = [&](std::string_view bytes) {
      sender.hear(peer, bytes);
      if (!sender.dataFrom.empty()) from = sender.dataFrom;
    };
    EXPECT_EQ(receive(), Result::completed);
    // The list is exact: the first ZRPOS starts the file, the second answers the damage. Asking
    // twice for the same damage would fail here.
    EXPECT_EQ(positionsSent(ZRPOS), (std::vector<std::uint32_t>{0, 2048}));
    EXPECT_EQ(from, (std::vector<std::uint32_t>{0, 2048}));
    EXPECT_TRUE(readFile("DOWNLOAD/x.bin") == everyByte(6000));
    // The second pass expects 1 as well, so the count has to start again with each transfer.
    EXPECT_EQ(transferProgress.errors, 1u);
  }
}

TEST_F(ZmodemReceiveTest, ZsinitsEscapesAndAttentionAreTaken) {
  // The sender escapes every control character and says how to interrupt
  // it: raw control characters on the line are noise then, and Attn goes
  // ahead of every ZRPOS in the middle of a file.
  sender.before = binaryHeader(flagsHeader(ZSINIT, TESCCTL)) + subpacket(std::string("\x03!") + '\0', ZCRCW);
  sender.escapeControls = true;
  // The length is given because the first byte is NUL; without it the string would end there and
  // be empty.
  sender.noise = std::string("\x00\x07\x0d\x1b", 4);
  // One good subpacket comes first, so the repeat is asked for from 1024. That ZRPOS falls in the
  // middle of the file and needs Attn ahead of it.
  sender.damageSubpacket = 1;
  sender.files = {{"x.bin", everyByte(3000)}};
  EXPECT_EQ(receive(), Result::completed);
  EXPECT_EQ(readFile("DOWNLOAD/x.bin"), everyByte(3000));
  EXPECT_EQ(sent(ZACK), 1) << "the ZSINIT acknowledged";
  EXPECT_EQ(transferProgress.errors, 1u) << "only the damage, none for the noise";
  // Attn is searched for joined to the header, so it must come directly before this ZRPOS and not
  // just somewhere in the stream.
  EXPECT_NE(peer.heard.find("\x03!" + hexHeader(ZRPOS, 1024)), std::string::npos) << "Attn, then ZRPOS";
  EXPECT_EQ(peer.heard.find("\x03!" + hexHeader(ZRPOS, 0)), std::string::npos) << "not at the file's start";
}

// None of the false starts may use up the real header behind them. The literals are split after
// \x18 because the B that follows would otherwise be read as another hex digit of the escape.
TEST_F(ZmodemReceiveTest, HeadersInTheMiddleOfAnAnsiScreenAreFound) {
  // What a board shows while its sender starts: colours, block art, stars,
  // a header cut short, and a ZDLE that begins no header.
  sender.before = "\x1b[2J\x1b[1;33m*** Welcome ***\x1b[0m\r\n\xdb\xdb\xb2\xb1 ** \x18X *\x18"
                  "B01 **\x18" "B0zz\r\n\x1b[5mStarting ZMODEM\x1b[0m\r\n";
  sender.files = {{"art.ans", everyByte(2000)}};
  EXPECT_EQ(receive(), Result::completed);
  EXPECT_EQ(readFile("DOWNLOAD/art.ans"), everyByte(2000));
}

TEST_F(ZmodemReceiveTest, AStreamOfGarbageEndsTheTransferInBoundedTime) {
  std::string garbage;
  // A fixed seed gives the same garbage on each run, so a failure can be repeated. The top byte is
  // taken because the low bits of such a generator repeat after a short cycle.
  std::uint32_t x = 12345;
  for (int i = 0; i < 200'000; ++i) {
    x = x * 1103515245u + 12345u;
    garbage.push_back(static_cast<char>(x >> 24));
  }
  peer.onHeard = [](std::string_view) {};  // it never answers
  sender.before = garbage;
  const std::uint64_t start = platform::monotonicMs();
  EXPECT_EQ(receive(), Result::failed);
  // Room for ten waits of ten seconds and five seconds over, 105,000 ms in all. The clock is
  // virtual, so the test itself does not take that long.
  EXPECT_LE(platform::monotonicMs() - start, 10 * 10'000u + 5'000u);
  EXPECT_GE(sent(ZRINIT), 10) << "asked again at every time-out";
  EXPECT_TRUE(endsWithCancel());
  EXPECT_TRUE(std::filesystem::is_empty(home + "/DOWNLOAD")) << "no file was begun";
}

TEST_F(ZmodemReceiveTest, ASenderThatStopsInTheMiddleTimesOutAndThePartIsKept) {
  sender.files = {{"x.bin", everyByte(8000)}};
  sender.fallSilentAfter = 5000;
  const std::uint64_t start = platform::monotonicMs();
  EXPECT_EQ(receive(), Result::failed);
  EXPECT_LE(platform::monotonicMs() - start, 10 * 10'000u + 5'000u);
  EXPECT_EQ(readFile("DOWNLOAD/x.bin"), everyByte(8000).substr(0, 5000));
  const auto asked = positionsSent(ZRPOS);
  // The ZRPOS that began the file asked for 0 and does not count here; those for 5000 come from
  // the time-outs after the sender fell silent.
  EXPECT_GE(std::count(asked.begin(), asked.end(), 5000u), 9) << "asked again from the last good byte";
  EXPECT_TRUE(noticed("x.bin: 5000 bytes kept of 8000"));
  EXPECT_TRUE(noticed("No answer from the other side"));
}

TEST_F(ZmodemReceiveTest, TheSendersCancelEndsItAndThePartIsKept) {
  sender.files = {{"x.bin", everyByte(8000)}};
  sender.fallSilentAfter = 3000;
  // Makes the stop at 3000 a cancel instead of silence, and the result has to tell the two apart:
  // cancelledByPeer, not failed.
  sender.cancelInData = true;
  EXPECT_EQ(receive(), Result::cancelledByPeer);
  EXPECT_EQ(readFile("DOWNLOAD/x.bin"), everyByte(8000).substr(0, 3000));
  EXPECT_TRUE(noticed("Cancelled by the other side"));
}

TEST_F(ZmodemReceiveTest, EscCancelsBothSidesAndKeepsThePart) {
  sender.files = {{"x.bin", everyByte(8000)}};
  sender.fallSilentAfter = 3000;
  platform::keyboardPushText("typed ahead");
  // Esc arrives 2.5 seconds in, while the receiver waits for a silent sender and well before a
  // ten-second time-out could end that wait. The text pushed before it is already in the queue and
  // must not keep Esc from being seen.
  platform::keyboardPushAt(platform::monotonicMs() + 2'500, platform::biosKey(1, 27));
  EXPECT_EQ(receive(), Result::cancelledByUser);
  EXPECT_TRUE(endsWithCancel()) << "the sender is told";
  EXPECT_EQ(readFile("DOWNLOAD/x.bin"), everyByte(8000).substr(0, 3000));
  EXPECT_TRUE(noticed("x.bin: 3000 bytes kept of 8000"));
  EXPECT_EQ(platform::keyboardPending(), 0) << "keys typed during a transfer do not go to the host after it";
}

TEST_F(ZmodemReceiveTest, ALostCarrierEndsItAndThePartIsKept) {
  sender.files = {{"x.bin", everyByte(8000)}};
  sender.fallSilentAfter = 4000;
  // A time-out would give the same result, failed, so the time limit is not what is tested: the
  // notice below shows that the lost carrier was recognised.
  peer.hangUpAtMs = platform::monotonicMs() + 1'000;
  EXPECT_EQ(receive(), Result::failed);
  EXPECT_EQ(readFile("DOWNLOAD/x.bin"), everyByte(8000).substr(0, 4000));
  EXPECT_TRUE(noticed("Carrier lost"));
}

// The file-size limit of the process stands for a full disk: a write past
// it fails as a write to a full disk does.
struct FileSizeLimit {
  rlimit saved{};
  sighandler_t savedHandler;
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the receiver can handle.
    savedHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without special rights.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit goes back before the handler does, so there is no moment when the low limit meets
    // the default action of the signal.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedHandler);
  }
};

TEST_F(ZmodemReceiveTest, AFullDiskStopsItWithDiskFullAndTellsTheSender) {
  const std::string data = everyByte(700'000, 5);
  sender.files = {{"x.bin", data}};
  std::int16_t result;
  {
    // The limit holds for the whole process, so the inner block ends it before the checks run.
    FileSizeLimit limit(300'000);
    result = receive();
  }
  EXPECT_EQ(result, Result::failed);
  EXPECT_GE(sent(ZFERR), 1);
  EXPECT_TRUE(endsWithCancel());
  const std::string kept = readFile("DOWNLOAD/x.bin");
  // The write that crosses the limit still stores what fits, so the part is exactly 300,000 bytes
  // and not the last full buffer below that.
  EXPECT_EQ(kept.size(), 300'000u) << "as much as the disk took";
  EXPECT_TRUE(kept == data.substr(0, kept.size()));
  EXPECT_TRUE(noticed("Disk full"));
}

TEST_F(ZmodemReceiveTest, ARemoteCommandIsRefused) {
  // The added NUL ends the command text in its subpacket. If the command did run, touch would
  // leave a file, which is looked for both in home and in the download folder.
  sender.before = binaryHeader(flagsHeader(ZCOMMAND, 0)) + subpacket(std::string("touch PWNED") + '\0', ZCRCW);
  sender.files = {{"after.txt", "fine"}};
  EXPECT_EQ(receive(), Result::completed);
  // A refusal still needs its ZCOMPL: the sender gets an answer and goes on to the file after it.
  EXPECT_EQ(sent(ZCOMPL), 1);
  EXPECT_FALSE(std::filesystem::exists(home + "/PWNED"));
  EXPECT_FALSE(std::filesystem::exists(home + "/DOWNLOAD/PWNED"));
  EXPECT_TRUE(noticed("asked to run a command; refused"));
  EXPECT_EQ(readFile("DOWNLOAD/after.txt"), "fine");
}

TEST_F(ZmodemReceiveTest, TheUsersNameOrFolderIsTheFirstFilesPlace) {
  std::filesystem::create_directories(home + "/ELSEWHERE");
  sender.files = {{"sent.txt", "one"}, {"second.txt", "two"}};
  // The name counts for the first file only: sent.txt becomes MINE.TXT, while second.txt keeps its
  // own name but goes to the same folder.
  EXPECT_EQ(receive(builtinProtocol::kReceiveNew, "ELSEWHERE\\MINE.TXT"), Result::completed);
  EXPECT_EQ(readFile("ELSEWHERE/MINE.TXT"), "one");
  EXPECT_EQ(readFile("ELSEWHERE/second.txt"), "two");

  sender = TestSender{};
  sender.files = {{"third.txt", "three"}};
  // With a backslash at the end the path names a folder and no file, so the first file keeps its
  // own name too.
  EXPECT_EQ(receive(builtinProtocol::kReceiveNew, "ELSEWHERE\\"), Result::completed);
  EXPECT_EQ(readFile("ELSEWHERE/third.txt"), "three");
}

TEST_F(ZmodemReceiveTest, AMissingDownloadFolderIsSaidAndTheSenderStopped) {
  // The receiver does not make the folder itself; it ends the transfer and cancels the sender.
  std::filesystem::remove_all(home + "/DOWNLOAD");
  sender.files = {{"x.bin", "data"}};
  EXPECT_EQ(receive(), Result::failed);
  EXPECT_TRUE(noticed("Folder not found"));
  EXPECT_TRUE(endsWithCancel());
}

}  // namespace
