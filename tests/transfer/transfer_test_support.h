#pragma once
// The fixture of the transfer tests on the virtual clock: the terminal's
// parts fresh, the configuration at its defaults, an empty DOWNLOAD folder,
// message boxes that do not wait, and a scripted far end on COM1.
#include <cstdint>
#include <set>
#include <string>

#include "tests/core/support/spine_fixture.h"
#include "tests/transfer/scripted_peer.h"

class TransferTest : public SpineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs an entry as the transfer menu would.
  std::int16_t run(int entry, const std::string& text = {}, std::int16_t value = 0);
  // Every file under home, as paths relative to it ("DOWNLOAD/x.bin").
  std::set<std::string> filesUnderHome();
  // Whether a session notice contains the text.
  bool noticed(const std::string& text);
  // n bytes of every value in turn, shifted by salt.
  static std::string everyByte(std::size_t n, int salt = 0);

  ScriptedPeer peer;
};
