#pragma once
// The transfer tests' fixture: the spine with its recording overlay table,
// the protocol table filled by the test, keys that arrive while a menu
// waits, and a record of what the screen showed whenever the program
// waited (the menus, the prompt, the message boxes).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/core/support/spine_fixture.h"

class TransferTest : public SpineTest {
 public:
  // The current page as bytes, and a row's text or a cell's attribute of a page.
  static std::string page();
  static std::string rowOf(const std::string& page, int row);
  static std::uint8_t attrOf(const std::string& page, int row, int column);

 protected:
  void SetUp() override;
  void TearDown() override;

  // One protocol of the table.
  static void setProtocol(char letter, const std::string& name, const std::string& command,
                          const std::string& upload = "", const std::string& download = "",
                          const std::string& autoStart = "", bool askName = false, bool useDownloadDir = false,
                          bool autoStartOn = false);
  // Keys that arrive one after another once the program waits: plain
  // characters, and "\x01" + scan code for an extended key.
  static void pressLater(const std::string& keys);
  static std::string extendedKey(std::uint8_t scan) { return std::string(1, '\x01') + static_cast<char>(scan); }

  // The distinct pages the screen showed while the program waited.
  static const std::vector<std::string>& pagesSeen();
  // The first page seen whose row holds the text at the column (1-based).
  static const std::string* pageWith(int row, int column, const std::string& text);
  // Forgets the pages and boxes seen so far.
  static void forgetSeen();
  // The message boxes shown, line by line (trimmed).
  static const std::vector<std::pair<std::string, std::string>>& boxesSeen();

  // Main loop passes until nothing is left on the line (bounded).
  static void runLoopUntilQuiet();

 private:
  int watcher_ = -1;
};
