// Handing the settings of TELVOR.CFG to the parts that use them.
#include "core/session.h"
#include "overlay/config.h"
#include "overlay/config_values.h"
#include "platform/line_port.h"
#include "serial/driver_config.h"
#include "ui/frames.h"

void applyConfiguration() {
  messageDelay = configMessageDelay;
  for (int com = 1; com <= kComPorts; ++com) {
    const ComHardware& hw = comHardware[com - 1];
    platform::setLineConnection(com, comConnection[com - 1].view());
    platform::setLineIrq(com, hw.irq);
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
  platform::setLineTerminalRows(terminalRows);
}
