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

extern bool builtinReceiveOverwrite;  // the built-in protocol's receive option

extern std::uint16_t configMessageDelay;      // ms a message box stays

// What a "#SYSTEM" request from the host may do: ask the user first, or run
// what the host may run without asking.
enum RemoteRequests : std::uint8_t { remoteRequestsAsk = 0, remoteRequestsAllow = 1 };
extern std::uint8_t remoteRequests;
// The most bytes TELVOR.LOG grows to before its older half goes to TELVOR.LO1.
constexpr std::uint32_t kDefaultSessionLogLimit = 1048576;
extern std::uint32_t sessionLogLimit;
// The dialer: what it sends a real Hayes modem on a device: line (caret
// notation for control characters, "~" a pause of half a second), how long
// it waits for a call to come up, and how it tries again.
extern PString<80> modemInitString;   // before the first dial
extern PString<40> modemDialPrefix;   // before the number; CR goes after it
extern PString<80> modemHangUpString; // after a dial that did not end by itself
extern std::uint16_t dialWaitSeconds;
extern std::uint16_t redialPauseSeconds;
extern std::uint8_t redialTries;      // tries of each entry

// The user's own telephone number with its country code, which the toll
// lookup measures other numbers against; empty when not given.
extern PString<40> ownPhoneNumber;
// The printer on the port printer_port selects (platform/pc/printer.h):
// "none", "file:PATH", "lp:QUEUE" or "device:PATH".
extern PString<200> printerConnectionText;

// The keyboard lock's password as a salted hash (crypto_pwhash_str's text);
// empty until the user sets one.
extern PString<128> keyLockPasswordHash;
// The cities of the world time, as zone names of the system's time-zone
// database ("Asia/Tokyo"); an empty one is an unused place in the list.
constexpr int kWorldTimeCities = 8;
extern PString<40> worldTimeZones[kWorldTimeCities];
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
