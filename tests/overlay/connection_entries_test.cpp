// The entries the connection set-up and the menus run for the dialer: an
// entry's own terminal (50) and line settings (49), given back after the
// call, and "@CANCELAUTO" (33).
#include <gtest/gtest.h>

#include <string>

#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "ground/dir_entry.h"
#include "overlay/directory/board_settings.h"
#include "overlay/directory/directory_state.h"
#include "overlay/entries.h"
#include "serial/driver.h"
#include "tests/overlay/dialer_support.h"

namespace {

using ConnectionEntriesTest = DialerTest;

// These checks need no fixture, because each parser only turns a text into a result and reports
// acceptance through its return value. Case and an inner space don't matter, so "VT 100" counts as
// vt100, but the whole text has to match: "ANSI-BBS" is refused although it begins with a known
// name.
TEST(BoardSettings, TheTextsOfTheTerminalAndTheLine) {
  const struct {
    const char* text;
    bool taken;
    std::uint8_t kind;
  } terminals[] = {{"ANSI", true, terminalAnsi},   {"vt100", true, terminalVt100}, {"Avatar", true, terminalAvatar},
                   {"RAW", true, terminalRaw},      {"VT 100", true, terminalVt100}, {"VT52", false, 0},
                   {"", false, 0},                  {"ANSI-BBS", false, 0}};
  for (const auto& t : terminals) {
    std::uint8_t kind = 99;
    EXPECT_EQ(terminalKindFromText(t.text, kind), t.taken) << t.text;
    // The kind is compared only for accepted texts, so the 0 in the refused rows is filler.
    if (t.taken) {
      EXPECT_EQ(kind, t.kind) << t.text;
    }
  }
  // "24008N2" has to split without a space into 2400 and 8N2, while a lone "7E1" gives framing and
  // no speed. "70000" is refused, being above 65535, the most a 16-bit speed can hold.
  const struct {
    const char* text;
    bool taken;
    std::uint16_t speed;  // 0: none given
    const char* framing;  // "": none given
  } lines[] = {
      {"19200", true, 19200, ""},  {"7E1", true, 0, "7E1"},     {"2400 7e1", true, 2400, "7E1"},
      {"24008N2", true, 2400, "8N2"}, {"5M2", true, 0, "5M2"},   {"300", true, 300, ""},
      {"9E1", false, 0, ""},       {"8X1", false, 0, ""},       {"8N3", false, 0, ""},
      {"1", false, 0, ""},         {"70000", false, 0, ""},     {"fast", false, 0, ""},
      {"", false, 0, ""},
  };
  for (const auto& l : lines) {
    // A fresh object for each row keeps a speed or framing taken from an earlier text from passing
    // as this one's.
    BoardLineSettings got;
    EXPECT_EQ(lineSettingsFromText(l.text, got), l.taken) << l.text;
    if (!l.taken) continue;
    EXPECT_EQ(got.hasSpeed, l.speed != 0) << l.text;
    if (l.speed) {
      EXPECT_EQ(got.speed, l.speed) << l.text;
    }
    // An empty framing string starts with its terminating 0, which stands for "not given" here.
    EXPECT_EQ(got.hasFraming, l.framing[0] != 0) << l.text;
    if (l.framing[0]) {
      // For "2400 7e1" the expected "7E1" yields 7, 'E' and 1, so a lower-case parity letter has
      // to come back as a capital.
      EXPECT_EQ(got.dataBits, l.framing[0] - '0') << l.text;
      EXPECT_EQ(got.parity, l.framing[1]) << l.text;
      EXPECT_EQ(got.stopBits, l.framing[2] - '0') << l.text;
    }
  }
}

TEST_F(ConnectionEntriesTest, AnEntrysTerminalAndLineHoldForItsCallAndAreGivenBack) {
  // This sets 38400, N, 8, 1 on the line, the values expected back at the end, so it has to come
  // before the first text is applied.
  openModem();
  terminalOptions.terminalKind = terminalAnsi;
  EXPECT_EQ(callOverlayText(ovl::connectionText50, "AVATAR", 1), 1);
  EXPECT_EQ(callOverlayText(ovl::connectionText49, "2400 7E1", 1), 1);
  EXPECT_EQ(terminalOptions.terminalKind, terminalAvatar);
  EXPECT_EQ(terminalOptions.lineBaud, 2400);
  EXPECT_EQ(terminalOptions.lineParity, 'E');
  EXPECT_EQ(terminalOptions.lineDataBits, 7);
  // A second board's texts over the first's still give the setup's back.
  EXPECT_EQ(callOverlayText(ovl::connectionText50, "vt100", 1), 1);
  EXPECT_EQ(callOverlayText(ovl::connectionText49, "8N1", 1), 1);
  EXPECT_EQ(terminalOptions.lineBaud, 2400) << "only the framing was given";

  // The values given back must be those from before the first text. Had the second pair of texts
  // saved what it found, Avatar and 2400 would return here instead of ANSI and 38400.
  givePerBoardSettingsBack();
  EXPECT_EQ(terminalOptions.terminalKind, terminalAnsi);
  EXPECT_EQ(terminalOptions.lineBaud, 38400);
  EXPECT_EQ(terminalOptions.lineParity, 'N');
  EXPECT_EQ(terminalOptions.lineDataBits, 8);

  // Empty texts change nothing and say nothing; a text that names nothing
  // is noted, and the value 0 gives back as well.
  EXPECT_EQ(callOverlayText(ovl::connectionText50, "", 1), 0);
  EXPECT_EQ(callOverlayText(ovl::connectionText49, "", 1), 0);
  EXPECT_TRUE(sessionNotices.empty());
  EXPECT_EQ(callOverlayText(ovl::connectionText50, "VT52", 1), 0);
  EXPECT_EQ(callOverlayText(ovl::connectionText49, "fast", 1), 0);
  EXPECT_EQ(terminalOptions.terminalKind, terminalAnsi);
  // This has to stop the test on a mismatch, since the next two lines index the notices, in the
  // order of the calls.
  ASSERT_EQ(sessionNotices.size(), 2u);
  EXPECT_NE(sessionNotices[0].find("\"VT52\""), std::string::npos);
  EXPECT_NE(sessionNotices[1].find("\"fast\""), std::string::npos);
  callOverlayText(ovl::connectionText50, "raw", 1);
  callOverlayText(ovl::connectionText50, "", 0);
  EXPECT_EQ(terminalOptions.terminalKind, terminalAnsi);
}

TEST_F(ConnectionEntriesTest, CancelAutoStopsAnArmedLogonOrARunningScript) {
  // Rows are collected only from here on and are never dropped during the test, so each message
  // looked for below must differ from the earlier ones.
  watchScreen();
  autoLogonArmed = true;
  EXPECT_EQ(callOverlay(ovl::cancelAuto), 1);
  EXPECT_FALSE(autoLogonArmed);
  EXPECT_TRUE(screenShowed("Auto-logon cancelled")) << rowsSeen();
  autoLogonArmed = scriptRunning = true;
  EXPECT_EQ(callOverlay(ovl::cancelAuto), 1);
  EXPECT_FALSE(autoLogonArmed || scriptRunning);
  EXPECT_TRUE(screenShowed("Auto-logon and script cancelled")) << rowsSeen();
  // The previous call left the logon disarmed, so only the script is running and the message names
  // it alone.
  scriptRunning = true;
  EXPECT_EQ(callOverlay(ovl::cancelAuto), 1);
  EXPECT_TRUE(screenShowed("Script stopped")) << rowsSeen();
  EXPECT_EQ(callOverlay(ovl::cancelAuto), 0);
  EXPECT_TRUE(screenShowed("No auto-logon or script runs")) << rowsSeen();
}

TEST_F(ConnectionEntriesTest, TheConnectionStepCountsTheEntryThatWasDialledOnce) {
  writeDirectory({entryFor("Alpha", "alpha.example.org"), entryFor("Beta", "beta.example.org")});
  EXPECT_EQ(callOverlay(ovl::connectionStep), 0) << "no call of the dialer's";
  ASSERT_TRUE(openDialDirectory());
  connectedIndex = 1;
  // The name and index fit Beta but the address doesn't, so the step must count nothing.
  currentDirEntry = entryFor("Beta", "elsewhere.example.org");  // not the entry the file holds there
  EXPECT_EQ(callOverlay(ovl::connectionStep), 0);
  // The index is set again so that this call doesn't depend on what the refused step left in it.
  connectedIndex = 1;
  currentDirEntry = dialDirectory.entries[1];
  EXPECT_EQ(callOverlay(ovl::connectionStep), 1);
  EXPECT_EQ(callOverlay(ovl::connectionStep), 0) << "once a call";
  // Reading the file again shows that the count was saved, not just raised in memory.
  const std::vector<DirRecord85> saved = readDirectory();
  EXPECT_EQ(callCountOf(saved[0]), 0);
  EXPECT_EQ(callCountOf(saved[1]), 1);
  EXPECT_EQ(callCountOf(currentDirEntry), 1);
}

}  // namespace
