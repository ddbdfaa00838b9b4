// Message encryption (entry 40): a round trip, a wrong key and a damaged
// text refused, and the window: the text sent to the board decrypts with
// the key, and the key is nowhere afterwards.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ground/overlay_loader.h"
#include "overlay/tools/message_crypt.h"
#include "tests/overlay/tool_fixture.h"

namespace {

TEST(MessageCrypt, ARoundTripAndAWrongKeyRefused) {
  std::string text, back;
  ASSERT_TRUE(encryptMessage("our key", "Meet at the usual board, 10 pm.", text));
  EXPECT_EQ(text.substr(0, kMessagePrefix.size()), kMessagePrefix);
  EXPECT_EQ(text.find("Meet"), std::string::npos);
  EXPECT_EQ(decryptMessage("our key", text, back), DecryptResult::ok);
  EXPECT_EQ(back, "Meet at the usual board, 10 pm.");

  back = "untouched";
  EXPECT_EQ(decryptMessage("our kex", text, back), DecryptResult::wrongKeyOrDamaged);
  EXPECT_EQ(decryptMessage("", text, back), DecryptResult::wrongKeyOrDamaged);
  EXPECT_EQ(back, "untouched");

  // The same message twice is two different texts (salt and nonce).
  std::string again;
  ASSERT_TRUE(encryptMessage("our key", "Meet at the usual board, 10 pm.", again));
  EXPECT_NE(again, text);
}

TEST(MessageCrypt, ADamagedTextIsRefusedAndAWrappedOneStillReads) {
  std::string text, back;
  ASSERT_TRUE(encryptMessage("k", "code page 437: \xDB\xB2\xB1\xB0", text));
  // Every byte of the sealed part changed in turn is noticed.
  for (std::size_t at = kMessagePrefix.size(); at < text.size() - 2; at += 17) {
    std::string damaged = text;
    damaged[at] = damaged[at] == 'A' ? 'B' : 'A';
    EXPECT_NE(decryptMessage("k", damaged, back), DecryptResult::ok) << at;
  }
  const struct {
    const char* what;
    std::string text;
  } notMessages[] = {{"empty", ""},
                     {"plain text", "hello there"},
                     {"the prefix alone", std::string(kMessagePrefix)},
                     {"too short to hold a seal", std::string(kMessagePrefix) + "AAAA"},
                     {"not base64", std::string(kMessagePrefix) + "!!!!"}};
  for (const auto& c : notMessages) EXPECT_EQ(decryptMessage("k", c.text, back), DecryptResult::notAMessage) << c.what;
  // A board that wrapped it and indented it.
  std::string wrapped = text.substr(0, 20) + "\r\n   " + text.substr(20, 20) + " \n" + text.substr(40);
  EXPECT_EQ(decryptMessage("k", wrapped, back), DecryptResult::ok);
  EXPECT_EQ(back, "code page 437: \xDB\xB2\xB1\xB0");
  // The longest message still gives a text for one field.
  ASSERT_TRUE(encryptMessage("k", std::string(kLongestMessage, 'm'), text));
  EXPECT_LE(text.size(), 255u);
}

class MessageWindowTest : public ToolTest {
 protected:
  // Every file the home directory holds, read whole.
  std::string allFiles() const {
    std::string all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home))
      if (e.is_regular_file()) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        all += bytes.str();
      }
    return all;
  }
};

TEST_F(MessageWindowTest, TheTextSentDecryptsWithTheKeyAndTheKeyIsKeptNowhere) {
  openRecordingLine();
  EXPECT_EQ(runTool(ovl::messageEncryption, keysFor("eswordfish\rswordfish\rsee you at 10\rs")), 1);
  EXPECT_TRUE(screenAsRemembered());
  const std::string sent = takeSent();
  ASSERT_EQ(sent.substr(0, kMessagePrefix.size()), kMessagePrefix) << sent;
  std::string message;
  EXPECT_EQ(decryptMessage("swordfish", sent, message), DecryptResult::ok);
  EXPECT_EQ(message, "see you at 10");
  EXPECT_FALSE(shown("swordfish")) << "the key never shows";
  EXPECT_TRUE(shown("*********"));

  // Decrypting it in the window: the message shows; with a wrong key, why not.
  watch.clear();
  EXPECT_EQ(runTool(ovl::messageEncryption, keysFor("d" + sent + "\rswordfish\r ")), 1);
  EXPECT_TRUE(shown("see you at 10"));
  EXPECT_TRUE(screenAsRemembered());
  watch.clear();
  EXPECT_EQ(runTool(ovl::messageEncryption, keysFor("d" + sent + "\rswordfisk\r ")), 0);
  EXPECT_TRUE(shown("Wrong key, or the text is damaged."));
  EXPECT_FALSE(shown("see you at 10"));
  EXPECT_EQ(allFiles().find("swordfish"), std::string::npos) << "no file holds the key";
}

TEST_F(MessageWindowTest, KeysThatDifferAreAskedAgainAndEscSendsNothing) {
  openRecordingLine();
  // The keys after the box come once it has gone, so that the window is
  // seen waiting for them.
  remember();
  press(keysFor("ekey one\rkey two\r"));
  press(keysFor("k\rk\rhello\r") + Keys{kEsc}, 3000);
  EXPECT_EQ(callOverlay(ovl::messageEncryption), 0);
  ASSERT_FALSE(watch.boxes().empty());
  EXPECT_EQ(watch.boxes()[0].line1, "The two keys differ");
  EXPECT_TRUE(shown("The encrypted text:"));
  EXPECT_EQ(takeSent(), "") << "Esc leaves without sending";
  EXPECT_TRUE(screenAsRemembered());
}

}  // namespace
