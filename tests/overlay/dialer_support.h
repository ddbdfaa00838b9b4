#pragma once
// What the dialer's tests share: the real overlay entries over a fresh
// configuration and directory, the rows the screen showed while the
// program waited, and directory files to start from.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ground/dir_layouts.h"
#include "tests/core/support/spine_fixture.h"

class DialerTest : public SpineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // COM1 on the virtual modem, as a new configuration has it.
  void openModem();
  // PHONE\TELVOR.DIR with these entries.
  void writeDirectory(const std::vector<DirRecord85>& entries);
  std::vector<DirRecord85> readDirectory();

  // Keys typed one after another, each 10 ms (of the virtual clock) after
  // the one before, so that the program waits for every one of them and
  // the screen is seen meanwhile.
  void type(std::string_view text);
  void press(std::uint8_t scanCode);

  // Every row the screen showed whenever the program waited, from now on.
  void watchScreen();
  bool screenShowed(const std::string& text) const;
  std::string rowsSeen() const;  // all of them, for failure messages
  // The history, one notice a line.
  std::string history() const;

 private:
  void keyAt(std::uint16_t key);
  int watcher_ = -1;
  std::uint64_t nextKeyAt_ = 0;
};

// An entry with a name and an address.
DirRecord85 entryFor(const std::string& name, const std::string& address);
