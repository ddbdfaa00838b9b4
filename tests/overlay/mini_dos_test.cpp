// Mini-DOS (entry 17): its commands on a small tree inside the home
// directory, and every way a name could lead out of it refused, with
// nothing outside read, written, made or taken away.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ground/overlay_loader.h"
#include "overlay/tools/home_paths.h"
#include "tests/overlay/tool_fixture.h"

namespace fs = std::filesystem;

namespace {

// The one message a refused command must show. A command that fails for another reason, such as a
// missing file, doesn't pass as refused.
constexpr const char* kRefused = "Access denied: outside the home directory";

// Each test gets a home directory with a sample tree and, beside it, a folder that must stay as it
// was. Tests type commands through commands(), read the answer from lastScreen() and compare
// outsideState() before and after.
class MiniDosTest : public ToolTest {
 protected:
  // The base class goes first, because the paths below are built from home.
  void SetUp() override {
    ToolTest::SetUp();
    // Outside the home directory: a folder beside it, with a file.
    outside_ = fs::path(home).parent_path() / (fs::path(home).filename().string() + "-outside");
    // This makes outside_ itself as well. The folder "deep" stays empty, so that an RD that
    // reached it would succeed and be noticed.
    fs::create_directories(outside_ / "deep");
    // The unnamed stream is closed at the end of the statement, so the text is on disk before a
    // test reads it. The refusal test looks for these words on the screen.
    std::ofstream(outside_ / "secret.txt") << "not for mini-DOS\n";
    // The literal is split after \x1A because a hex escape takes in as many hex digits as follow,
    // and the "a" of "after" is one.
    writeFile("NOTES.TXT", "line one\r\nline two\r\n\x1A" "after the end\r\n");
    // The size, 723, is what the DIR test looks for in its listing.
    writeFile("PHONE/TELVOR.DIR", std::string(723, 'd'));
    // Three links for three cases: a folder outside, a file outside, and a file that is inside
    // after all.
    fs::create_symlink(outside_, fs::path(home) / "out");
    fs::create_symlink(outside_ / "secret.txt", fs::path(home) / "secret-link");
    fs::create_symlink(fs::path(home) / "NOTES.TXT", fs::path(home) / "inside-link");
  }
  void TearDown() override {
    // With an error code the removal doesn't throw, so the base class still cleans up after it.
    std::error_code ignored;
    fs::remove_all(outside_, ignored);
    ToolTest::TearDown();
  }
  // Runs the commands, then EXIT; the screen must come back as it was.
  void commands(const std::vector<std::string>& lines) {
    // All lines go into one run, so a CD holds for the lines after it. A line may hold a CR of its
    // own, to add the keys that answer a question.
    Keys keys;
    for (const std::string& line : lines) keys = keys + keysFor(line + "\r");
    EXPECT_EQ(runTool(ovl::miniDos, keys + keysFor("exit\r")), 0);
    EXPECT_TRUE(screenAsRemembered());
  }
  // The rows of the last picture before EXIT.
  std::string lastScreen() const {
    // With no picture taken this gives an empty text, so a search for a message fails instead of
    // back() being called on an empty list.
    return watch.pictures().empty() ? std::string() : pictureRows(watch.pictures().back());
  }
  // What the outside holds, to see that nothing there changed.
  std::string outsideState() const {
    // Paths and contents joined in one text: a file made, renamed or deleted changes the paths, a
    // file written changes the contents. A mere read leaves no trace here, which is why the
    // refusal test also searches the screen.
    std::string state;
    for (const auto& e : fs::recursive_directory_iterator(outside_)) {
      state += e.path().string() + "\n";
      if (e.is_regular_file()) {
        std::ifstream in(e.path());
        std::stringstream bytes;
        bytes << in.rdbuf();
        state += bytes.str() + "\n";
      }
    }
    return state;
  }
  fs::path outside_;
};

TEST_F(MiniDosTest, EveryNameThatLeavesTheHomeDirectoryIsRefused) {
  // Taken once, before the first case, so damage done by one case shows in that case and in those
  // after it.
  const std::string outsideBefore = outsideState();
  const std::string up = "..\\" + outside_.filename().string();
  const struct {
    const char* what;
    std::string command;
  } cases[] = {
      {"up out of home", "cd .."},
      {"up and into a folder beside it", "cd " + up},
      {"up with slashes", "cd ../" + outside_.filename().string()},
      {"an absolute host path", "cd /etc"},
      {"the host root", "cd /"},
      {"a drive and an absolute path", "type C:/etc/hostname"},
      {"a symbolic link to a folder outside", "cd out"},
      {"through that link", "type out\\secret.txt"},
      {"a symbolic link to a file outside", "type secret-link"},
      {"down and up again past home", "type PHONE\\..\\..\\" + outside_.filename().string() + "\\secret.txt"},
      {"a listing of the folder above", "dir .."},
      {"a listing of a host folder", "dir /etc/*.*"},
      {"copying out", "copy NOTES.TXT " + up},
      {"copying out through a link", "copy NOTES.TXT out"},
      {"copying in from outside", "copy " + up + "\\secret.txt"},
      {"copying over a link to a file outside", "copy NOTES.TXT secret-link"},
      {"deleting outside", "del " + up + "\\secret.txt"},
      {"deleting outside with a mask", "del " + up + "\\*.*"},
      {"deleting through a link", "del out\\secret.txt"},
      {"renaming outside", "ren " + up + "\\secret.txt x.txt"},
      {"making a folder outside", "md " + up + "\\new"},
      {"making a folder through a link", "md out\\new"},
      {"removing a folder outside", "rd " + up + "\\deep"},
      {"removing the home directory", "rd \\..\\" + fs::path(home).filename().string()},
  };
  // A new run of mini-DOS for each case, with the pictures cleared, so that the last screen
  // belongs to this command and no earlier CD changes where the name starts.
  for (const auto& c : cases) {
    watch.clear();
    commands({c.command});
    EXPECT_NE(lastScreen().find(kRefused), std::string::npos) << c.what << ": " << c.command << "\n" << lastScreen();
    EXPECT_EQ(lastScreen().find("not for mini-DOS"), std::string::npos) << c.what;
    EXPECT_EQ(outsideState(), outsideBefore) << c.what;
  }
  // The last case names home itself by way of its parent, so what home held must still be there.
  EXPECT_TRUE(fs::exists(fs::path(home) / "NOTES.TXT"));
}

TEST_F(MiniDosTest, TheResolverKeepsToTheHomeDirectory) {
  const fs::path h = toolHome();
  fs::path out;
  // The first path is the home directory, the second the folder a relative name starts from. A
  // lone backslash means home, while "/" further down is the host's root and is refused.
  EXPECT_TRUE(resolveInsideHome(h, h, "\\", out));
  EXPECT_EQ(out, h);
  EXPECT_TRUE(resolveInsideHome(h, h / "PHONE", "..", out));
  EXPECT_EQ(out, h);
  EXPECT_TRUE(resolveInsideHome(h, h, "phone\\telvor.dir", out)) << "any letter case";
  // The result has the spelling on the disk, not the one typed.
  EXPECT_EQ(out, h / "PHONE" / "TELVOR.DIR");
  EXPECT_TRUE(resolveInsideHome(h, h, "inside-link", out)) << "a link that stays inside";
  // The link has been followed: the result is the file it leads to, so a check on the result is a
  // check on the real place.
  EXPECT_EQ(out, h / "NOTES.TXT");
  EXPECT_TRUE(resolveInsideHome(h, h, (h / "PHONE").string(), out)) << "a host path inside";
  EXPECT_TRUE(resolveInsideHome(h, h, "NEW\\FILE.TXT", out)) << "a name not made yet";
  EXPECT_EQ(out, h / "NEW" / "FILE.TXT");
  for (const char* typed : {"..", "../x", "/etc", "/", "out", "out/secret.txt", "secret-link", "\\..", "C:\\.."})
    EXPECT_FALSE(resolveInsideHome(h, h, typed, out)) << typed;
  // A folder whose name starts as home's does is not inside it.
  EXPECT_FALSE(liesInside(h, fs::path(h.string() + "-outside")));
  // The entry itself: a link to outside may be taken away, not followed.
  EXPECT_TRUE(resolveEntryInsideHome(h, h, "secret-link", out));
  // The result is the link, not its target. resolveInsideHome refused this same name above,
  // because it follows the link.
  EXPECT_EQ(out, h / "secret-link");
  // "." and "\\" stay inside, yet are refused here: they name home itself, not an entry in it. A
  // link in the middle of a path, as in "out\\secret.txt", is still followed and so refused.
  for (const char* typed : {"..", ".", "\\", "../secret.txt", "out\\secret.txt"})
    EXPECT_FALSE(resolveEntryInsideHome(h, h, typed, out)) << typed;
}

TEST_F(MiniDosTest, TheCommandsWorkInsideTheHomeDirectory) {
  commands({"md sub", "copy notes.txt sub", "cd SUB", "ren notes.txt kept.txt", "copy kept.txt again.txt",
            "del again.txt", "type kept.txt", "cd ..", "dir phone"});
  const std::string screen = lastScreen();
  EXPECT_TRUE(fs::is_regular_file(fs::path(home) / "sub" / "kept.txt"));
  EXPECT_FALSE(fs::exists(fs::path(home) / "sub" / "again.txt"));
  // The copy holds the bytes after Ctrl-Z too, although TYPE of the same file stops there.
  EXPECT_EQ(readFile("sub/kept.txt"), readFile("NOTES.TXT")) << "copied byte for byte";
  EXPECT_NE(screen.find("\\sub>type kept.txt\nline one\nline two\n\\sub>cd .."), std::string::npos)
      << "TYPE stops at Ctrl-Z\n" << screen;
  EXPECT_NE(screen.find(" Directory of \\PHONE"), std::string::npos) << screen;
  EXPECT_NE(screen.find("TELVOR.DIR                                723  "), std::string::npos) << screen;
  EXPECT_NE(screen.find("1 file(s)"), std::string::npos);

  watch.clear();
  // Goes on with the tree the first run left. "rd sub" fails because sub still holds kept.txt and
  // inner, "rd \\sub\\inner" because it is the current directory. After "cd \\" the same folder
  // can go.
  commands({"md sub\\inner", "rd sub", "cd sub\\inner", "rd \\sub\\inner", "cd \\", "rd sub\\inner", "nonsense",
            "del nothing.txt"});
  const std::string second = lastScreen();
  EXPECT_NE(second.find("Invalid path, not directory, or directory not empty"), std::string::npos) << second;
  EXPECT_NE(second.find("Attempt to remove current directory"), std::string::npos);
  EXPECT_NE(second.find("Bad command or file name"), std::string::npos);
  EXPECT_NE(second.find("File not found"), std::string::npos);
  EXPECT_FALSE(fs::exists(fs::path(home) / "sub" / "inner"));
}

TEST_F(MiniDosTest, DeletingEverythingAsksFirstAndALinkIsDeletedNotItsFile) {
  writeFile("box/a.txt", "a");
  writeFile("box/b.txt", "b");
  // Other keys than Y, N and Esc do not answer.
  commands({"del box\\*.*\rxn"});
  EXPECT_TRUE(fs::exists(fs::path(home) / "box" / "a.txt"));
  EXPECT_NE(lastScreen().find("Are you sure (Y/N)? N"), std::string::npos) << lastScreen();
  watch.clear();
  remember();
  // Typed by hand, since commands() would put a CR after the "y", which answers by itself.
  press(keysFor("del box\\*.*\ry") + keysFor("del secret-link\rexit\r"));
  callOverlay(ovl::miniDos);
  EXPECT_FALSE(fs::exists(fs::path(home) / "box" / "a.txt"));
  // symlink_status looks at the link itself. A plain exists() would follow it and find the file
  // outside, which is still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(home) / "secret-link")));
  EXPECT_TRUE(fs::exists(outside_ / "secret.txt")) << "the file the link led to is not touched";
}

TEST_F(MiniDosTest, OverwritingAsksAndLongOutputStopsEachScreenful) {
  std::string many;
  for (int i = 1; i <= 60; ++i) many += "row " + std::to_string(i) + "\r\n";
  writeFile("MANY.TXT", many);
  writeFile("OLD.TXT", "old");
  remember();
  // "n" answers the overwrite question. In the listing the space passes the first stop and Esc
  // ends it at the second, so of 60 rows the first 46 are shown, two screenfuls of 23.
  press(keysFor("copy notes.txt old.txt\rn") + keysFor("type many.txt\r ") + Keys{kEsc} + keysFor("exit\r"));
  callOverlay(ovl::miniDos);
  EXPECT_TRUE(screenAsRemembered());
  EXPECT_EQ(readFile("OLD.TXT"), "old") << "N keeps the file";
  EXPECT_TRUE(shown("-- More: a key goes on, Esc stops --"));
  EXPECT_TRUE(shown("row 23"));
  EXPECT_TRUE(shown("row 46"));
  EXPECT_FALSE(shown("row 47")) << "Esc at the second stop ends the listing";
}

}  // namespace
