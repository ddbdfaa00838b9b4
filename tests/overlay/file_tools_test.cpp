// The directory lister (38) and the binary reader (35): what they show of
// folders and files inside the home directory, paged, and nothing outside.
#include <filesystem>
#include <string>

#include "ground/overlay_loader.h"
#include "tests/overlay/tool_fixture.h"

namespace fs = std::filesystem;

namespace {

namespace scan = platform::scan;

// Adds nothing to ToolTest; it gives these tests a suite name of their own.
class FileToolsTest : public ToolTest {};

TEST_F(FileToolsTest, TheListerShowsSizesAndDatesPagedAndOpensFolders) {
  // A seven-digit size, so the listing has to place two thousands separators.
  writeFile("PHONE/TELVOR.DIR", std::string(1234567, 'd'));
  // Counting from 101 keeps the names at three digits, so F101 to F130 sort in number order. File
  // i holds i bytes, which makes F101.TXT one byte long.
  for (int i = 1; i <= 30; ++i) writeFile("PHONE/F" + std::to_string(100 + i) + ".TXT", std::string(i, 'x'));
  fs::create_directory(fs::path(home) / "PHONE" / "OLD");
  // "phone" in any case; PgDn, Home, Enter on the folder OLD (first, with
  // ".." before it), Enter on ".." back, Esc.
  EXPECT_EQ(runTool(ovl::directoryLister, Keys{extKey(scan::end)} + Keys(14, kBackspace) + keysFor("phone\r") +
                                              Keys{extKey(scan::pgDn), extKey(scan::home), extKey(scan::down), kEnter,
                                                   kEnter, kEsc}),
            1);
  EXPECT_TRUE(screenAsRemembered());
  const std::string first = pictureRows(pictureWith("page 1 of 2"));
  EXPECT_NE(first.find("Directory of \\PHONE"), std::string::npos) << first;
  EXPECT_NE(first.find(" ..  "), std::string::npos);
  EXPECT_NE(first.find(" OLD                                                   <DIR>  "), std::string::npos) << first;
  EXPECT_NE(first.find(" F101.TXT                                                  1  "), std::string::npos) << first;
  // The 30 small files add up to 465 bytes, and 465 + 1,234,567 = 1,235,032. The folder OLD and
  // the \"..\" row are not counted among the 31 files.
  EXPECT_NE(first.find("31 file(s), 1,235,032 bytes"), std::string::npos) << first;
  const std::string second = pictureRows(pictureWith("page 2 of 2"));
  EXPECT_NE(second.find(" TELVOR.DIR                                        1,234,567  "), std::string::npos) << second;
  EXPECT_TRUE(shown("Directory of \\PHONE\\OLD"));
}

TEST_F(FileToolsTest, TheListerRefusesFoldersOutsideTheHomeDirectory) {
  // The link's own name lies inside the home directory and only its target outside, so comparing
  // the typed text alone would not refuse it.
  fs::create_symlink("/etc", fs::path(home) / "etc-link");
  for (const char* typed : {"..", "/etc", "etc-link", "\\..\\.."}) {
    // Forgets the boxes of the previous name, so that boxes()[0] below belongs to this one.
    watch.clear();
    runTool(ovl::directoryLister, Keys{extKey(scan::end), kBackspace} + keysFor(std::string(typed) + "\r") + Keys{kEsc});
    // An ASSERT, because the next line reads the first box.
    ASSERT_FALSE(watch.boxes().empty()) << typed;
    EXPECT_EQ(watch.boxes()[0].line1, "Not inside the home directory") << typed;
    EXPECT_FALSE(shown("Directory of /")) << typed;
    EXPECT_TRUE(screenAsRemembered()) << typed;
  }
}

TEST_F(FileToolsTest, TheBinaryReaderShowsOffsetsHexAndCharacters) {
  std::string bytes;
  // Each byte equals the low byte of its offset, so a row can be checked from its address: the row
  // at 160h starts with 60.
  for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>(i % 256));
  // Starts at offset 1000, which is 3E8h, the ninth place of the row at 3E0h. The file is then
  // 1,005 bytes long.
  bytes += "Hello";
  writeFile("DOWNLOAD/DATA.BIN", bytes);
  EXPECT_EQ(runTool(ovl::binaryReader, keysFor("download\\data.bin\r") +
                                           Keys{extKey(scan::down), extKey(scan::pgDn), extKey(scan::end), kEsc}),
            1);
  EXPECT_TRUE(screenAsRemembered());
  const std::string top = pictureRows(pictureWith("00000000  "));
  EXPECT_NE(top.find("\\DOWNLOAD\\DATA.BIN, 1,005 bytes"), std::string::npos) << top;
  EXPECT_NE(top.find("00000000  00 01 02 03 04 05 06 07-08 09 0A 0B 0C 0D 0E 0F  \xFA\x01\x02\x03"), std::string::npos)
      << "a zero shows as a middle dot";
  EXPECT_NE(top.find("00000040  40 41 42 43 44 45 46 47-48 49 4A 4B 4C 4D 4E 4F  @ABCDEFGHIJKLMNO"), std::string::npos);
  EXPECT_TRUE(shown("00000010  10 11")) << "Down: a row on";
  // Down left row 1 on top and PgDn adds 21, giving row 22, or 160h. The literal is split after
  // \\xBA because the zeros that follow would otherwise be read as part of the hex escape.
  EXPECT_TRUE(shown("\xBA" "00000160  60 61")) << "PgDn: 21 rows on from the second";
  // End: the last page, from 2A0h, with the bytes up to 999 and "Hello"
  // on its last row.
  const std::string end = pictureRows(pictureWith("000003E0"));
  // Row 3E0h is the last one, and the page holds 21 rows, so its top is 20 rows (140h) earlier, at
  // 2A0h.
  EXPECT_NE(end.find("\xBA" "000002A0  A0 A1"), std::string::npos) << end;
  // Thirteen bytes are on this row: E0 to E7, then Hello. The three missing ones are blanks in
  // both the hex and the character column.
  EXPECT_NE(end.find("000003E0  E0 E1 E2 E3 E4 E5 E6 E7-48 65 6C 6C 6F           "
                     "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7Hello   "),
            std::string::npos)
      << end;
}

TEST_F(FileToolsTest, TheBinaryReaderOpensOnlyFilesInsideTheHomeDirectory) {
  fs::create_symlink("/etc/hostname", fs::path(home) / "host-link");
  // What is typed and the first line of the box that must answer it. The first three lead outside
  // the home directory; the last two stay inside but name a folder and a missing file.
  const struct {
    const char* typed;
    const char* told;
  } cases[] = {{"/etc/hostname", "Not inside the home directory"},
               {"..\\x", "Not inside the home directory"},
               {"host-link", "Not inside the home directory"},
               {"PHONE", "That is a folder"},
               {"NOSUCH.BIN", "Cannot open the file"}};
  // Made before the loop so that PHONE is refused for being a folder and not for being absent.
  fs::create_directory(fs::path(home) / "PHONE");
  for (const auto& c : cases) {
    watch.clear();
    // The reader returns 0 when it opened nothing, where the test above gets 1 after a file was
    // shown.
    EXPECT_EQ(runTool(ovl::binaryReader, keysFor(std::string(c.typed) + "\r") + Keys{kEsc}), 0) << c.typed;
    ASSERT_FALSE(watch.boxes().empty()) << c.typed;
    EXPECT_EQ(watch.boxes()[0].line1, c.told) << c.typed;
    EXPECT_TRUE(screenAsRemembered()) << c.typed;
  }
}

}  // namespace
