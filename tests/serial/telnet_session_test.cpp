// The telnet session alone: the same stream split at every byte gives the
// same data and the same answers.
#include <gtest/gtest.h>

#include "platform/line/telnet_session.h"
#include "tests/serial/serial_fixture.h"

namespace {
constexpr int IAC = 255, DONT = 254, DO = 253, WILL = 251, WONT = 252, SB = 250, SE = 240;

void collect(void* context, const std::uint8_t* bytes, std::size_t count) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), count);
}

struct Outcome {
  std::string data, answers;
};

Outcome run(const std::string& stream, std::size_t split) {
  Outcome o;
  platform::TelnetSession session;
  platform::telnetBegin(session, collect, &o.data, &o.answers, false);
  o.answers.clear();  // the opening offers are the same every time
  const auto* b = reinterpret_cast<const std::uint8_t*>(stream.data());
  platform::telnetReceive(session, b, split);
  platform::telnetReceive(session, b + split, stream.size() - split);
  return o;
}
}  // namespace

TEST(TelnetSession, StreamSplitAtEveryByte) {
  const std::string stream = "a\r" + bytes({0}) + "b" + bytes({IAC, IAC}) + bytes({IAC, DO, 24}) +
                             bytes({IAC, SB, 24, 1, IAC, SE}) + bytes({IAC, SB, 86, 1, 2, IAC, IAC, 3, IAC, SE}) +
                             "c" + bytes({IAC, SB, 31}) + std::string(2000, 'x') + bytes({IAC, SE}) + "d" +
                             bytes({IAC, WILL, 0}) + "e\r" + bytes({0}) + "f";
  const Outcome whole = run(stream, stream.size());
  EXPECT_EQ(whole.data, "a\rb\xff" "cde\r" + bytes({0}) + "f") << "CR NUL stripped until the peer sends binary";
  EXPECT_NE(whole.answers.find(bytes({IAC, SB, 24, 0}) + "ANSI" + bytes({IAC, SE})), std::string::npos);
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    const Outcome part = run(stream, split);
    ASSERT_EQ(part.data, whole.data) << "split at " << split;
    ASSERT_EQ(part.answers, whole.answers) << "split at " << split;
  }
}

TEST(TelnetSession, ServerOffersEchoAndSuppressGoAhead) {
  std::string data, out;
  platform::TelnetSession session;
  platform::telnetBegin(session, collect, &data, &out, true);
  EXPECT_NE(out.find(bytes({IAC, WILL, 1})), std::string::npos);
  EXPECT_NE(out.find(bytes({IAC, WILL, 3})), std::string::npos);
  out.clear();
  const std::string ttype = bytes({IAC, DO, 24});
  platform::telnetReceive(session, reinterpret_cast<const std::uint8_t*>(ttype.data()), ttype.size());
  EXPECT_EQ(out, bytes({IAC, WONT, 24})) << "an answering modem has no terminal type to give";
}

TEST(TelnetSession, LongSubnegotiationsAreCutHoweverTheyAreMade) {
  // Plain bytes and escaped IACs both count towards the limit; neither kind
  // of flood may leak into the data once the parser gives the option up.
  struct Case {
    const char* what;
    std::string body;
  };
  std::string escapedIacs;
  for (int i = 0; i < 40'000; ++i) escapedIacs += bytes({IAC, IAC});
  const Case cases[] = {{"plain bytes", std::string(40'000, 'x')},
                        {"escaped IACs", escapedIacs},
                        {"mixed", std::string(600, 'x') + escapedIacs.substr(0, 2000) + std::string(600, 'y')}};
  for (const Case& c : cases) {
    const std::string stream = "before" + bytes({IAC, SB, 31}) + c.body + bytes({IAC, SE}) + "after";
    // Compared as a flag: a failure would print tens of kilobytes.
    const Outcome whole = run(stream, stream.size());
    EXPECT_TRUE(whole.data == "beforeafter") << c.what << ": " << whole.data.size() << " bytes of data";
    const Outcome split = run(stream, stream.size() / 2 + 1);
    EXPECT_TRUE(split.data == "beforeafter") << c.what << ", split: " << split.data.size() << " bytes of data";
  }
}

TEST(TelnetSession, ACommandInsideASubnegotiationEndsIt) {
  // A peer that breaks off a subnegotiation with another command: the data
  // after it is data again, however long it is, and the command is taken.
  const std::string stream = 'a' + bytes({IAC, SB, 31, 1, 2, IAC, WILL, 200}) + std::string(3000, 'x') + "b" +
                             bytes({IAC, SB, 24, 1, IAC, SB, 24, 1, IAC, SE}) + "c";
  const Outcome whole = run(stream, stream.size());
  EXPECT_TRUE(whole.data == "a" + std::string(3000, 'x') + "bc") << whole.data.size() << " bytes of data";
  EXPECT_NE(whole.answers.find(bytes({IAC, 254, 200})), std::string::npos) << "the WILL was refused with DONT";
  for (std::size_t split = 1; split < 12; ++split)
    EXPECT_TRUE(run(stream, split).data == whole.data) << "split at " << split;
}

TEST(TelnetSession, HostileAndOddStreamsGiveTheirDataAtEverySplit) {
  // The filter and libtelnet must end each subnegotiation at the same byte:
  // where they part, one of them takes the data after it for more
  // subnegotiation and the screen gets nothing more.
  struct Case {
    const char* what;
    std::string stream, data;
  };
  const Case cases[] = {
      {"an escaped IAC as the last byte of a subnegotiation", 'a' + bytes({IAC, SB, 24, 1, IAC, IAC, IAC, SE}) + "b",
       "ab"},
      {"NULs not after a CR are data", bytes({0}) + 'a' + bytes({0, 0}) + "b\r" + bytes({0, 0}) + "c",
       bytes({0}) + 'a' + bytes({0, 0}) + "b\r" + bytes({0}) + "c"},
      {"a subnegotiation broken off by a compression one",
       'a' + bytes({IAC, SB, 24, 1, 2, IAC, SB, 86, 1, IAC, SE}) + "after", "aafter"},
      {"a subnegotiation broken off by an old-style compression one",
       'a' + bytes({IAC, SB, 31, 1, IAC, SB, 85, IAC, SE}) + "after" + bytes({IAC, SB, 24, 1, IAC, SE}) + "more",
       "aaftermore"},
      // WILL, WONT, DO and DONT take the next byte whatever it is.
      {"a negotiation for option 255", 'a' + bytes({IAC, WILL, IAC, IAC, SB, 86, IAC, SE}) + "after", "aafter"},
      {"a negotiation for option 255 that breaks off a subnegotiation",
       'a' + bytes({IAC, SB, 24, 1, IAC, DO, IAC, IAC, SB, 86, IAC, SE}) + "after", "aafter"},
  };
  for (const Case& c : cases) {
    for (std::size_t split = 0; split <= c.stream.size(); ++split)
      EXPECT_EQ(run(c.stream, split).data, c.data) << c.what << ", split at " << split;
  }
}

TEST(TelnetSession, ACommandEndsASubnegotiationOfAnyOption) {
  // The command after the cut subnegotiation is that command, whichever
  // option was being negotiated: the byte after it is data, and a
  // COMPRESS2 made of the bytes after it starts nothing.
  for (int option : {24, 31, 36, 39, 70, 93, 200}) {
    const std::string nop = 'a' + bytes({IAC, SB, option, 1, IAC, 241}) + "bc";
    const std::string hidden = 'a' + bytes({IAC, SB, option, 1, IAC, 0, SB, 86, IAC, SE}) + "bc";
    for (std::size_t split = 1; split <= hidden.size(); ++split) {
      EXPECT_EQ(run(nop, std::min(split, nop.size())).data, "abc") << "option " << option << ", split at " << split;
      EXPECT_EQ(run(hidden, split).data, 'a' + bytes({SB, 86}) + "bc") << "option " << option << ", split at " << split;
    }
  }
}

TEST(TelnetSession, AnOptionOfValueIacIsNoCommand) {
  // The byte after WILL, WONT, DO or DONT is an option whatever its value:
  // an IAC there starts no command, so an IAC SB right after it is a
  // subnegotiation, and one of COMPRESS2 is dropped as any other would be.
  for (int command : {WILL, WONT, DO, DONT}) {
    const std::string stream = "before" + bytes({IAC, command, IAC, IAC, SB, 86}) + "zz" + bytes({IAC, SE}) + "after";
    for (std::size_t split : {stream.size(), std::size_t{7}, std::size_t{8}, std::size_t{9}})
      EXPECT_EQ(run(stream, split).data, "beforeafter") << "command " << command << ", split at " << split;
  }
}
