#pragma once
// Host mode (overlay entry 19): Telvor answers a call itself and is a small
// board for a friend. The operator's screen shows the call as the caller
// sees it; the caller logs in from the user list of TELVOR.CFG, leaves
// messages, downloads and uploads files in one folder by the built-in
// protocols (reached through the overlay door), and chats with the
// operator. What the parts of host mode share is declared here.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// --- The call (host_line.cpp) -------------------------------------------------
// Why a call ends; the first reason found stays.
enum class CallEnd : std::uint8_t {
  none,
  carrierLost,     // the caller hung up, or the line dropped
  lineStuck,       // the line took no more data
  operatorHangUp,  // Alt-H
  operatorLeft,    // Esc: host mode ends
  loggedOff,
  loginFailed,     // three wrong tries
  lineNoise,       // too much a prompt does not take, a line without end among it
  idle,            // no key from the caller for too long
};

// Who speaks: each has its colour on the operator's screen and, when the
// caller's terminal knows ANSI, on the caller's.
enum class Voice : std::uint8_t { host, caller, operatorChat };

struct HostCall {
  bool up = false;
  bool ansi = false;     // the caller's terminal answered the cursor report
  std::string user;      // empty until the login succeeds
  std::string activity;  // for the status row: "logging in", "main menu", ...
  std::uint64_t startMs = 0;
  CallEnd end = CallEnd::none;
  Voice lastVoice = Voice::host;  // whose colour the caller's terminal has now
  bool afterCr = false;           // the caller's last byte was CR: an LF now is the same Enter
  int chatColumn = 0;             // the column of the chat's current line
};
extern HostCall hostCall;

// The times and limits every prompt keeps.
constexpr std::uint32_t kLoginIdleMs = 60'000;
constexpr std::uint32_t kMenuIdleMs = 180'000;
constexpr std::uint32_t kChatIdleMs = 600'000;
// Bytes a prompt does not take (control bytes, characters it refuses, a
// line past its length) before the call is taken for line noise.
constexpr int kNoiseLimit = 64;
// The longest escape sequence a caller's keys send (cursor keys, the
// cursor report).
constexpr int kEscapeSequenceMax = 16;

void beginCall();
// Sets why the call ends, unless a reason is set already.
void endCall(CallEnd why);
inline bool callGoesOn() { return hostCall.end == CallEnd::none; }

// Text to the caller and onto the operator's screen; "\n" goes out as CR LF.
void say(std::string_view text, Voice voice = Voice::host);

// What a wait of the call found.
enum class Wake : std::uint8_t { callerByte, operatorKey, timedOut, callEnded };
// Waits until the caller sends a byte, the operator presses a key, the
// platform clock reaches deadlineMs or the call ends (the carrier goes).
// Keeps the status row's clock going meanwhile.
Wake awaitCall(std::uint64_t deadlineMs);

// The operator's keys during a call, outside the chat: Esc leaves host mode,
// Alt-H hangs up, Alt-C breaks in for a chat. True when a chat ran (the
// prompt is shown again after it).
bool operatorKeyInCall(std::uint16_t key);

// The characters a prompt takes.
enum class Accepts : std::uint8_t { name, password, fileName, text };
struct Prompt {
  std::string_view text;  // sent before the input, and again after a chat
  int maxLength;
  Accepts accepts;
  bool masked = false;    // echoed as "*"
  std::uint32_t idleMs = kMenuIdleMs;
  std::uint64_t untilMs = UINT64_MAX;  // the platform clock's time by which it must be done
};
// One line typed by the caller, echoed and edited here (Backspace and DEL
// delete; CR, LF or CR LF ends it; escape sequences are dropped). False when
// the call ends meanwhile (hostCall.end says why).
bool readLine(const Prompt& prompt, std::string& text);
// One key of `keys` (letters in either case, the upper case returned); Enter
// gives `enterGives` when it is not 0. -1 when the call ends.
int readChoice(std::string_view prompt, std::string_view keys, char enterGives = 0);

// The caller's terminal: ESC [ 6 n answered within a moment means ANSI.
void detectAnsi();

// --- The caller's session (host_session.cpp) -----------------------------------
// Login, then the menus until the call ends.
void runCallerSession();

// --- Chat (host_chat.cpp) -----------------------------------------------------
// The chat between operator and caller until either ends it.
void hostChat();
// The caller asked for the operator: the operator is paged for a while.
void pageOperator();

// --- The users (host_users.cpp) --------------------------------------------
// The slot (0-based) of the user of that name in any letter case; -1 when none.
int findHostUser(std::string_view name);
std::string hostUserName(int slot);
int hostUserCount();
// Whether the password is the user's. An unknown name takes as long as a
// known one, so that a caller cannot tell names from the time it takes.
bool hostPasswordMatches(std::string_view name, std::string_view password);
// Hashes the password into the slot with the name; false when libsodium
// could not (out of memory). The configuration is not saved here.
bool setHostUser(int slot, std::string_view name, std::string_view password);
// The operator's window: add a user, set a password, remove one; changes
// are saved to TELVOR.CFG.
void hostUsersWindow();

// --- The file folder (host_files.cpp) -------------------------------------------
struct HostFile {
  std::string name;  // as the host spells it
  std::uint32_t size;
};
// host_files as a folder inside the home directory: a relative DOS name
// without ".." or a drive.
bool hostFolderValid(std::string_view folder);
// A name a caller may give: one plain file name, no folder, no wildcards.
bool hostFileNameValid(std::string_view name);
// The files of the folder whose names a caller can type, by name.
std::vector<HostFile> hostFileList();
// The listed file of that name in any letter case; null when none.
const HostFile* findHostFile(const std::vector<HostFile>& files, std::string_view name);
// The DOS name of a file of the folder.
std::string hostFilePath(std::string_view name);

// --- Messages for the operator (host_messages.cpp) -------------------------------
constexpr const char* kHostMessageFile = "HOSTMSG.TXT";
// Appends a message with its sender, date and time; false on a disk error.
bool appendHostMessage(std::string_view from, const std::vector<std::string>& lines);
int hostMessageCount();
// The operator's window over the messages (and deleting them).
void hostMessagesWindow();

// --- The operator's screen (host_screen.cpp) ---------------------------------------
// The whole screen; `where` names the line and where calls come in.
void drawHostScreen(std::string_view where);
// The screen again as it was (after a transfer's window, or the terminal
// writing on it).
void redrawHostScreen();
void setHostStatus(std::string_view text);
// The status row for the call now: who, how long, what they do.
void showCallStatus();
// Row 24: messages waiting and the users known; row 25: the keys.
void showHostFacts();
// The conversation as the caller sees it, in the voice's colour.
void paneWrite(std::string_view text, Voice voice);
// A line of host mode's own (a call came in, a transfer ended).
void paneNote(std::string_view text);
