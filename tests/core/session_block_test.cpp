#include "core/session_save.h"

#include <cstring>
#include <filesystem>

#include "capture/scrollback.h"
#include "core/connection_events.h"
#include "emul/state.h"
#include "ground/overlay_loader.h"
#include "script/script.h"
#include "tests/core/support/spine_fixture.h"
#include "ui/screen_tools.h"

namespace {

using SessionBlockTest = SpineTest;

// The numbers have different bytes in each place, so a swapped order shows: 0x01020304 must lie in
// the file as 04 03 02 01, low byte first.
TEST_F(SessionBlockTest, TheFileIsTheBlockExactly) {
  grabSlot = 2;
  grabRing[2] = "555-1234";
  onlineStartSeconds = 0x01020304;
  sessionBlock.connectedEntryNumber = 9;
  scrollEnabled = true;
  scrollWrapped = true;
  scrollWritePos = 0x0456;
  scrollCapacity = 0x1234;
  ASSERT_TRUE(writeSessionBlock());
  const std::string bytes = readFile("TELVOR.LST");
  ASSERT_EQ(bytes.size(), 1069u);
  EXPECT_EQ(bytes[0], 9);
  EXPECT_EQ(bytes[1], 2);
  EXPECT_EQ(bytes.substr(3, 4), "\x04\x03\x02\x01");
  // Each grab slot takes 81 bytes, a count and 80 characters, from offset 170. Slot 2 therefore
  // starts at 332 with its count, 8, and the text follows at 333.
  EXPECT_EQ(bytes[170 + 2 * 81], 8);
  EXPECT_EQ(bytes.substr(170 + 2 * 81 + 1, 8), "555-1234");
  EXPECT_EQ(bytes.substr(1061, 6), "\x01\x01\x56\x04\x34\x12") << "the scroll-back ring's position";
  EXPECT_FALSE(std::filesystem::exists(home + "/TELVOR.$LS"));
}

// A directory under the work file's name makes the write fail before TELVOR.LST is touched.
TEST_F(SessionBlockTest, AFailedWriteIsToldAndTheOldFileStays) {
  writeFile("TELVOR.LST", "old");
  std::filesystem::create_directory(home + "/TELVOR.$LS");
  EXPECT_FALSE(writeSessionBlock());
  EXPECT_EQ(readFile("TELVOR.LST"), "old");
}

// The read still succeeds: only the slot falls back to 0, as 200 would index far outside the grab
// ring.
TEST_F(SessionBlockTest, ADamagedSlotNumberIsNotUsed) {
  SessionBlock damaged{};
  damaged.grabSlot = 200;
  writeFile("TELVOR.LST", std::string(reinterpret_cast<const char*>(&damaged), sizeof damaged));
  ASSERT_TRUE(readSessionBlock());
  EXPECT_EQ(grabSlot, 0);
}

// "Board" gets 18 blanks; a name of exactly 23 characters gets none.
TEST_F(SessionBlockTest, BoardNoticesPadTheNameTo23) {
  currentDirEntry.common.boardName = "Board";
  EXPECT_EQ(boardNotice("Carrier dropped"), "[Board                  ] Carrier dropped");
  currentDirEntry.common.boardName = "ABCDEFGHIJKLMNOPQRSTUVW";
  EXPECT_EQ(boardNotice("Carrier detected"), "[ABCDEFGHIJKLMNOPQRSTUVW] Carrier detected");
}

TEST_F(SessionBlockTest, ADialWithoutConnectionChangesNothing) {
  dialWithConnectionSetup();
  EXPECT_EQ(callsOf(ovl::dialingMenu).size(), 1u);
  EXPECT_EQ(calls().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(home + "/TELVOR.LST"));
}

TEST_F(SessionBlockTest, AConnectionSetUpSavesTheBlockAndAnnouncesTheBoard) {
  // The recording table, with a dialer that connects.
  static OverlayTable dialer;
  // Entry numbers count from 1 and the array from 0, hence the - 1. The replacement must record
  // its own call, or the dial would be absent from the list compared below.
  dialer = recordingOverlayTable();
  dialer.entries[ovl::dialingMenu - 1] = [](OverlayArgs&) -> std::int16_t {
    calls().push_back({ovl::dialingMenu, 0, ""});
    connectPending = online = true;
    connectedEntryNumber = 12;
    currentDirEntry.common.boardName = "Night Owl";
    currentDirEntry.common.entry49Text = "text49";
    currentDirEntry.common.entry50Text = "text50";
    currentDirEntry.common.openNotepad = 1;
    currentDirEntry.common.notepadText = "notes";
    return 0;
  };
  useOverlayTable(&dialer);
  terminalOptions.lineBaud = 2400;
  terminalRows = 23;
  scrollTop = 4;
  scrollBottom = 9;
  termForeground = 14;
  scriptCount = 9;  // left by an earlier board's script
  dialWithConnectionSetup();
  const std::string bytes = readFile("TELVOR.LST");
  ASSERT_EQ(bytes.size(), 1069u);
  EXPECT_EQ(bytes[0], 12);
  TerminalOptions saved;
  // Copied out, since offset 7 in the string need not be aligned for a TerminalOptions.
  std::memcpy(&saved, bytes.data() + 7, sizeof saved);
  EXPECT_EQ(static_cast<int>(saved.lineBaud), 2400);
  EXPECT_EQ(onlineStartSeconds, 9u * 3600 + 7 * 60 + 3);
  EXPECT_EQ(scrollTop, 1);
  EXPECT_EQ(scrollBottom, 23) << "the terminal's rows bound the new scrolling region";
  EXPECT_EQ(termForeground, 7);
  EXPECT_EQ(scriptCount, 0) << "an entry without a script loads none, and that is stored";
  EXPECT_FALSE(scriptRunning);

  // The overlay calls after the dial, in their order and with their arguments.
  const struct {
    int entry;
    std::int16_t value;
    std::string text;
  } expected[] = {
      {ovl::dialingMenu, 0, ""},
      {ovl::sessionNotice, 0, "[Night Owl              ] Carrier detected"},
      {ovl::connectionText50, 1, "text50"},
      {ovl::connectionText49, 1, "text49"},
      {ovl::connectionStep, 0, ""},
      {ovl::eventNotice, 0, "connection established"},
      {ovl::notepad, 0, "notes"},
  };
  // Stops here on a wrong count, so the loop cannot index past the recorded calls.
  ASSERT_EQ(calls().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(calls()[i].entry, expected[i].entry) << i;
    EXPECT_EQ(calls()[i].value, expected[i].value) << i;
    EXPECT_EQ(calls()[i].text, expected[i].text) << i;
  }
}

}  // namespace
