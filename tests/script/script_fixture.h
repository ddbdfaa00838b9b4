#pragma once
// SpineTest with a script's surroundings: the recording host on COM1 with
// its carrier up, raw text on the screen, and every message box recorded.
#include <string>
#include <vector>

#include "tests/core/support/spine_fixture.h"

class ScriptTest : public SpineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes SCRIPT\NAME.SCR and loads it, the count kept in scriptCount as
  // every caller keeps it.
  std::uint8_t load(const std::string& text, const std::string& name = "TEST");
  // Bytes from the host through the main loop's receive branch, which steps
  // the script after each.
  void receive(const std::string& bytes);
  // Main-loop passes; a received byte waiting is one pass.
  void passes(int count);
  // The statements as "KIND(text)", a GOTO with ">target", one space apart.
  static std::string listing();

  // Every message box since SetUp, as "line 1 / line 2".
  static std::vector<std::string>& boxes();

 private:
  int watcher_ = -1;
};
