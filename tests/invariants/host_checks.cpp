#include <sodium.h>

#include <cstring>
#include <string>
#include <vector>

#include "ground/overlay_loader.h"
#include "overlay/config/config.h"
#include "overlay/config/config_values.h"
#include "overlay/entries.h"
#include "overlay/host/host_mode.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos_files.h"
#include "platform/line/line_port.h"
#include "platform/pc/text_page.h"
#include "serial/driver.h"
#include "tests/invariants/host_caller.h"
#include "tests/invariants/invariants.h"
#include "ui/screen.h"

namespace {
std::vector<std::string> transferTexts;

template <int N>
std::int16_t recordTransfer(OverlayArgs& args) {
  transferTexts.push_back(args.text.str());
  return 0;
}

// alice's password, hashed once at libsodium's least cost.
const std::string& aliceHash() {
  // Kept between runs because password hashing is slow by design. After a failure it stays empty
  // and the next call tries again.
  static std::string hash;
  if (hash.empty() && sodium_init() >= 0) {
    char text[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(text, "secret", 6, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN) == 0) hash = text;
  }
  return hash;
}

bool writeText(const std::string& name, const std::string& text) {
  platform::DosFile file;
  return file.create(name) == 0 && file.write(text.data(), text.size()) == 0 && file.close() == 0;
}

std::string readText(const std::string& name) {
  platform::DosFile file;
  // This answer differs from any text the test writes, so a file that has vanished counts as
  // changed.
  if (file.open(name, platform::DosOpenMode::read)) return "(unreadable)";
  std::string text(4096, '\0');
  std::size_t got = 0;
  file.read(text.data(), text.size(), &got);
  text.resize(got);
  return text;
}
}  // namespace

std::string checkHostCallerInput(bool loggedIn, std::string_view bytes) {
  resetConfiguration();
  platform::setModemListenPort(1, 2323);
  if (aliceHash().empty()) return "no hash for the test's user";
  hostUsers[0] = "alice:" + aliceHash();
  platform::dosMakeDir("FILES");
  if (!writeText("FILES\\report.txt", "the report") || !writeText("SECRET.TXT", "outside"))
    return "cannot write the test's files";

  // Static because useOverlayTable gets its address and the table stays in use after this function
  // returns.
  static OverlayTable table;
  table = telvorOverlayTable;
  // Overlay numbers start at 1, the entries at 0.
  table.entries[ovl::zmodemReceive - 1] = recordTransfer<ovl::zmodemReceive>;
  table.entries[ovl::zmodemSend - 1] = recordTransfer<ovl::zmodemSend>;
  table.entries[ovl::xmodemReceive - 1] = recordTransfer<ovl::xmodemReceive>;
  table.entries[ovl::xmodemSend - 1] = recordTransfer<ovl::xmodemSend>;
  useOverlayTable(&table);
  transferTexts.clear();
  sessionNotices.clear();

  CallerModem modem;
  attachCallerModem(modem);
  const std::string typed(bytes);
  modem.script = {ringing(), answersAnsi()};
  if (loggedIn) {
    modem.script.push_back(typing("Name: ", "alice\r"));
    modem.script.push_back(typing("Password: ", "secret\r"));
    modem.script.push_back(typing("Your choice: ", typed));
  } else {
    modem.script.push_back(typing("Name: ", typed));
  }
  modem.script.push_back(leavingOnceDown());
  // Rows 1 to 25 get the letters b to z, so a row that is lost or shifted shows in the comparison.
  for (int row = 1; row <= 25; ++row) writeAt(std::string(80, static_cast<char>('a' + row % 26)), row, 1, 7);
  std::uint8_t screen[kScreenImageBytes];
  std::memcpy(screen, platform::textPage, sizeof screen);
  // Every prompt gives up after minutes: a call still up after two hours
  // would be one that never ends.
  modem.guardMs = platform::monotonicMs() + 2 * 3'600'000ULL;
  callOverlay(ovl::hostMode);
  closePort();
  // The modem is a local object, so the backend holding its address has to go before any of the
  // returns below.
  platform::resetLines();
  // Tested before the step count: the guard empties the script, which would make the next test
  // pass.
  if (modem.guardFired) return "the call did not end by itself";

  if (modem.step < modem.script.size()) return "host mode ended before the call: step " + std::to_string(modem.step);
  // The folder, or one name in it: no separator, no drive, nothing that
  // climbs or names the folder itself.
  for (const std::string& text : transferTexts) {
    // "FILES\report.txt" leaves "report.txt", which is plain. "SECRET.TXT" leaves an empty name
    // and "FILES\..\SECRET.TXT" one with a separator, so both are reported.
    const std::string name = text.starts_with("FILES\\") ? text.substr(6) : std::string();
    const bool plain = !name.empty() && name.find_first_of("\\/:*?") == std::string::npos && name.front() != '.';
    if (text != "FILES" && !plain) return "a transfer of \"" + text + "\"";
  }
  if (readText("SECRET.TXT") != "outside") return "the file outside the folder changed";
  // Compares rows 1 to 24 only; the offset of row 25 is where the comparison stops.
  if (std::memcmp(screen, platform::textPage, cellOffset(25, 1)) != 0) return "the terminal's screen did not come back";
  bool ended = false;
  for (const std::string& notice : sessionNotices) {
    for (const char c : notice)
      if (static_cast<unsigned char>(c) < ' ') return "a control byte in the notice \"" + notice + "\"";
    ended = ended || notice.starts_with("Host: the call of ");
  }
  if (!ended) return "no notice of the call's end";
  return {};
}
