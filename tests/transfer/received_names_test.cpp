// Where received files go and what they are called: the far end's name
// reduced to a plain one, the download folder found from the current
// directory, the free numbered names.
#include <filesystem>

#include "overlay/config/config_values.h"
#include "overlay/transfer/received_names.h"
#include "tests/transfer/transfer_test_support.h"

namespace {

using ReceivedNamesTest = TransferTest;

TEST_F(ReceivedNamesTest, ANameFromTheFarEndBecomesAPlainName) {
  // A result holds at most 64 characters. Of ".tar.gz" only the last extension is kept: 61 letters
  // and ".gz" make 64. The overlong extension is not kept at all, leaving 64 letters.
  const std::string longBase = std::string(300, 'b');
  const struct {
    std::string sent, plain;
  } cases[] = {
      {"report.txt", "report.txt"},
      {"dir/sub/file.zip", "file.zip"},
      {"dir\\sub\\FILE.ZIP", "FILE.ZIP"},
      {"A:NAME.TXT", "NAME.TXT"},
      {"../..", kUnnamedFile},
      {"", kUnnamedFile},
      {"   ", kUnnamedFile},
      {".hidden", "hidden"},
      {"..also", "also"},
      {"name. . .", "name"},
      {"what?*.txt", "what__.txt"},
      {"a|b>c<d\"e", "a_b_c_d_e"},
      {"tab\there\x7f", "tab_here_"},
      {"caf\xe9.txt", "caf\xe9.txt"},  // bytes above 127 are the sender's letters
      {longBase + ".tar.gz", std::string(61, 'b') + ".gz"},
      {longBase + ".averylongextension", std::string(64, 'b')},
  };
  // The failure message shows only the first 40 characters, enough to tell the cases apart.
  for (const auto& c : cases) EXPECT_EQ(plainReceivedName(c.sent), c.plain) << c.sent.substr(0, 40);
}

TEST_F(ReceivedNamesTest, TheDownloadFolderIsFoundFromTheCurrentDirectory) {
  downloadDirectory = "DOWNLOAD";
  EXPECT_EQ(receiveFolder(""), "DOWNLOAD");
  std::filesystem::create_directories(home + "/DOWNLOAD/SUB");
  // From here the download folder is itself the current directory, so a relative "DOWNLOAD" would
  // point one level too deep.
  std::filesystem::current_path(home + "/DOWNLOAD");
  EXPECT_EQ(receiveFolder(""), "") << "the caller made it current";
  downloadDirectory = "download\\";
  EXPECT_EQ(receiveFolder(""), "") << "in either letter case, with its backslash";
  EXPECT_EQ(receiveFolder("SUB"), "SUB");
  // Back at home, absolute folders must come through unchanged, whether written in the host's form
  // or with a drive letter.
  std::filesystem::current_path(home);
  downloadDirectory = "/tmp";
  EXPECT_EQ(receiveFolder(""), "/tmp");
  downloadDirectory = "C:\\";
  EXPECT_EQ(receiveFolder(""), "C:\\");
}

TEST_F(ReceivedNamesTest, TakenNamesAreFoundInAnyLetterCaseAndTheNextNumberIsFree) {
  // The three entries differ in letter case and the last is a folder, yet each uses up its name.
  // With the plain name, .1 and .2 taken, the first free number is 3.
  writeFile("DOWNLOAD/Data.Bin", "x");
  writeFile("DOWNLOAD/DATA.BIN.1", "x");
  std::filesystem::create_directories(home + "/DOWNLOAD/data.bin.2");
  EXPECT_TRUE(nameTaken("DOWNLOAD\\DATA.BIN"));
  EXPECT_TRUE(nameTaken("DOWNLOAD\\data.bin.2")) << "a folder takes a name too";
  EXPECT_FALSE(nameTaken("DOWNLOAD\\DATA.BIN.3"));
  EXPECT_EQ(freeNumberedName("DOWNLOAD", "DATA.BIN"), "DATA.BIN.3");
}

}  // namespace
