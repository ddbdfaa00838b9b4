#pragma once
// What a UART's line is connected to. A backend is a table of operations
// and a context; it is driven by its line (line_port.cpp) and hands
// received bytes and modem status back through the line operations below.
// Every operation is non-blocking.
#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct Line;

struct LineBackendOps {
  // Takes one byte for the remote end; false when the backend cannot take
  // it now (its output is full), and the UART keeps it in THR.
  bool (*transmit)(void* context, std::uint8_t byte);
  // DTR and RTS as the UART drives them.
  void (*modemControl)(void* context, bool dtr, bool rts);
  void (*setBreak)(void* context, bool on);
  // Divisor latch and LCR (data bits, stop bits, parity) were changed.
  void (*configure)(void* context, std::uint16_t divisor, std::uint8_t lcr);
  // Does the host I/O that is possible now: reads what fits into the line
  // (lineReceiveRoom), writes pending output, runs timers.
  void (*service)(void* context);
  // For waits: the descriptors to poll, and a timer due (monotonic ms).
  int (*collect)(void* context, pollfd* fds, int capacity, std::uint64_t* wakeAtMs);
  void (*destroy)(void* context);
  // Received XON/XOFF flow bytes are the modem's own and stay out of the
  // data sent on; other backends pass them on to the remote end.
  bool consumesFlowBytes;
  // The terminal's rows (lineTerminalRows) changed during the call: the
  // remote end is told as it was told at the start (NAWS, a pty's window).
  // Null where the line has no window to announce.
  void (*windowSizeChanged)(void* context) = nullptr;
  // The program's answer to the backend's question (lineAsk below): the
  // text as typed, in code page 437, or given false when the user refused
  // (Esc, or No to a host key). The text is the program's to wipe; a
  // backend that keeps it wipes its own copy. Null where nothing is asked.
  void (*answer)(void* context, std::uint32_t id, std::string_view text, bool given) = nullptr;
  // A descriptor another program can use as the line itself while the line
  // is handed to it (line_handover.h), with the backend's own output
  // written out first; -1, or null, where the line has none (a socket's
  // telnet, a modem) and must be bridged instead.
  int (*handOverDescriptor)(void* context) = nullptr;
};

// What a line cannot go on without and only the user can say: a password,
// a key's passphrase, a server's prompt, whether to trust a host key never
// seen before. The platform cannot draw, so the program asks where it may
// (line_port.h: setLineQuestionHandler, lineQuestion, lineAnswerQuestion)
// while the backend waits without blocking.
enum class LineQuestionKind : std::uint8_t {
  password,    // the account's password (a dialing entry's may answer it)
  passphrase,  // a key file's passphrase
  prompt,      // a keyboard-interactive prompt of the server's
  hostKey,     // yes or no: trust and remember the host key in detail
};

struct LineQuestion {
  std::uint32_t id = 0;
  LineQuestionKind kind = LineQuestionKind::password;
  bool hidden = true;  // the answer is typed masked
  std::string title;   // who asks: "bob@bbs.example.org:22"
  std::string text;    // the question itself
  std::string detail;  // a host key's type and fingerprint; else empty
};

struct LineBackend {
  const LineBackendOps* ops = nullptr;
  void* context = nullptr;
};

// --- What a backend calls on its line ---------------------------------------
// Room for received bytes now: 0 while the line is flow-stopped (RTS low
// with RTS/CTS, or after an XOFF with XON/XOFF), so the backend leaves its
// socket or device unread and nothing is lost.
std::size_t lineReceiveRoom(const Line& line);
// Queues received bytes (the modem's own replies may exceed the room a
// little; what does not fit in the queue is dropped).
void lineReceive(Line& line, const std::uint8_t* bytes, std::size_t count);
void lineReceiveText(Line& line, std::string_view text);
// CTS, DSR, RI, DCD in MSR bit positions (uart_8250.h).
void lineSetModemInputs(Line& line, std::uint8_t inputs);
// One line for the user: a device that cannot be opened, a refused call.
void lineNotice(Line& line, std::string_view text);
// The terminal's rows for NAWS and a pty's window (80 columns).
int lineTerminalRows();
// The terminal type a program on a pty finds in TERM.
std::string_view lineTerminalType();
// Whether the driver runs XON/XOFF (the backend sees the flow bytes).
bool lineSoftwareFlow(const Line& line);
// The bit rate the divisor sets (115200 / divisor).
std::uint32_t lineBitRate(const Line& line);
int lineComNumber(const Line& line);
// The port's three-wire setting (line_port.h).
bool lineThreeWire(const Line& line);
// The port's exec: pty setting (line_port.h): a raw line instead of a terminal's.
bool lineExecRawTty(const Line& line);
// Asks the user (the question's id is set here and returned); a line asks
// one thing at a time, and a new question replaces one still open.
std::uint32_t lineAsk(Line& line, LineQuestion question);
// The question is no longer asked (the call ended while it was open).
void lineWithdrawQuestion(Line& line, std::uint32_t id);

}  // namespace platform
