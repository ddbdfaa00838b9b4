// The Debian package that cpack built (the fixture package_build): what it
// holds and depends on, what lintian says of it, and the programs and pages
// run from a scratch root it was unpacked into.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "tests/support/needed_tools.h"
#include "tests/support/run_command.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using test_tools::runCommand;
using test_tools::shellQuoted;

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TELVOR_NEED_PROGRAMS("dpkg-deb");
    const char* build = std::getenv("TELVOR_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "TELVOR_BUILD_DIR is not set (CTest sets it)";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(build) / "package", ec))
      if (entry.path().extension() == ".deb") deb = entry.path();
    ASSERT_FALSE(deb.empty()) << "no .deb in " << build << "/package (the test package_build makes it)";
  }
  void TearDown() override {
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
  }
  // dpkg -x into a new scratch folder.
  void unpack() {
    char pattern[] = "/tmp/telvor-deb-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    const auto x = runCommand("dpkg-deb -x " + shellQuoted(deb.string()) + ' ' + shellQuoted(root.string()));
    ASSERT_EQ(x.status, 0) << x.out;
  }
  std::string field(const char* name) {
    return runCommand("dpkg-deb -f " + shellQuoted(deb.string()) + ' ' + name).out;
  }
  fs::path deb, root;
};

TEST_F(PackageTest, HoldsTheProgramsOverlayPagesAndDefaultFilesAndNoScripts) {
  unpack();
  for (const char* file : {"usr/bin/telvor", "usr/bin/dirconv", "usr/bin/Telvor.OVR", "usr/share/telvor/TELVOR.HLP",
                           "usr/share/telvor/SCRIPT/LOGON.SCR", "usr/share/man/man1/telvor.1.gz",
                           "usr/share/man/man1/dirconv.1.gz", "usr/share/man/man5/telvor.cfg.5.gz",
                           "usr/share/doc/telvor/copyright", "usr/share/doc/telvor/changelog.gz"})
    EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
  // Nothing outside the package's own paths.
  for (const auto& entry : fs::directory_iterator(root)) EXPECT_EQ(entry.path().filename(), "usr");
  // The control part holds the control file and the checksums only: no
  // maintainer script that could write elsewhere at install time.
  const auto control = runCommand("dpkg-deb --ctrl-tarfile " + shellQuoted(deb.string()) + " | tar -t | sort");
  ASSERT_EQ(control.status, 0) << control.out;
  EXPECT_EQ(control.out, "./control\n./md5sums\n");
}

TEST_F(PackageTest, DependsOnTheRuntimeLibrariesTheProgramsLink) {
  EXPECT_EQ(field("Package"), "telvor\n");
  EXPECT_EQ(field("Version"), std::string(TELVOR_VERSION) + '\n');
  const std::string depends = field("Depends");
  for (const char* library : {"libtelnet", "libasound2", "libphonenumber", "libicu", "libc6", "libstdc++6"})
    EXPECT_THAT(depends, HasSubstr(library)) << depends;
  // Build tools and headers are no runtime dependency.
  EXPECT_THAT(depends, ::testing::Not(HasSubstr("-dev"))) << depends;
}

TEST_F(PackageTest, LintianFindsNoError) {
  TELVOR_NEED_PROGRAMS("lintian");
  const auto lint = runCommand("lintian --tag-display-limit 0 " + shellQuoted(deb.string()));
  std::istringstream lines(lint.out);
  std::string errors;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("E: ", 0) == 0) errors += line + '\n';
    else if (!line.empty()) std::cout << "lintian: " << line << '\n';
  }
  EXPECT_EQ(errors, "");
  // A failure of lintian itself shows as a non-zero end without an error tag.
  EXPECT_EQ(lint.status, 0) << lint.out;
}

TEST_F(PackageTest, ProgramsAndPagesWorkFromAScratchRoot) {
  TELVOR_NEED_PROGRAMS("man");
  unpack();
  const std::string bin = (root / "usr" / "bin").string();
  const auto version = runCommand(shellQuoted(bin + "/telvor") + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "telvor " + std::string(TELVOR_VERSION) + '\n');
  const auto help = runCommand(shellQuoted(bin + "/dirconv") + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("Usage: dirconv"));

  const struct {
    const char* page;
    const char* says;
  } pages[] = {
      {"man1/telvor.1.gz", "Overlay Error"},
      {"man1/dirconv.1.gz", "PHONE\\TELVOR.DIR"},
      {"man5/telvor.cfg.5.gz", "remote_requests"},
  };
  for (const auto& p : pages) {
    const std::string path = (root / "usr" / "share" / "man" / p.page).string();
    const auto page = runCommand("MANWIDTH=80 MAN_KEEP_FORMATTING= MANPAGER=cat PAGER=cat man -l " + shellQuoted(path));
    EXPECT_EQ(page.status, 0) << p.page << ": " << page.out;
    EXPECT_THAT(page.out, HasSubstr(p.says)) << p.page;
    EXPECT_THAT(page.out, ::testing::Not(HasSubstr("warning"))) << p.page;
  }
}

}  // namespace
