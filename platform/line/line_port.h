#pragma once
// The four COM ports of the machine: each an 8250/16450 (uart_8250.h) at
// its standard base address and IRQ, whose line side is connected to what
// the port's connection text names:
//   "modem"            a virtual Hayes-compatible modem (virtual_modem.h), the default
//   "telnet:HOST:PORT" a direct telnet connection; carrier while connected
//   "tcp:HOST:PORT"    the same without telnet
//   "device:PATH"      a real serial device through termios (serial_device.h)
//   "exec:COMMAND"     a local program on a pty (line_exec.h); carrier while it runs
//   "ssh:USER@HOST[:PORT]"  a shell on a pty over SSH (line_ssh.h, port 22
//                      by default); carrier while its channel is open
//   "none"             no UART at that address
// The direct connections (telnet:, tcp:, ssh:, exec:) are made when DTR first
// rises and dropped when it falls. Once down, hung up or ended by the far
// end, a direct line stays down, whatever DTR does, until reconnectLine:
// a host that hung up is not called again unasked, nor a program that was
// ended started again.
// Until a setter names one, TELVOR_COM1..TELVOR_COM4 in the environment can.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/line/line_backend.h"
#include "platform/pc/uart_8250.h"

namespace platform {

constexpr int kComPorts = 4;
constexpr std::uint16_t kComBase[kComPorts] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int kComIrq[kComPorts] = {4, 3, 4, 3};

// --- Settings (com 1..4) ---------------------------------------------------
// A new text takes effect at the port's next access; the old connection is
// dropped at once. The same text again changes nothing, except that a port
// whose device could not be opened is tried again.
void setLineConnection(int com, std::string_view text);
std::string lineConnection(int com);
// Three-wire cable on a device: its CTS counts as set, its DCD as present.
void setLineThreeWire(int com, bool on);
// The pty of an exec: program: a terminal's usual line discipline (echo,
// line editing, CR NL; the default), or a raw line for a program that
// expects a bare serial line. Taken when the program starts.
void setLineExecRawTty(int com, bool raw);
// The port's UART: a 16550A with its FIFOs (the default), or a 16450
// without, for a driver that must run the way it does on a plain 8250.
void setLineUartFifo(int com, bool present);
// Paces the line to the bit rate the divisor sets, as a real line would.
void setLinePacing(int com, bool on);
// The IRQ line the port's UART drives (4 for COM1/COM3, 3 for COM2/COM4).
void setLineIrq(int com, int irq);
// Tells the line of the UART at this base whether the driver runs XON/XOFF,
// so that a modem stops delivering after XOFF, as AT&K4 would tell a real one.
void setLineXonXoffAt(std::uint16_t portBase, bool on);
// Rows of the terminal, for NAWS and a pty's window size (80 columns); a
// line in a call tells its host of a change at once.
void setLineTerminalRows(int rows);
// The terminal type an exec: program finds in TERM, and an SSH call's
// pty ("ansi" until set), taken when the program starts or the call is made.
void setLineTerminalType(std::string_view name);
// Whether the port's connection is a direct one (see above).
bool lineIsDirect(int com);
// Drops the port's connection and makes it again, as at the first open: a
// direct line that is down connects again now if DTR is up, else when it
// rises.
void reconnectLine(int com);
// The TCP port on which the virtual modem of this COM port takes calls
// (0: none). It listens on 127.0.0.1 unless an address is set: other
// machines reach it only when the user names an address of theirs, never
// by default.
void setModemListenPort(int com, std::uint16_t port);
std::uint16_t modemListenPort(int com);
// The numeric IPv4 or IPv6 address it listens on (empty: 127.0.0.1); a
// change takes effect at the line's next service, as the port's does.
void setModemListenAddress(int com, std::string_view address);
std::string modemListenAddress(int com);
// The phone book the virtual modem dials from (default "MODEM.PHN" in the
// current directory).
void setModemPhoneBook(std::string_view path);
std::string modemPhoneBook();
// Where device lock files go (default /var/lock).
void setLockDirectory(std::string_view dir);
std::string lockDirectory();

using LineNoticeHandler = void (*)(int com, std::string_view text);
void setLineNoticeHandler(LineNoticeHandler handler);
std::string lastLineNotice(int com);

// Questions a line asks the user (line_backend.h). The handler is told
// while the program waits, where nothing may be drawn: it notes that a
// question is open, and the program asks it where it may and answers.
using LineQuestionHandler = void (*)(int com, const LineQuestion& question);
void setLineQuestionHandler(LineQuestionHandler handler);
// The question the port's line waits on now (question may be null); false
// when none is open.
bool lineQuestion(int com, LineQuestion* question);
// Hands the answer to the line (given false: the user refused). False, and
// nothing is passed on, when that question is no longer open: the call
// ended, or it was already answered.
bool lineAnswerQuestion(int com, std::uint32_t id, std::string_view text, bool given = true);

// --- The bus side (io_bus.cpp) ---------------------------------------------
// The COM number (1..4) whose eight registers hold the port, or 0; the
// bases are 8-aligned.
inline int comAtPort(std::uint16_t port) {
  switch (port >> 3) {
    case 0x3F8 >> 3: return 1;
    case 0x2F8 >> 3: return 2;
    case 0x3E8 >> 3: return 3;
    case 0x2E8 >> 3: return 4;
    default: return 0;
  }
}
// The UART of each attached line (null while none is), for register reads,
// which change nothing on the line side and so need no call into it.
extern Uart8250* attachedUarts[kComPorts];
// Set when a line may have something to do at the next call point: bytes
// arrived, a register was written, an interrupt is asserted. Clear, no
// step of the lines would change anything and no UART requests an IRQ, so
// a call point has nothing to deliver.
extern bool lineAttention;
// A read or write of a UART register; false when no COM port decodes the
// address.
bool linePortRead(std::uint16_t port, std::uint8_t* value);
bool linePortWrite(std::uint16_t port, std::uint8_t value);
std::uint8_t lineRead(int com, int reg);
void lineWrite(int com, int reg, std::uint8_t value);
// The IRQ request lines (bit n = IRQ n) that the UARTs drive now.
std::uint8_t lineIrqRequests();
// One step of every transmitter and receiver (THR to the line, the next
// received byte into RBR), then the IRQ request lines.
std::uint8_t lineStepAll();
// Whether a line wants a step or asserts its IRQ now, for lineAttention
// after an interrupt handler ran.
bool lineAttentionNow();

// Non-blocking host I/O on every line, then the interrupts it raised.
void pollLines();

// --- Handed to another program (line_handover.h) -----------------------------
// While a line is handed over it is out of the UART's reach: what the remote
// end sends stays for the bridge, what the bridge gives goes to the remote
// end as it is, and flow control is the bridge's (the line reads from its
// backend as long as its queue has room). False when no line answers at
// the port.
bool lineHandOverBegin(int com);
// The backend's own descriptor for the program, or -1 (line_backend.h).
int lineHandOverDescriptor(int com);
// Bytes the remote end sent, oldest first, at most max.
std::size_t lineBridgeTake(int com, std::uint8_t* into, std::size_t max);
// Bytes for the remote end; the count the backend took.
std::size_t lineBridgeGive(int com, const std::uint8_t* bytes, std::size_t count);
// Bytes taken that the program never read, back in front of the others,
// for the terminal; the count that fit.
std::size_t lineBridgeReturn(int com, const std::uint8_t* bytes, std::size_t count);
// The backend's I/O and what to wait for, as pollLines and the waits do it.
void lineBridgeService(int com);
int lineBridgeCollect(int com, pollfd* fds, int capacity, std::uint64_t* wakeAtMs);
// Back to the UART. The backend is told the line settings and modem lines
// again, which the program may have changed on a device.
void lineHandOverEnd(int com);

// --- Tests --------------------------------------------------------------------
// Connects the port to a backend of the caller's; the line destroys it.
// lineConnection then reports `standsFor` (what the backend plays: "modem",
// "device:/dev/ttyS0").
void attachLineBackend(int com, LineBackend backend, std::string_view standsFor = "test");
Line* lineForCom(int com);
const Uart8250& lineUart(int com);
// Bytes queued on the line and not yet taken into RBR.
std::size_t lineQueued(int com);
// Drops every connection and setting.
void resetLines();

}  // namespace platform
