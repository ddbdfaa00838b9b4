// Handing the settings of TELVOR.CFG to the parts that use them.
#include <cstdlib>
#include <string>

#include "ground/session.h"
#include "overlay/config/config.h"
#include "overlay/config/config_values.h"
#include "platform/line/line_port.h"
#include "platform/pc/printer.h"
#include "serial/driver_config.h"
#include "ui/frames.h"

namespace {
// TELVOR_COM1..TELVOR_COM4 override the configured connection for one run,
// so a board can be tried without editing TELVOR.CFG.
std::string connectionFor(int com) {
  const std::string name = "TELVOR_COM" + std::to_string(com);
  const char* env = std::getenv(name.c_str());
  return env && *env ? std::string(env) : comConnection[com - 1].str();
}

// What a program on an exec: line finds in TERM: the terminfo entry nearest
// to the emulation. AVATAR sessions speak ANSI to programs that know
// nothing of it; raw text shows escape sequences as they come, so a
// program is told it has a terminal that understands none.
const char* terminalTypeFor(std::uint8_t kind) {
  switch (kind) {
    case terminalAnsi: return "ansi";
    case terminalVt100: return "vt100";
    case terminalAvatar: return "ansi";
    default: return "dumb";
  }
}

}  // namespace

void applyConfiguration() {
  for (int com = 1; com <= kComPorts; ++com) {
    const ComHardware& hw = comHardware[com - 1];
    platform::setLineConnection(com, connectionFor(com));
    platform::setLineIrq(com, hw.irq);
    platform::setLineThreeWire(com, comThreeWire[com - 1]);
    platform::setLinePacing(com, comPacing[com - 1]);
    platform::setModemListenPort(com, comListenPort[com - 1]);
    platform::setModemListenAddress(com, comListenAddress[com - 1].view());
    platform::setLineExecRawTty(com, comExecTty[com - 1] == execTtyRaw);
    platform::setLineUartFifo(com, comUart[com - 1] == uart16550a);
  }
  const int com = comPortNumber >= 1 && comPortNumber <= kComPorts ? comPortNumber : 1;
  portBase = comHardware[com - 1].base;
  irqLine = comHardware[com - 1].irq;
  irqVector = static_cast<std::uint8_t>(0x08 + irqLine);  // the BIOS maps IRQ 0-7 to vectors 08h-0Fh
  rxRingSize = rxRingBytes;
  txRingSize = txRingBytes;
  xonXoffEnabled = xonXoffFlow;
  rtsCtsEnabled = rtsCtsFlow;
  platform::setLineXonXoffAt(portBase, xonXoffFlow);
  applySettingsBesideTheLine();
}

void applySettingsBesideTheLine() {
  messageDelay = configMessageDelay;
  platform::setLineTerminalType(terminalTypeFor(terminalOptions.terminalKind));
  platform::setModemPhoneBook(modemPhoneBookFile.view());
  // The printer is attached to the port the echo prints on; the other
  // ports have nothing.
  for (int lpt = 0; lpt < platform::kPrinterPorts; ++lpt)
    platform::setPrinterConnection(lpt, lpt == setupRecord.printerPort ? printerConnectionText.view() : "none");
  setTerminalRows(terminalRows);
}

void setTerminalRows(std::uint8_t rows) {
  terminalRows = rows;
  platform::setLineTerminalRows(rows);
}
