#pragma once
// Settings TELVOR.CFG holds for parts of the program that keep no variable
// of their own for them yet: what each COM port is connected to, the serial
// driver's per-port addresses, the transfer folders, the printer; and the
// default of the scroll-back size, which the store keeps (capture/scrollback.h).
// applyConfiguration() hands them to their users.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ground/pstring.h"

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
// The numeric address it answers on; empty for 127.0.0.1.
extern PString<45> comListenAddress[kComPorts];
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

extern PString<80> uploadDirectory;
extern PString<80> downloadDirectory;
extern bool builtinReceiveOverwrite;  // the built-in protocol's receive option

extern std::uint16_t configMessageDelay;      // ms a message box stays

// The user's own telephone number with its country code, which the toll
// lookup measures other numbers against; empty when not given.
extern PString<40> ownPhoneNumber;
// The printer on the port printer_port selects (platform/pc/printer.h):
// "none", "file:PATH", "lp:QUEUE" or "device:PATH".
extern PString<200> printerConnectionText;

// Host mode: the folder callers download from and upload into (a DOS name
// relative to the home directory), and the callers who may log in, each
// "NAME:HASH" in a slot of its own (an empty slot is free). The hash is
// libsodium's crypto_pwhash_str of the password: salted, never the
// password itself.
extern PString<80> hostFilesFolder;
constexpr int kHostUserCount = 20;
constexpr std::size_t kHostUserNameMax = 20;
extern PString<160> hostUsers[kHostUserCount];
// A caller's name: 1 to kHostUserNameMax letters, digits, "_", "-" and
// ".", starting with a letter or a digit.
bool hostUserNameValid(std::string_view name);
// A slot's text: "NAME:HASH" with a valid name and an Argon2 hash string
// ("$argon2id$..." of the characters such a string holds).
bool hostUserTextValid(std::string_view text);

void resetConfigValues();
