#pragma once
// Settings TELVOR.CFG holds for parts of the program that keep no variable
// of their own for them yet: what each COM port is connected to, the serial
// driver's per-port addresses, the scroll-back size, the transfer folders.
// applyConfiguration() hands them to their users.
#include <cstdint>

#include "ground/pstring.h"
#include "ground/session.h"  // uploadDirectory and downloadDirectory, which the transfers read

constexpr int kComPorts = 4;

// "modem", "telnet:HOST:PORT", "tcp:HOST:PORT", "device:PATH", "exec:COMMAND".
extern PString<200> comConnection[kComPorts];

// The driver's configuration per COM port; the one in use is copied into the
// driver before it opens.
struct ComHardware {
  std::uint16_t base;
  std::uint8_t irq;  // IRQ line of the master 8259
};
extern ComHardware comHardware[kComPorts];
// Per port: a three-wire cable (the device's CTS and DCD are ignored), the
// line paced to its baud rate, the TCP port the virtual modem answers on.
extern bool comThreeWire[kComPorts];
extern bool comPacing[kComPorts];
extern std::uint16_t comListenPort[kComPorts];
// Per port: the pty an exec: program gets.
enum ExecTty : std::uint8_t { execTtySane = 0, execTtyRaw = 1 };
// The UART each port has: a 16550A, whose FIFOs the driver uses, or a 16450.
enum UartChip : std::uint8_t { uart16550a = 0, uart16450 = 1 };
extern std::uint8_t comUart[kComPorts];
extern std::uint8_t comExecTty[kComPorts];
extern PString<80> modemPhoneBookFile;  // the virtual modem's phone book
extern std::uint16_t rxRingBytes;
extern std::uint16_t txRingBytes;
extern bool xonXoffFlow;
extern bool rtsCtsFlow;

extern std::uint16_t scrollbackLines;
extern bool builtinReceiveOverwrite;  // the built-in protocol's receive option

extern std::uint16_t configMessageDelay;      // ms a message box stays

// The user's own telephone number with its country code, which the toll
// lookup measures other numbers against; empty when not given.
extern PString<40> ownPhoneNumber;

void resetConfigValues();
