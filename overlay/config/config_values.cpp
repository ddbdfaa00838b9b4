#include "overlay/config/config_values.h"

#include "capture/scrollback.h"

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
PString<80> uploadDirectory, downloadDirectory;
bool builtinReceiveOverwrite;
std::uint16_t configMessageDelay;
PString<40> ownPhoneNumber;
PString<200> printerConnectionText;
PString<80> hostFilesFolder;
PString<160> hostUsers[kHostUserCount];

namespace {
bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
}  // namespace

bool hostUserNameValid(std::string_view name) {
  if (name.empty() || name.size() > kHostUserNameMax || !isAlnum(name.front())) return false;
  for (const char c : name)
    if (!isAlnum(c) && c != '_' && c != '-' && c != '.') return false;
  return true;
}

bool hostUserTextValid(std::string_view text) {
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
  uploadDirectory = "UPLOAD";
  downloadDirectory = "DOWNLOAD";
  builtinReceiveOverwrite = false;
  configMessageDelay = 1500;
  ownPhoneNumber.clear();
  printerConnectionText = "none";
  hostFilesFolder = "FILES";
  for (auto& user : hostUsers) user.clear();
}
