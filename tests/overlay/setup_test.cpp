// The setup (entry 21), driven with keys by a user who reads the screen:
// every setting the reader knows is reached in its menus, values change
// with the reader's checks, and what changed is saved, read back at the
// next start, and re-opens the line when the line's settings changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "overlay/config/config.h"
#include "overlay/config/config_items.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "platform/dos/keyboard.h"
#include "platform/dos/wait.h"
#include "platform/line/line_backend.h"
#include "platform/line/line_port.h"
#include "serial/driver.h"
#include "tests/core/support/spine_fixture.h"
#include "tests/overlay/setup_user.h"
#include "tests/overlay/user_config.h"
#include "ui/screen.h"

namespace {

constexpr std::uint8_t kRight = platform::scan::right, kLeft = platform::scan::left;
// Empties an open field of its old value before the new one is typed. Fields that start empty are
// typed into without it.
constexpr std::uint8_t kCtrlHome = platform::scan::ctrlHome;

// The tests write a script of steps into a SetupUser and hand it to runSetup, which plays it while
// the setup runs. The settings are globals, so each test starts from the defaults.
class SetupTest : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    useOverlayTable(&telvorOverlayTable);
    resetConfiguration();
  }
  // TELVOR.CFG written and read as at start-up.
  void startWith(const std::string& file, int problems) {
    writeFile("TELVOR.CFG", file);
    ASSERT_EQ(callOverlay(ovl::startupStep46), problems);
  }
  // The next start: the defaults, then the file.
  void restart() {
    resetConfiguration();
    // No problems are allowed here: whatever the setup saved must be accepted by the reader
    // without complaint.
    ASSERT_EQ(callOverlay(ovl::startupStep46), 0);
  }
  // Besides the setup's own result this checks two things a test could miss: a step that failed on
  // the way, and a setup that closed with steps still to play. The looks in those steps would then
  // not have run, and their checks would have passed unseen. The first failure's text is read only
  // when there is one.
  static std::int16_t runSetup(SetupUser& user) {
    const std::int16_t result = user.run([] { return callOverlay(ovl::setup); });
    EXPECT_TRUE(user.failures.empty()) << user.failures.front();
    EXPECT_TRUE(user.allDone()) << "the setup ended before the last step";
    return result;
  }
  // The setup run to one setting of a menu, a key pressed there, Esc out.
  static void stepOnce(const char* menu, const char* key, std::uint8_t scan) {
    SetupUser user;
    user.select(menu).enter().select(key).press(scan);
    EXPECT_EQ(runSetup(user), 1);
  }
};

// The marked row of a setup screen, and its label.
int markedRow() {
  // The bar is found by its colours in column 4, the first column of the labels. Rows count from
  // 1, so 0 can stand for no marked row.
  for (int row = 3; row <= 20; ++row)
    if (attrAt(row, 4) == makeBarAttr(0, 3)) return row;
  return 0;
}
// Takes off trailing blanks only; those in front are part of what the screen shows. A blank row
// becomes an empty string.
std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// --- Every setting reached ------------------------------------------------------
// A walk through every screen: each row in turn, into every screen a row
// opens (the macro menu aside, which has its own tests), back out when the
// list comes round to its first row again.
struct Walk {
  // One open screen. The hint of its first row tells when the list has come round. "moved" is set
  // once the bar has left that row, since the hint is the same on arrival, and "returned" is set
  // when a screen opened from the current row has closed.
  struct Level {
    std::string first;
    bool moved = false, returned = false;
  };
  std::vector<Level> levels;
  std::map<std::string, std::string> labels;  // each setting's key, and the label its row shows
  std::vector<std::string> titles;
};
// The hook is a plain function called anew at each wait, so the state of the walk has to live
// outside it.
Walk walk;

// Runs before each wait and pushes at most one key, then lets the setup act on it; the next call
// sees the result on the screen. The last entry of the levels stands for the screen on top, so
// opening and leaving a screen must add and remove an entry along with the key.
void walkOnWait() {
  // A message box is left alone: a key meant for the menu below would go to the box.
  if (rowText(10).substr(35, 9) == " Message ") return;
  // The main menu has been walked to its end, so a further wait gets another Esc until the setup
  // returns.
  if (walk.levels.empty()) return platform::keyboardPushText("\x1b");
  Walk::Level& level = walk.levels.back();
  // Back on the row whose screen was just walked. This has to come before the other checks: the
  // hint still says "Enter: ", and the same screen would be opened again without end. Marking the
  // level as moved also covers a first row that opens a screen.
  if (level.returned) {
    level.returned = false;
    level.moved = true;
    return platform::keyboardPushExtended(platform::scan::down);
  }
  const std::string hint = SetupUser::hint();
  // The first wait in a newly opened screen, where its first hint and its title are noted. A
  // screen with a single row ends properly too: Down brings the same hint back with "moved" set.
  if (level.first.empty()) {
    level.first = hint;
    walk.titles.push_back(trimmed(rowText(2)));
  } else if (level.moved && hint == level.first) {
    // The level goes before the Esc is acted on, so the next wait already belongs to the screen
    // below. That one is told that it was returned to and steps on.
    walk.levels.pop_back();
    if (!walk.levels.empty()) walk.levels.back().returned = true;
    return platform::keyboardPushText("\x1b");
  }
  if (hint.rfind("Enter: ", 0) == 0 && hint != "Enter: Key macros") {
    // The empty level makes the next wait take the opened screen's first row as its start.
    walk.levels.emplace_back();
    return platform::keyboardPushText("\r");
  }
  // A setting's hint starts with its key and a colon, and the text before the colon is kept. The
  // macro row starts with "Enter: " as well, so it is passed over here and gets no label.
  if (hint.rfind("Enter: ", 0) != 0) {
    const int row = markedRow();
    walk.labels[hint.substr(0, hint.find(':'))] = row ? trimmed(rowText(row).substr(3, 32)) : "?";
  }
  level.moved = true;
  platform::keyboardPushExtended(platform::scan::down);
}

TEST_F(SetupTest, EverySettingTheReaderKnowsIsReachedInTheMenus) {
  walk = {};
  walk.levels.emplace_back();
  platform::setBeforeWaitHook(walkOnWait);
  EXPECT_EQ(callOverlay(ovl::setup), 1);
  // The hook is global and would go on pushing keys into the waits of later tests.
  platform::setBeforeWaitHook(nullptr);

  // Each plain setting under its own label, in its group's menu.
  ASSERT_NE(configItems[0].group, nullptr) << "the first row names its group; the others may take it from above";
  for (std::size_t i = 0; i < configItemCount; ++i) {
    const ConfigItem& item = configItems[i];
    SCOPED_TRACE(item.key);
    const auto found = walk.labels.find(item.key);
    ASSERT_NE(found, walk.labels.end()) << "not in any setup menu";
    // The menu gives a label 32 columns, so a longer one is compared by its first 32 characters.
    EXPECT_EQ(found->second, std::string(configLabelOf(item)).substr(0, 32));
    // The title row may hold more than the group's name, so it is searched for the name.
    EXPECT_NE(std::find_if(walk.titles.begin(), walk.titles.end(),
                           [&](const std::string& t) { return t.find(configGroupOf(i).title) != std::string::npos; }),
              walk.titles.end());
  }
  // And every key of the other forms but the macros and host mode's users
  // (password hashes, which its own window sets): the ten protocols, the
  // logon records, both translation tables.
  int others = 0;
  for (const std::string& key : configKeys()) {
    if (key.rfind("key.", 0) == 0 || key.rfind("host_user.", 0) == 0) continue;
    ++others;
    EXPECT_EQ(walk.labels.count(key), 1u) << key << " is not in any setup menu";
  }
  // Keeps the loop above from passing on a short list of keys. Ten protocols with 8 keys each make
  // 80 and two tables of 256 bytes make 512; the logon records come on top, so the count must be
  // greater than the sum.
  EXPECT_GT(others, static_cast<int>(configItemCount) + 10 * 8 + 512) << "the protocols and the tables were walked";
  EXPECT_EQ(readFile("TELVOR.CFG"), "") << "looking at everything changes nothing";
}

// --- Changes, saved and read back --------------------------------------------------
TEST_F(SetupTest, TheLineTheTerminalAndAColourSetAreThereAtTheNextStart) {
  ASSERT_EQ(callOverlay(ovl::startupStep46), 0);  // the first run writes the file
  openRecordingLine();
  SetupUser user;
  // From the defaults, one step right takes the speed from 38400 to 57600 and the parity from N to
  // O. The terminal needs two steps to get to avatar.
  user.select("Line settings").enter().select("baud").press(kRight).select("parity").press(kRight).esc();
  user.select("Terminal").enter().select("terminal").press(kRight).press(kRight).esc();
  user.select("Colours").enter().select("status_frame").press(kLeft).press(kLeft).look([&] {
    // Light cyan (11) two steps back is light blue (9), with a sample on
    // the status line's background (blue).
    const int row = markedRow();
    ASSERT_NE(row, 0);
    EXPECT_EQ(rowText(row).substr(36, 14), "Light blue    ");
    EXPECT_EQ(rowText(row).substr(51, 8), " Sample ");
    EXPECT_EQ(attrAt(row, 52), makeAttr(9, 1));
    EXPECT_EQ(attrAt(25, 1), makeAttr(9, 1)) << "the status line below is drawn as it is set";
  });
  EXPECT_EQ(runSetup(user), 1);

  // Looked at before the restart, so the new speed can only come from the setup itself.
  EXPECT_EQ(platform::lineBitRate(*platform::lineForCom(1)), 57600u) << "the line was opened again at the new speed";
  const std::string file = readFile("TELVOR.CFG");
  // The line feeds on both sides make each text match a whole line. Without them "baud = 57600"
  // would also be found at the end of a longer key.
  for (const char* line : {"\nbaud = 57600\n", "\nparity = O\n", "\nterminal = avatar\n", "\nstatus_frame = 9\n"})
    EXPECT_NE(file.find(line), std::string::npos) << line;

  // The globals still hold what the setup set. Going back to the defaults first means that the
  // values below can only have come from the file.
  restart();
  EXPECT_EQ(terminalOptions.lineBaud, 57600);
  EXPECT_EQ(terminalOptions.lineParity, 'O');
  EXPECT_EQ(terminalOptions.terminalKind, terminalAvatar);
  EXPECT_EQ(setupRecord.statusFrameFore, 9);
}

TEST_F(SetupTest, PortAndConnectionChosenAndTheScreenPutBack) {
  const std::string screenBefore = rowText(10);
  SetupUser user;
  // The port is moved to COM2 before its connection is typed, so the line opened when the setup
  // ends is the one checked below.
  user.select("Ports and connections").enter().select("port").press(kRight);
  user.select("com2").enter().press(kCtrlHome).type("tcp:127.0.0.1:2323").enter().look([] {
    EXPECT_EQ(rowText(markedRow()).substr(36, 18), "tcp:127.0.0.1:2323");
  });
  EXPECT_EQ(runSetup(user), 1);
  EXPECT_EQ(comPortNumber, 2);
  // The array counts from 0, so COM2 is element 1, while lineConnection takes the port's own
  // number.
  EXPECT_EQ(comConnection[1].view(), "tcp:127.0.0.1:2323");
  EXPECT_EQ(platform::lineConnection(2), "tcp:127.0.0.1:2323") << "the line was opened again on it";
  const std::string saved = readFile("TELVOR.CFG");
  EXPECT_NE(saved.find("\nport = 2\n"), std::string::npos);
  EXPECT_NE(saved.find("\ncom2 = tcp:127.0.0.1:2323\n"), std::string::npos);
  EXPECT_EQ(rowText(10), screenBefore) << "the screen is put back";
}

TEST_F(SetupTest, ArrowsStepEachValueThroughItsChoicesAndWrapAround) {
  struct Case {
    const char* what;
    const char* menu;
    const char* key;
    std::uint8_t scan;  // 0: Space
    const char* before;
    const char* after;
  };
  // Most rows try one step or a wrap at an end of the choices. 14400 is not among the speeds: the
  // step right is counted from the nearest choice below it and gives 19200.
  const Case cases[] = {
      {"COM4 -> COM1", "Ports and connections", "port", kRight, "4", "1"},
      {"COM1 <- COM4", "Ports and connections", "port", kLeft, "1", "4"},
      {"38400 -> 57600", "Line settings", "baud", kRight, "38400", "57600"},
      {"57600 -> 300", "Line settings", "baud", kRight, "57600", "300"},
      {"an odd speed steps from the one below it", "Line settings", "baud", kRight, "14400", "19200"},
      {"parity M -> N", "Line settings", "parity", kRight, "M", "N"},
      {"parity N <- O", "Line settings", "parity", kLeft, "O", "N"},
      {"data bits 8 -> 5", "Line settings", "databits", kRight, "8", "5"},
      {"stop bits 1 <- 2 wraps", "Line settings", "stopbits", kLeft, "1", "2"},
      {"raw text -> ANSI", "Terminal", "terminal", kRight, "raw", "ansi"},
      {"Space toggles add line feed", "Terminal", "add_linefeed", 0, "off", "on"},
      {"local echo off", "Terminal", "local_echo", kLeft, "on", "off"},
      {"a UART", "Cables, pacing and UARTs", "com3_uart", kRight, "16550a", "16450"},
      {"an IRQ line of eight", "Serial driver", "com2_irq", kLeft, "0", "7"},
      {"colour 15 -> 0", "Colours", "status_frame", kRight, "15", "0"},
      {"a flag byte of a protocol", "Transfer protocols", "protocol.a.autostart_on", kRight, "off", "on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetConfiguration();
    std::string problem;
    // The value to start from goes in through the reader's own setter, with no file involved. A
    // case with a starting value the reader refuses stops here and not later with a misleading
    // result.
    ASSERT_TRUE(setConfigValue(c.key, c.before, problem)) << problem;
    SetupUser user;
    user.select(c.menu).enter();
    // The protocols' settings lie one screen deeper, behind the row of their letter.
    if (std::string(c.key).rfind("protocol.", 0) == 0) user.select("Protocol A").enter();
    user.select(c.key);
    if (c.scan) user.press(c.scan);
    else user.type(" ");
    EXPECT_EQ(runSetup(user), 1);
    // Compared in the form the file uses, so that one check serves numbers, letters and switches
    // alike.
    EXPECT_EQ(configValue(c.key), c.after);
  }
}

TEST_F(SetupTest, ThePrinterPortIsShownNumberedFromOneAsEverywhereElse) {
  SetupUser user;
  // The stored number counts from 0 and the shown one from 1, so the row gives both. After one
  // step right the record holds 1, which is Port #2.
  user.select("Printer").enter().select("printer_port").look([] {
    EXPECT_EQ(trimmed(rowText(markedRow()).substr(36, 30)), "0  (Port #1)");
  });
  user.press(kRight).look([] { EXPECT_EQ(trimmed(rowText(markedRow()).substr(36, 30)), "1  (Port #2)"); });
  EXPECT_EQ(runSetup(user), 1);
  EXPECT_EQ(setupRecord.printerPort, 1);
}

TEST_F(SetupTest, AColourListOpensAsOneColourARowEachWithItsSample) {
  SetupUser user;
  // Path prompt: frame 11, back 1, field 15, label 14.
  user.select("Colours").enter().select("path_prompt_colours").enter();
  user.select("path_prompt_colours (field)").press(kRight).look([] {
    const int row = markedRow();
    EXPECT_EQ(trimmed(rowText(row).substr(3, 32)), "Field");
    EXPECT_EQ(rowText(row).substr(36, 14), "Black         ") << "15 one on wraps to 0";
    // The sample's background is still 1, because the list's own background is changed in the next
    // step.
    EXPECT_EQ(attrAt(row, 52), makeAttr(0, 1)) << "on the list's background";
  });
  user.select("path_prompt_colours (back)").press(kLeft).look([] {
    EXPECT_EQ(rowText(markedRow()).substr(36, 14), "Black         ");
    // The background sits above the low four bits of an attribute, so the shift leaves it alone
    // for the check, whatever text colour goes with it.
    EXPECT_EQ(attrAt(markedRow(), 52) >> 4, 0) << "a background shows under a text";
  });
  EXPECT_EQ(runSetup(user), 1);
  // The four numbers went from 11 1 15 14 to 11 0 0 14: the field wrapped from 15 to 0 and the
  // background went from 1 to 0. Frame and label were not touched and must come back as they were.
  EXPECT_EQ(configValue("path_prompt_colours"), "11 0 0 14");
  EXPECT_NE(readFile("TELVOR.CFG").find("\npath_prompt_colours = 11 0 0 14\n"), std::string::npos);
}

// --- The reader's checks ---------------------------------------------------------------
TEST_F(SetupTest, ATypedValueIsCheckedAsTheReaderChecksItAndTheFieldComesBack) {
  struct Case {
    const char* menu;
    const char* key;
    const char* bad;
    const char* rule;
    const char* good;
  };
  // The good values are written just as configValue gives them back, since they are compared as
  // text at the end.
  const Case cases[] = {
      {"Line settings", "baud", "70000", "2 to 65535", "2400"},
      {"Ports and connections", "com1_listen_port", "-1", "0 to 65535", "2323"},
      {"Serial driver", "com1_base", "XYZ", "0 to FFFF (hex)", "2F8"},
      {"Serial driver", "rx_ring", "7000", "1 to 6144", "4096"},
      {"Screen and clock", "key_clock_row", "30", "1 to 25", "24"},
      {"Watches, AntiOff, own number", "own_number", "12", "+country code and number, or none", "+1 617 555 0100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    resetConfiguration();
    const std::string before = configValue(c.key);
    SetupUser user;
    // The refused value brings up a box and then the field again, still holding what was typed.
    // The look falls between the two entries, while the old value must still be in force, and the
    // field is emptied before the good value goes in.
    user.select(c.menu).enter().select(c.key).enter().press(kCtrlHome).type(c.bad).enter();
    user.look([&] {
      EXPECT_EQ(configValue(c.key), before) << "refused: nothing changed";
      EXPECT_EQ(rowText(markedRow()).substr(36, std::string(c.bad).size()), c.bad) << "the field again, as typed";
    });
    user.press(kCtrlHome).type(c.good).enter();
    EXPECT_EQ(runSetup(user), 1);
    // One box in the whole run: the good value was taken without another.
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].first, fittedProblem(std::string("invalid value \"") + c.bad + "\" for " + c.key))
        << "the reader's own message";
    EXPECT_EQ(user.boxes[0].second, c.rule);
    EXPECT_EQ(configValue(c.key), c.good);
  }
}

TEST_F(SetupTest, EscInAFieldLeavesTheValueAsItWas) {
  SetupUser user;
  // The Esc ends the field with 1200 typed but not entered, so the default speed stays and there
  // is nothing to save.
  user.select("Line settings").enter().select("baud").enter().press(kCtrlHome).type("1200").esc();
  EXPECT_EQ(runSetup(user), 1);
  EXPECT_EQ(terminalOptions.lineBaud, 38400);
  EXPECT_EQ(readFile("TELVOR.CFG"), "");
}

// --- The records: protocols, logons, translation -------------------------------------------
TEST_F(SetupTest, TheProtocolTableEditedForOneLetterRoundTripsThroughTheFile) {
  ASSERT_EQ(callOverlay(ovl::startupStep46), 0);
  // The other nine records are kept as raw bytes, so that a change in any of their fields shows,
  // even in one the test does not name. They are taken after start-up, the state the later reading
  // has to give again.
  const std::string others = [] {
    std::string all;
    for (char l = 'A'; l <= 'J'; ++l)
      if (l != 'J') all.append(reinterpret_cast<const char*>(&setupRecord.protocol(l)), sizeof(ProtocolEntry));
    return all;
  }();
  SetupUser user;
  // The fields of this letter start out empty, so they are typed into directly. The two switches
  // start off: one is turned on with an arrow and the other with Space.
  user.select("Transfer protocols").enter().select("Protocol J").enter();
  user.select("protocol.j.name").enter().type("Kermit").enter();
  user.select("protocol.j.command").enter().type("gkermit").enter();
  user.select("protocol.j.upload").enter().type("-i -s %F").enter();
  user.select("protocol.j.download").enter().type("-i -r").enter();
  user.select("protocol.j.autostart").enter().type("KERMIT READY").enter();
  user.select("protocol.j.ask_name").press(kRight);
  user.select("protocol.j.autostart_on").type(" ");
  // Esc closes the record and leaves the bar on its row in the list, where name and command are
  // already the new ones before anything is saved.
  user.esc().look([] { EXPECT_EQ(SetupUser::hint(), "Enter: Protocol J"); });
  user.look([] { EXPECT_NE(rowText(markedRow()).find("Kermit  gkermit"), std::string::npos); });
  EXPECT_EQ(runSetup(user), 1);

  const std::string file = readFile("TELVOR.CFG");
  for (const char* line : {"\nprotocol.j.name = Kermit\n", "\nprotocol.j.command = gkermit\n",
                           "\nprotocol.j.upload = -i -s %F\n", "\nprotocol.j.download = -i -r\n",
                           "\nprotocol.j.autostart = KERMIT READY\n", "\nprotocol.j.ask_name = on\n",
                           "\nprotocol.j.autostart_on = on\n"})
    EXPECT_NE(file.find(line), std::string::npos) << line;
  EXPECT_EQ(file.find("protocol.j.use_download_dir"), std::string::npos) << "what was not changed is not written";
  EXPECT_EQ(file.find("protocol.h."), std::string::npos) << "an empty letter the user left is not written";

  restart();
  const ProtocolEntry& c = setupRecord.protocol('J');
  EXPECT_EQ(c.name.view(), "Kermit");
  EXPECT_EQ(c.command.view(), "gkermit");
  EXPECT_EQ(c.uploadParams.view(), "-i -s %F");
  EXPECT_EQ(c.downloadParams.view(), "-i -r");
  EXPECT_EQ(c.autoStartText.view(), "KERMIT READY");
  EXPECT_EQ(c.askNameOnDownload, 1);
  EXPECT_EQ(c.useDownloadDir, 0);
  EXPECT_EQ(c.autoStartEnabled, 1);
  std::string othersNow;
  for (char l = 'A'; l <= 'J'; ++l)
    if (l != 'J') othersNow.append(reinterpret_cast<const char*>(&setupRecord.protocol(l)), sizeof(ProtocolEntry));
  EXPECT_EQ(othersNow, others) << "the other nine letters stay as they were";
}

TEST_F(SetupTest, ALogonRecordAndATranslationRoundTripThroughTheFile) {
  ASSERT_EQ(callOverlay(ovl::startupStep46), 0);
  SetupUser user;
  user.select("Auto-logon records").enter().select("Logon record 3").enter();
  user.select("logon.3.prompt").enter().type("Password:").enter();
  user.select("logon.3.prompt_char").enter().type(":").enter();
  // Two Escs, one for the record and one for the list of records: the next select needs the main
  // menu.
  user.select("logon.3.send_ub").press(kRight).esc().esc();
  user.select("Translation tables").enter().select("Received bytes").enter();
  user.select("receive.8").enter().press(kCtrlHome).type("127").enter();
  // The label shows the byte as decimal, as hex and as the character itself, so this one ends in a
  // real 08h.
  user.look([] { EXPECT_EQ(trimmed(rowText(markedRow()).substr(3, 32)), "Byte   8 (08h) \x08"); });
  // One level up, the row of the table sums up its changes: one byte now goes to something other
  // than itself.
  user.esc().look([] { EXPECT_EQ(trimmed(rowText(markedRow()).substr(36, 30)), "1 byte replaced"); });
  EXPECT_EQ(runSetup(user), 1);
  restart();
  // Record 3 of the menu is element 2 of the array.
  EXPECT_EQ(logonRecords[2].promptText.view(), "Password:");
  EXPECT_EQ(logonRecords[2].promptCharacter, ':');
  EXPECT_EQ(logonRecords[2].sendSecond, 1);
  EXPECT_EQ(receiveTable[8], 127);
  // The neighbour still stands for itself, so the change hit byte 8 alone.
  EXPECT_EQ(receiveTable[9], 9);
}

// --- The line, the status line --------------------------------------------------------------
TEST_F(SetupTest, TheStatusLineTellsTheLineItsNewRows) {
  statusLineShown = true;
  setTerminalRows(24);
  // The starting state has to be sure, or the 24 at the end could be left over from it. The status
  // line takes one of the 25 rows: turning it off gives 25, and turning it on again gives 24.
  ASSERT_EQ(platform::lineTerminalRows(), 24);
  stepOnce("Screen and clock", "statusline", kRight);
  EXPECT_EQ(terminalRows, 25);
  EXPECT_EQ(platform::lineTerminalRows(), 25) << "NAWS and a pty announce what the screen shows";
  stepOnce("Screen and clock", "statusline", kRight);
  EXPECT_EQ(platform::lineTerminalRows(), 24);
}

TEST_F(SetupTest, TheLineIsReopenedOnlyWhenItsSettingsChanged) {
  openRecordingLine();
  stepOnce("Terminal", "local_echo", kRight);
  // The byte tells whether the line was opened again. The recording holds what is sent on the line
  // it was set up on, so "a" arrives as long as that line is kept. After the change of speed "b"
  // goes to a newly opened line and the recording stays empty.
  sendByte('a');
  EXPECT_EQ(takeSent(), "a") << "a change of local echo keeps the call on the line";

  stepOnce("Line settings", "baud", kRight);
  EXPECT_EQ(platform::lineBitRate(*platform::lineForCom(1)), 57600u) << "the UART runs at the new speed";
  sendByte('b');
  EXPECT_EQ(takeSent(), "") << "the line was opened again from the configuration";
}

// --- What the file gets ---------------------------------------------------------------------
TEST_F(SetupTest, LeavingWithNothingChangedLeavesTheFileAsItWas) {
  struct Case {
    const char* what;
    std::function<void(SetupUser&)> steps;
  };
  const Case cases[] = {
      {"Esc at once", [](SetupUser&) {}},
      {"down through a whole menu and back",
       [](SetupUser& u) { u.select("Line settings").enter().select("stopbits"); }},
      {"a speed and a colour stepped away and back",
       [](SetupUser& u) {
         // Keys that change a setting were pressed here, but the values end where they began. What
         // counts for saving is the difference between start and end.
         u.select("Line settings").enter().select("baud").press(kRight).press(kLeft).esc();
         u.select("Colours").enter().select("status_back").press(kLeft).press(kRight);
       }},
  };
  const std::string original = userConfigFile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The user's file has three lines the reader refuses. They must come through unchanged, and
    // reading the file anew gives each case the same start.
    startWith(original, 3);
    const auto written = agedFile(home + "/TELVOR.CFG");
    SetupUser user;
    c.steps(user);
    ASSERT_EQ(runSetup(user), 1);
    EXPECT_EQ(readFile("TELVOR.CFG"), original);
    // The text alone would not show a file written again with the same contents, so its time is
    // compared too.
    EXPECT_EQ(std::filesystem::last_write_time(home + "/TELVOR.CFG"), written) << "not written at all";
  }
}

TEST_F(SetupTest, AChangeRewritesOnlyTheLinesOfWhatChanged) {
  struct Case {
    const char* what;
    const char* menu;
    const char* key;
    std::vector<std::pair<const char*, const char*>> lines;  // of the user's file, and what each becomes
    // The lines still refused when the saved file is read again. The count starts at 3 and falls
    // to 2 when the changed setting replaces a bad line.
    int problemsLeft;
  };
  // A refused value leaves the setting as it was, so the step starts from there: "parity = X"
  // gives O, one on from N, and "stopbits = three" gives 2, one on from 1. The status line changes
  // two keys at once, as hiding it gives the terminal a 25th row.
  const Case cases[] = {
      {"the speed, in the user's spacing", "Line settings", "baud", {{"  Baud\t=  38400  ", "  Baud\t=  57600  "}}, 3},
      {"the parity, on the last of its lines (a bad value)", "Line settings", "parity", {{"parity = X", "parity = O"}},
       2},
      {"the stop bits: the bad line is the one set", "Line settings", "stopbits",
       {{"stopbits = three", "stopbits = 2"}}, 2},
      {"the status line, and the rows it gives the terminal", "Screen and clock", "statusline",
       {{"statusline = yes\r", "statusline = off\r"}, {"terminal_rows = 24", "terminal_rows = 25"}}, 3},
  };
  const std::string original = userConfigFile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startWith(original, 3);
    stepOnce(c.menu, c.key, kRight);
    std::string expected = original;
    // Built from the user's own file by changing the listed lines and nothing else, so spacing,
    // comments, line ends and bad lines are compared as well.
    for (const auto& [from, to] : c.lines) expected = withLine(expected, from, to);
    EXPECT_EQ(readFile("TELVOR.CFG"), expected);
    // The settings in force after the setup, as text. Reading the saved file must leave them the
    // same, or file and memory have come apart.
    const std::string settings = configurationText();
    ASSERT_EQ(callOverlay(ovl::startupStep46), c.problemsLeft) << "the other bad lines stay, still reported";
    EXPECT_EQ(configurationText(), settings);
  }
}

TEST_F(SetupTest, AChangedKeyTheFileLacksIsAdded) {
  // The file ends its lines with CR LF, and the added line has to do the same. The file with plain
  // line feeds in the next test gets a plain one.
  const std::string original = "# mine\r\nbaud = 2400\r\n";
  startWith(original, 0);
  stepOnce("Terminal", "local_echo", kRight);
  const std::string saved = readFile("TELVOR.CFG");
  EXPECT_TRUE(saved.starts_with(original));
  EXPECT_EQ(saved.substr(original.size()), "local_echo = on\r\n") << "that key alone";
  ASSERT_EQ(callOverlay(ovl::startupStep46), 0);
  EXPECT_TRUE(terminalOptions.localEcho);
  EXPECT_EQ(terminalOptions.lineBaud, 2400);
}

TEST_F(SetupTest, WhatChangedOutsideTheSetupIsNotSavedByIt) {
  const std::string original = "baud = 38400\ncapture_raw = off\n";
  startWith(original, 0);
  // Set for this call only: the line parameters and the capture menu do
  // not save.
  terminalOptions.lineBaud = 2400;
  terminalOptions.captureRaw = true;
  stepOnce("Terminal", "local_echo", kRight);
  // The speed and the capture setting differ from the file by now, yet their lines stay: what is
  // saved is what changed between opening and leaving the setup.
  EXPECT_EQ(readFile("TELVOR.CFG"), original + "local_echo = on\n");
  EXPECT_EQ(terminalOptions.lineBaud, 2400) << "and still in force";
}

TEST_F(SetupTest, AFileThatCannotBeWrittenIsToldAndTheChangeStaysInForce) {
  // A directory under that name stops the file from being made even for a user whom file
  // permissions would not hold back.
  std::filesystem::create_directory(home + "/TELVOR.$CF");  // the temporary file cannot be made
  SetupUser user;
  user.select("Terminal").enter().select("local_echo").press(kRight);
  // The setup still ends with its usual result; the failed write shows in the box alone.
  EXPECT_EQ(runSetup(user), 1);
  ASSERT_EQ(user.boxes.size(), 1u);
  EXPECT_EQ(user.boxes[0], (std::pair<std::string, std::string>{"Problem writing file", "TELVOR.CFG"}));
  EXPECT_TRUE(terminalOptions.localEcho);
}

}  // namespace
