/*
 * Keeps settings of TELVOR.CFG in plain globals and gives them their starting values.
 * resetConfigValues() fills every variable defined here and also sets the scroll-back size, the
 * ZMODEM receive option, the ASCII upload settings and the protocol table, which belong to other
 * parts. It overwrites whatever they held, so it has to run before values from the file are
 * stored. The two validators use none of these globals: one checks a host caller's name, the other
 * a whole slot and calls the first for the part before the colon.
 */
#include "overlay/config/config_values.h"

#include "capture/scrollback.h"
#include "overlay/config/default_protocols.h"
#include "overlay/upload/ascii_upload.h"
#include "xfer/transfer.h"

PString<200> comConnection[kComPorts];
ComHardware comHardware[kComPorts];
bool comThreeWire[kComPorts];
bool comPacing[kComPorts];
std::uint16_t comListenPort[kComPorts];
PString<45> comListenAddress[kComPorts];
std::uint8_t comExecTty[kComPorts];
std::uint8_t comUart[kComPorts];
PString<80> modemPhoneBookFile;
std::uint16_t rxRingBytes, txRingBytes;
bool xonXoffFlow, rtsCtsFlow;
bool builtinReceiveOverwrite;
std::uint16_t configMessageDelay;
std::uint8_t remoteRequests = remoteRequestsAsk;
std::uint32_t sessionLogLimit = kDefaultSessionLogLimit;
PString<80> modemInitString, modemHangUpString;
PString<40> modemDialPrefix;
std::uint16_t dialWaitSeconds, redialPauseSeconds;
std::uint8_t redialTries;
PString<40> ownPhoneNumber;
PString<200> printerConnectionText;
PString<128> keyLockPasswordHash;
PString<40> worldTimeZones[kWorldTimeCities];
PString<80> hostFilesFolder;
PString<160> hostUsers[kHostUserCount];

namespace {
// Plain ranges rather than std::isalnum keep the answer independent of the locale and defined for
// negative char values.
bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
}  // namespace

bool hostUserNameValid(std::string_view name) {
  if (name.empty() || name.size() > kHostUserNameMax || !isAlnum(name.front())) return false;
  for (const char c : name)
    if (!isAlnum(c) && c != '_' && c != '-' && c != '.') return false;
  return true;
}

bool hostUserTextValid(std::string_view text) {
  // The first colon splits the text, and neither part may hold another one: "a:b:$argon2id$" gives
  // the name "a" and a hash starting with "b", which fails the prefix test below.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || !hostUserNameValid(text.substr(0, colon))) return false;
  const std::string_view hash = text.substr(colon + 1);
  if (!hash.starts_with("$argon2id$") && !hash.starts_with("$argon2i$")) return false;
  // What crypto_pwhash_str writes: the Base64 alphabet without padding, and
  // "$", "=" and "," between the parameters.
  for (const char c : hash)
    if (!isAlnum(c) && c != '$' && c != '=' && c != ',' && c != '+' && c != '/') return false;
  return true;
}

void resetConfigValues() {
  for (auto& text : comConnection) text = "modem";
  // The PC's standard assignment: COM1/COM3 on IRQ 4, COM2/COM4 on IRQ 3.
  comHardware[0] = {0x3F8, 4};
  comHardware[1] = {0x2F8, 3};
  comHardware[2] = {0x3E8, 4};
  comHardware[3] = {0x2E8, 3};
  for (int i = 0; i < kComPorts; ++i) {
    comThreeWire[i] = false;
    comPacing[i] = false;
    comListenPort[i] = 0;
    comListenAddress[i].clear();
    comExecTty[i] = execTtySane;
    comUart[i] = uart16550a;
  }
  modemPhoneBookFile = "MODEM.PHN";
  rxRingBytes = 6144;
  txRingBytes = 1024;
  xonXoffFlow = false;
  rtsCtsFlow = true;
  scrollbackLines = 2000;
  builtinReceiveOverwrite = false;
  zmodemReceiveOption = kZmodemResume;
  resetAsciiUploadSettings();
  applyDefaultProtocols();
  configMessageDelay = 1500;
  remoteRequests = remoteRequestsAsk;
  sessionLogLimit = kDefaultSessionLogLimit;
  // Echo, verbose results, and X4 for BUSY and NO DIALTONE.
  modemInitString = "ATE1V1Q0X4^M";
  modemDialPrefix = "ATDT";
  // Each "~" waits half a second, so "+++" has 1.5 seconds of silence on both sides; a Hayes modem
  // takes it as the escape to command mode only with such a guard time around it.
  modemHangUpString = "~~~+++~~~ATH0^M";
  dialWaitSeconds = 60;
  redialPauseSeconds = 10;
  redialTries = 10;
  ownPhoneNumber.clear();
  printerConnectionText = "none";
  keyLockPasswordHash.clear();
  const char* const cities[kWorldTimeCities] = {"America/Los_Angeles", "America/New_York", "Europe/London",
                                                "Europe/Berlin",       "Asia/Tokyo",       "Australia/Sydney"};
  // Six cities are listed for eight places; the language fills the last two pointers with null,
  // which become empty, unused places here.
  for (int i = 0; i < kWorldTimeCities; ++i) worldTimeZones[i] = cities[i] ? cities[i] : "";
  hostFilesFolder = "FILES";
  for (auto& user : hostUsers) user.clear();
}
