#pragma once
// The terminal's shared state: the session flags and counters, the terminal
// options and line settings, the configuration values the resident parts
// read, the translation tables, the key macros, the current directory entry
// and the logon records. Every part reads and writes these in place; the
// configuration (overlay/) fills them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ground/dir_layouts.h"
#include "ground/pstring.h"
#include "ground/setup_record.h"

// --- Session flags and counters ---------------------------------------------
extern bool online;           // a dialled connection is in progress
extern bool connectPending;   // the dialer connected; set-up and follow-up due
extern bool autoLogonArmed;   // the entry's auto-logon is still to be done
extern bool captureOpen;
extern bool scriptRunning;
extern bool printerEcho;
extern bool antiOffActive;    // keep-alive byte sent periodically
extern bool keyboardLocked;
extern bool doorwayActive;    // extended keys go to the host
extern bool exitRequested;
extern std::int16_t exitCode;
extern bool lastCarrier;
extern std::uint8_t receivedByte;
extern bool escapePending;

constexpr std::size_t kLineMatchSize = 60;
extern std::uint8_t lineMatchBuffer[kLineMatchSize];
extern std::uint16_t lineMatchPos;
extern bool lineMatchWrapped;

constexpr std::size_t kScrollLineBytes = 12000;  // 75 rows of 160 bytes
extern std::uint8_t* scrollLineBuffer;           // null while released
extern std::uint16_t scrollLineCount;

extern std::uint16_t lastClockTick;
extern std::uint8_t antiOffCounter;
extern std::uint32_t onlineStartSeconds;

// --- Terminal options and line settings: twelve bytes, in this order -------
#pragma pack(push, 1)
struct TerminalOptions {
  std::uint16_t lineBaud;
  std::uint8_t lineParity;    // 'N', 'O', 'E', 'S' or 'M'
  std::uint8_t lineDataBits;  // 5..8
  std::uint8_t lineStopBits;  // 1 or 2
  std::uint8_t terminalKind;  // 0 ANSI, 1 VT100, 2 AVATAR, other: pass-through
  bool addLineFeed;
  bool stripHighBit;
  bool localEcho;
  bool destructiveBackspace;
  bool captureRaw;
  bool captureOverwrite;
};
#pragma pack(pop)
static_assert(sizeof(TerminalOptions) == 12);
extern TerminalOptions terminalOptions;

enum TerminalKind : std::uint8_t { terminalAnsi = 0, terminalVt100 = 1, terminalAvatar = 2, terminalRaw = 3 };

// --- Other configuration values ----------------------------------------------
extern std::int16_t comPortNumber;        // 1..4
extern std::uint8_t connectedEntryNumber;
extern std::uint8_t terminalRows;         // rows of the terminal window
extern bool statusLineShown;
extern bool lineWatchEnabled;
extern PString<80> lineWatchText;
extern bool markerWatchEnabled;
extern bool eventNotices;
// Where uploads are picked from and downloads are received (set in the
// setup; relative to the home directory unless absolute).
extern PString<80> uploadDirectory;
extern PString<80> downloadDirectory;
extern bool audibleBell;
extern bool noBlink;
extern bool musicEnabled;
// The emulation's current colours: fore 0..15 (bits 4..7 also mean blink),
// back 0..7 (8..15: that colour with blink). The toolkit reads them; only
// the emulation (emul/) writes them, and resets them with its own state.
extern std::uint8_t termForeground;
extern std::uint8_t termBackground;

extern std::uint8_t receiveTable[256];
extern std::uint8_t sendTable[256];

constexpr int kKeyMacroCount = 167;          // extended key codes 0..166
constexpr int kCommandSlot = 4;              // no key produces code 4
extern PString<50> KeyMacroTable[kKeyMacroCount];
inline PString<50>& commandSlot() { return KeyMacroTable[kCommandSlot]; }
// True when the macro text of the extended key is exactly functionName.
inline bool keyBoundTo(std::uint8_t key, std::string_view functionName) {
  return key < kKeyMacroCount && KeyMacroTable[key].view() == functionName;
}

extern SetupRecord setupRecord;

// The record of the board last dialled (filled by the dialer).
extern DirRecord85 currentDirEntry;

// --- Auto-logon records --------------------------------------------------------
struct LogonRecord {
  std::uint8_t ours[67];          // 0..66: the dialer's own fields
  std::uint8_t pauseTens;         // 67: pause after each logon text, 10 ms units
  PString<40> promptText;         // 68
  std::uint8_t sendFirst;         // 109: "%Ua" + CR
  std::uint8_t sendSecond;        // 110: "%Ub" + CR
  std::uint8_t sendThird;         // 111: "%Uc" + CR
  std::uint8_t promptCharacter;   // 112: the check runs only on this byte
};
static_assert(sizeof(LogonRecord) == 113);
constexpr int kLogonRecordCount = 10;
extern LogonRecord logonRecords[kLogonRecordCount];

// The session records at their first-run defaults: flags false, identity
// translation tables, the default key macros and setup values.
void resetSessionRecords();
