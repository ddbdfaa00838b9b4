// What a line asks the user (an SSH password, a host key): asked in the
// idle branch in a box of its own, a secret typed into a masked field that
// never shows it, the answer handed back to the line, the screen put back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/line_notices.h"
#include "core/line_questions.h"
#include "core/main_loop.h"
#include "platform/dos/clock.h"
#include "platform/dos/keyboard.h"
#include "platform/line/line_port.h"
#include "tests/core/support/screen_watch.h"
#include "tests/core/support/spine_fixture.h"
#include "ui/screen.h"

using platform::LineQuestion;
using platform::LineQuestionKind;

namespace {
struct Answered {
  std::uint32_t id;
  std::string text;
  bool given;
};
std::vector<Answered> answered;

bool take(void*, std::uint8_t) { return true; }
void nothing(void*) {}
void answer(void*, std::uint32_t id, std::string_view text, bool given) {
  answered.push_back({id, std::string(text), given});
}
const platform::LineBackendOps kAskingOps = {take,  nullptr, nullptr, nullptr, nullptr, nullptr, nothing, false,
                                             nullptr, answer};

// Whether any picture has the text anywhere on its page.
bool anyPictureHas(const ScreenWatch& watch, const std::string& text) {
  for (const std::string& picture : watch.pictures())
    for (int row = 1; row <= 25; ++row)
      if (pictureText(picture, row, 1, 80).find(text) != std::string::npos) return true;
  return false;
}
}  // namespace

class LineQuestionsTest : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    answered.clear();
    platform::attachLineBackend(1, {&kAskingOps, nullptr});
    watchLineNotices();
  }
  void TearDown() override {
    resetLineNotices();
    platform::setLineNoticeHandler(nullptr);
    platform::setLineQuestionHandler(nullptr);
    SpineTest::TearDown();
  }
  std::uint32_t ask(LineQuestionKind kind, bool hidden, const std::string& text, const std::string& detail = {}) {
    LineQuestion q;
    q.kind = kind;
    q.hidden = hidden;
    q.title = "bob@bbs.example.org:22";
    q.text = text;
    q.detail = detail;
    return platform::lineAsk(*platform::lineForCom(1), q);
  }
  // Keys typed one after another while the program waits.
  void typeLater(const std::vector<std::uint16_t>& keys) {
    std::uint64_t at = platform::monotonicMs();
    for (std::uint16_t key : keys) platform::keyboardPushAt(at += 100, key);
  }
  static constexpr std::uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kBackspace = 0x0E08;
};

TEST_F(LineQuestionsTest, APasswordIsTypedMaskedAndHandedToTheLine) {
  writeAt("the board's screen", 11, 20, 0x07);
  const std::uint32_t id = ask(LineQuestionKind::password, true, "Password:");
  ScreenWatch watch;
  typeLater({'s', 'e', 'c', 'r', 'x', kBackspace, 'e', 't', ' ', kEnter});
  mainLoopPass();
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0].id, id);
  EXPECT_EQ(answered[0].text, "secret ");
  EXPECT_TRUE(answered[0].given);
  EXPECT_TRUE(anyPictureHas(watch, "COM1: bob@bbs.example.org:22"));
  EXPECT_TRUE(anyPictureHas(watch, "Password:"));
  EXPECT_TRUE(anyPictureHas(watch, "*******"));
  for (const char* part : {"sec", "ret", "x"})
    EXPECT_FALSE(anyPictureHas(watch, std::string("*") + part)) << part;
  EXPECT_FALSE(anyPictureHas(watch, "secr"));
  EXPECT_EQ(columns(11, 20, 37), "the board's screen");  // put back
  EXPECT_FALSE(platform::lineQuestion(1, nullptr));
  // Nothing of it in the session notices either.
  for (const auto& call : calls()) EXPECT_EQ(call.text.find("secret"), std::string::npos) << call.text;
}

TEST_F(LineQuestionsTest, EscRefusesAndAPromptWithEchoShowsWhatIsTyped) {
  ask(LineQuestionKind::passphrase, true, "Passphrase for id_ed25519:");
  typeLater({'a', kEsc});
  mainLoopPass();
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_FALSE(answered[0].given);

  ask(LineQuestionKind::prompt, false, "Name:");
  ScreenWatch watch;
  typeLater({'B', 'o', 'b', kEnter});
  mainLoopPass();
  ASSERT_EQ(answered.size(), 2u);
  EXPECT_EQ(answered[1].text, "Bob");
  EXPECT_TRUE(answered[1].given);
  EXPECT_TRUE(anyPictureHas(watch, "Bob"));
}

TEST_F(LineQuestionsTest, AnUnknownHostKeyIsShownWithItsFingerprint) {
  const std::string print = "ED25519 SHA256:6gdF6B+QeI1ulJUYlS/wZLEV6VNFW5K1GwZ2R2sT06E";
  struct Case {
    std::uint16_t key;
    bool trusted;
  };
  for (const Case c : {Case{'y', true}, Case{'N', false}, Case{kEsc, false}}) {
    answered.clear();
    ask(LineQuestionKind::hostKey, false, "The host's key is not known. Trust it and remember it?", print);
    ScreenWatch watch;
    typeLater({'x', kEnter, c.key});  // only Y, N and Esc answer
    mainLoopPass();
    ASSERT_EQ(answered.size(), 1u) << c.key;
    EXPECT_EQ(answered[0].given, c.trusted) << c.key;
    EXPECT_EQ(answered[0].text, c.trusted ? "yes" : "") << c.key;
    EXPECT_TRUE(anyPictureHas(watch, print));
  }
}

// The dialing directory's password answers the first password question
// unseen; the next (it was wrong) goes to the user. A question the line
// withdrew before the idle branch came is not asked.
TEST_F(LineQuestionsTest, AnOfferedPasswordAnswersOnceAndAWithdrawnQuestionIsNotAsked) {
  offerLinePassword("from the directory");
  ask(LineQuestionKind::passphrase, true, "Passphrase for id_rsa:");
  typeLater({'p', kEnter});
  mainLoopPass();
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0].text, "p");  // a passphrase is not the entry's password

  ScreenWatch watch;
  ask(LineQuestionKind::password, true, "Password:");
  mainLoopPass();
  ASSERT_EQ(answered.size(), 2u);
  EXPECT_EQ(answered[1].text, "from the directory");
  EXPECT_FALSE(anyPictureHas(watch, "Password:"));

  ask(LineQuestionKind::password, true, "Wrong password. Password:");
  typeLater({'u', kEnter});
  mainLoopPass();
  ASSERT_EQ(answered.size(), 3u);
  EXPECT_EQ(answered[2].text, "u");

  const std::uint32_t id = ask(LineQuestionKind::password, true, "Password:");
  platform::lineWithdrawQuestion(*platform::lineForCom(1), id);
  watch.clear();
  mainLoopPass();
  EXPECT_EQ(answered.size(), 3u);
  EXPECT_FALSE(anyPictureHas(watch, "Password:"));
  EXPECT_FALSE(platform::lineAnswerQuestion(1, id, "late"));
}
