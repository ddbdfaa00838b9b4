/*
 * Holds the connection, driver, folder and message settings as globals and sets them to their
 * defaults; applyConfiguration() copies the port and driver values onward, so a reset reaches the
 * driver only when that runs afterwards.
 */
#include "overlay/config_values.h"

PString<200> comConnection[kComPorts];
ComHardware comHardware[kComPorts];
std::uint16_t rxRingBytes, txRingBytes;
bool xonXoffFlow, rtsCtsFlow;
std::uint16_t scrollbackLines;
PString<80> uploadDirectory, downloadDirectory;
bool builtinReceiveOverwrite;
std::uint16_t configMessageDelay;

void resetConfigValues() {
  for (auto& text : comConnection) text = "modem";
  // The PC's standard assignment: COM1/COM3 on IRQ 4, COM2/COM4 on IRQ 3.
  comHardware[0] = {0x3F8, 4};
  // Index 1 is COM2, since users subtract one from the port number.
  comHardware[1] = {0x2F8, 3};
  comHardware[2] = {0x3E8, 4};
  comHardware[3] = {0x2E8, 3};
  rxRingBytes = 6144;
  txRingBytes = 1024;
  xonXoffFlow = false;
  rtsCtsFlow = true;
  scrollbackLines = 2000;
  uploadDirectory = "UPLOAD";
  downloadDirectory = "DOWNLOAD";
  builtinReceiveOverwrite = false;
  configMessageDelay = 1500;
}
