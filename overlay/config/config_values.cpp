#include "overlay/config/config_values.h"

#include "overlay/config/default_protocols.h"
#include "overlay/upload/ascii_upload.h"
#include "xfer/transfer.h"

PString<200> comConnection[kComPorts];
ComHardware comHardware[kComPorts];
bool comThreeWire[kComPorts];
bool comPacing[kComPorts];
std::uint16_t comListenPort[kComPorts];
std::uint8_t comExecTty[kComPorts];
std::uint8_t comUart[kComPorts];
PString<80> modemPhoneBookFile;
std::uint16_t rxRingBytes, txRingBytes;
bool xonXoffFlow, rtsCtsFlow;
std::uint16_t scrollbackLines;
bool builtinReceiveOverwrite;
std::uint16_t configMessageDelay;
PString<40> ownPhoneNumber;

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
  ownPhoneNumber.clear();
}
