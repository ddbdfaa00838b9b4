#include "platform/line/line_port.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/clock.h"
#include "platform/dos/wait.h"
#include "platform/line/line_connect.h"
#include "platform/pc/io_bus.h"
#include "platform/pc/uart_8250.h"

namespace platform {

namespace {
constexpr std::uint8_t kXon = 17, kXoff = 19;
// What the line holds between the backend and RBR: enough for one large
// socket read, so a stream needs few system calls.
constexpr std::size_t kQueueSize = 64 * 1024;
// At most this much line time is saved up while paced, so that after an
// idle spell the line does not burst faster than its bit rate.
constexpr std::uint64_t kPaceCreditCapUs = 20'000;
}  // namespace

struct Line {
  int com = 0;
  int irq = 0;
  Uart8250 uart;
  LineBackend backend;
  bool attached = false;
  bool absent = false;  // no UART answers at the address
  // Settings
  std::string connection;
  bool connectionSet = false;
  bool threeWire = false;
  bool execRawTty = false;
  bool pacing = false;
  bool handedOver = false;  // to another program: out of the UART's reach
  bool softwareFlow = false;
  // The driver sent XOFF and no XON since.
  bool xoffSent = false;
  // What the backend was last told.
  bool lastDtr = false, lastRts = false, lastBreak = false;
  std::uint16_t configuredDivisor = 0;
  std::uint8_t configuredLcr = 0xFF;
  // The UART model: a 16550A unless set otherwise.
  bool fifoChip = true;
  // Received bytes not yet taken by the receiver, at queue[queueHead ..
  // queueHead + queueCount): kept in one run, so that the receive FIFO can
  // be a window on it.
  std::vector<std::uint8_t> queue = std::vector<std::uint8_t>(kQueueSize);
  std::size_t queueHead = 0, queueCount = 0;
  // Pacing credit in microseconds of line time.
  std::uint64_t rxCreditUs = 0, txCreditUs = 0, lastPaceMs = 0;
  std::string lastNotice;
  // The question the backend waits on (id 0: none).
  LineQuestion question;
  ~Line();
};

Uart8250* attachedUarts[kComPorts] = {};
bool lineAttention = false;

namespace {
std::array<std::unique_ptr<Line>, kComPorts> lines;
// The attached lines, which every call point steps: kept apart so the
// per-byte path does not look at the others.
std::array<Line*, kComPorts> active{};
int activeCount = 0;
int waitSourceId = -1;
// The window the lines announce to hosts (NAWS, a pty's size). Not the
// terminal's own setting, which the platform never reads: what the terminal
// last handed over, so that a line opened later announces the same.
int windowRows = 25;
std::string terminalType = "ansi";
std::uint16_t listenPorts[kComPorts] = {};
std::string listenAddresses[kComPorts];
std::string phoneBookPath = "MODEM.PHN";
std::string lockDir = "/var/lock";
LineNoticeHandler noticeHandler = nullptr;
LineQuestionHandler questionHandler = nullptr;
std::uint32_t lastQuestionId = 0;

Line& slot(int com) {
  auto& p = lines[static_cast<std::size_t>(com - 1)];
  if (!p) {
    p = std::make_unique<Line>();
    p->com = com;
    p->irq = kComIrq[com - 1];
    p->uart.fifoPresent = p->fifoChip;
  }
  return *p;
}

bool validCom(int com) { return com >= 1 && com <= kComPorts; }

void markActive(Line& line) {
  attachedUarts[line.com - 1] = &line.uart;
  lineAttention = true;
  for (int i = 0; i < activeCount; ++i)
    if (active[static_cast<std::size_t>(i)] == &line) return;
  active[static_cast<std::size_t>(activeCount++)] = &line;
}

void markInactive(Line& line) {
  for (int i = 0; i < activeCount; ++i) {
    if (active[static_cast<std::size_t>(i)] != &line) continue;
    active[static_cast<std::size_t>(i)] = active[static_cast<std::size_t>(--activeCount)];
    active[static_cast<std::size_t>(activeCount)] = nullptr;
    return;
  }
}

std::uint32_t charTimeUs(const Line& line);

// The bytes the receiver took from its window leave the queue, and a paced
// line's time pays for them.
void countTaken(Line& line) {
  Uart8250& u = line.uart;
  if (!u.rxWindowTaken) return;
  if (line.pacing) {
    const std::uint64_t used = u.rxWindowTaken * std::uint64_t{charTimeUs(line)};
    line.rxCreditUs = line.rxCreditUs > used ? line.rxCreditUs - used : 0;
  }
  line.queueHead += u.rxWindowTaken;
  line.queueCount -= u.rxWindowTaken;
  if (line.queueCount == 0) line.queueHead = 0;
  u.rxWindowTaken = 0;
}

// What the window holds and was not read stays on the line, not received.
void closeWindow(Line& line) {
  countTaken(line);
  line.uart.rxWindow = nullptr;
  line.uart.rxWindowCount = 0;
}

void detach(Line& line) {
  closeWindow(line);
  attachedUarts[line.com - 1] = nullptr;
  markInactive(line);
  if (line.attached && line.backend.ops && line.backend.ops->destroy) line.backend.ops->destroy(line.backend.context);
  line.backend = {};
  line.attached = false;
  line.queueHead = line.queueCount = 0;
  line.xoffSent = false;
  line.lastDtr = line.lastRts = line.lastBreak = false;
  line.configuredDivisor = 0;
  line.configuredLcr = 0xFF;
  line.question = {};
  uartSetModemInputs(line.uart, 0);
}

}  // namespace

Line::~Line() { detach(*this); }

namespace {
std::uint32_t charTimeUs(const Line& line) {
  // Start bit, 5..8 data bits, parity, 1 or 2 stop bits.
  const std::uint8_t lcr = line.uart.lcr;
  unsigned bits = 1 + 5 + (lcr & 3) + ((lcr & 0x08) ? 1 : 0) + ((lcr & 0x04) ? 2 : 1);
  return static_cast<std::uint32_t>(bits * 1'000'000ULL / lineBitRate(line));
}

void refillPaceCredit(Line& line) {
  const std::uint64_t now = monotonicMs();
  const std::uint64_t elapsedUs = (now - line.lastPaceMs) * 1000;
  line.lastPaceMs = now;
  line.rxCreditUs = std::min(line.rxCreditUs + elapsedUs, kPaceCreditCapUs);
  line.txCreditUs = std::min(line.txCreditUs + elapsedUs, kPaceCreditCapUs);
}

bool flowStopped(const Line& line) {
  return !line.handedOver && (!uartRts(line.uart) || (line.softwareFlow && line.xoffSent));
}

// Bytes written to a FIFO go out at the line's next step, in blocks, except
// where XON/XOFF runs: a flow byte must reach the far end at once.
void updateTransmitLater(Line& line) {
  line.uart.transmitLater = line.uart.fifoEnabled && !line.softwareFlow;
}

// Whether the receiver can take bytes from the queue now.
bool receiveOpen(const Line& line) { return !uartLoopback(line.uart) && !flowStopped(line); }

int collectAll(void*, pollfd* fds, int capacity, std::uint64_t* wakeAt) {
  int used = 0;
  for (auto& p : lines) {
    if (!p || !p->attached) continue;
    Line& line = *p;
    if (line.backend.ops->collect) used += line.backend.ops->collect(line.backend.context, fds + used, capacity - used, wakeAt);
    // A paced line with something to move wakes when its next character is due.
    if (line.pacing && (uartTransmitPending(line.uart) || (line.queueCount && !flowStopped(line))))
      *wakeAt = std::min(*wakeAt, monotonicMs() + 1);
  }
  return used;
}

void dispatchAll(void*, const pollfd*, int) { pollLines(); }

void ensureWaitSource() {
  if (waitSourceId < 0) waitSourceId = addWaitSource({nullptr, collectAll, dispatchAll});
}

void tellBackendModemControl(Line& line) {
  const bool dtr = uartDtr(line.uart), rts = uartRts(line.uart);
  if (dtr == line.lastDtr && rts == line.lastRts) return;
  line.lastDtr = dtr;
  line.lastRts = rts;
  if (line.backend.ops->modemControl) line.backend.ops->modemControl(line.backend.context, dtr, rts);
}

void tellBackendSettings(Line& line) {
  const Uart8250& u = line.uart;
  if (u.lcr & uart_bits::lcrDlab) return;  // wait until the divisor is complete
  const std::uint8_t framing = u.lcr & 0x3F;
  if (u.divisor == line.configuredDivisor && framing == line.configuredLcr) return;
  line.configuredDivisor = u.divisor;
  line.configuredLcr = framing;
  if (line.backend.ops->configure) line.backend.ops->configure(line.backend.context, u.divisor, framing);
}

// The setter's text, else TELVOR_COMn from the environment, else the modem.
std::string effectiveConnection(const Line& line) {
  if (line.connectionSet) return line.connection;
  const std::string name = "TELVOR_COM" + std::to_string(line.com);
  const char* env = std::getenv(name.c_str());
  return env && *env ? env : "modem";
}

// The line's backend from its connection text; a failure leaves no UART
// at the address, so the driver refuses to open it.
bool attach(Line& line) {
  if (line.absent) return false;
  const std::string text = effectiveConnection(line);
  LineBackend backend;
  if (!createLineBackend(line, text, &backend)) {
    line.absent = true;
    return false;
  }
  line.backend = backend;
  line.attached = true;
  markActive(line);
  line.lastPaceMs = monotonicMs();
  ensureWaitSource();
  tellBackendModemControl(line);
  return true;
}

inline bool ensureAttached(Line& line) { return line.attached || attach(line); }

// THR's byte, or the transmit FIFO's bytes, onto the line as far as the
// backend takes them and a paced line's time allows. An unpaced line takes
// them at once, as they are written.
void transmitWritten(Line& line, std::uint32_t charUs) {
  Uart8250& u = line.uart;
  while (uartTransmitPending(u)) {
    std::uint8_t byte = uartNextTransmit(u);
    if (uartLoopback(u)) {
      uartTakeTransmit(u, &byte);
      uartReceive(u, byte);
      continue;
    }
    if (line.pacing && line.txCreditUs < charUs) return;
    const bool flowByte = line.softwareFlow && (byte == kXon || byte == kXoff);
    if (!(flowByte && line.backend.ops->consumesFlowBytes) && !line.backend.ops->transmit(line.backend.context, byte))
      return;
    uartTakeTransmit(u, &byte);
    line.txCreditUs -= charUs;
    if (flowByte) {
      line.xoffSent = byte == kXoff;
      // The far end stops at once: what the receiver has not taken stays
      // on the line.
      if (line.xoffSent) closeWindow(line);
    }
  }
}

// The receiver takes from the queue: one byte into RBR on a 16450; with the
// FIFOs on, a window of up to 16 once the last one was read. A paced line
// has only the bytes its time allows arrived.
void receiveQueued(Line& line, std::uint32_t charUs) {
  Uart8250& u = line.uart;
  if (u.fifoEnabled) {
    countTaken(line);
    if (u.rxWindowCount || !line.queueCount || !receiveOpen(line)) return;
    std::size_t count = std::min<std::size_t>(line.queueCount, kUartFifoDepth);
    if (line.pacing) count = std::min<std::size_t>(count, line.rxCreditUs / std::max<std::uint32_t>(charUs, 1));
    u.rxWindow = line.queue.data() + line.queueHead;
    u.rxWindowCount = static_cast<std::uint16_t>(count);
    return;
  }
  if (line.queueCount && uartReceiverFree(u) && receiveOpen(line) && (!line.pacing || line.rxCreditUs >= charUs)) {
    uartReceive(u, line.queue[line.queueHead]);
    if (--line.queueCount) ++line.queueHead;
    else line.queueHead = 0;
    line.rxCreditUs -= charUs;
  }
}

// Whether a step could change anything now: bytes to send, bytes the
// receiver could take, or time passing on a paced line.
bool stepWanted(const Line& line) {
  const Uart8250& u = line.uart;
  if (line.pacing || uartTransmitPending(u)) return true;
  if (!line.queueCount || !receiveOpen(line)) return false;
  return u.fifoEnabled ? !u.rxWindowCount : uartReceiverFree(u);
}

void stepLine(Line& line) {
  if (line.pacing) refillPaceCredit(line);
  const std::uint32_t charUs = line.pacing ? charTimeUs(line) : 0;
  transmitWritten(line, charUs);
  receiveQueued(line, charUs);
}
}  // namespace

// --- Backend side -------------------------------------------------------------
std::size_t lineReceiveRoom(const Line& line) { return flowStopped(line) ? 0 : kQueueSize - line.queueCount; }

void lineReceive(Line& line, const std::uint8_t* bytes, std::size_t count) {
  // The window points into the queue, which may move now.
  closeWindow(line);
  count = std::min(count, kQueueSize - line.queueCount);
  if (!count) return;
  std::uint8_t* queue = line.queue.data();
  if (line.queueHead + line.queueCount + count > kQueueSize) {
    std::memmove(queue, queue + line.queueHead, line.queueCount);
    line.queueHead = 0;
  }
  std::memcpy(queue + line.queueHead + line.queueCount, bytes, count);
  line.queueCount += count;
  lineAttention = true;
}

void lineReceiveText(Line& line, std::string_view text) {
  lineReceive(line, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void lineSetModemInputs(Line& line, std::uint8_t inputs) {
  uartSetModemInputs(line.uart, inputs);
  lineAttention = true;
}

void lineNotice(Line& line, std::string_view text) {
  line.lastNotice = std::string(text);
  if (noticeHandler) noticeHandler(line.com, text);
}

std::uint32_t lineAsk(Line& line, LineQuestion question) {
  question.id = ++lastQuestionId;
  if (question.id == 0) question.id = ++lastQuestionId;  // 0 means none
  line.question = std::move(question);
  if (questionHandler) questionHandler(line.com, line.question);
  return line.question.id;
}

void lineWithdrawQuestion(Line& line, std::uint32_t id) {
  if (id && line.question.id == id) line.question = {};
}

int lineTerminalRows() { return windowRows; }
std::string_view lineTerminalType() { return terminalType; }
bool lineSoftwareFlow(const Line& line) { return line.softwareFlow; }
std::uint32_t lineBitRate(const Line& line) {
  const std::uint32_t divisor = line.uart.divisor ? line.uart.divisor : 65536;
  return std::max<std::uint32_t>(1, 115200 / divisor);
}
int lineComNumber(const Line& line) { return line.com; }
bool lineThreeWire(const Line& line) { return line.threeWire; }
bool lineExecRawTty(const Line& line) { return line.execRawTty; }

// --- Settings -------------------------------------------------------------------
void setLineConnection(int com, std::string_view text) {
  if (!validCom(com)) return;
  Line& line = slot(com);
  // The same text again (setup saved without changing it) keeps the call;
  // a line that failed is tried again.
  if (line.attached && line.connectionSet && line.connection == text) return;
  detach(line);
  line.connection = std::string(text);
  line.connectionSet = true;
  line.absent = false;
}

std::string lineConnection(int com) {
  if (!validCom(com)) return {};
  return effectiveConnection(slot(com));
}

void setLineThreeWire(int com, bool on) {
  if (validCom(com)) slot(com).threeWire = on;
}
void setLineExecRawTty(int com, bool raw) {
  if (validCom(com)) slot(com).execRawTty = raw;
}
void setLinePacing(int com, bool on) {
  if (!validCom(com)) return;
  Line& line = slot(com);
  line.pacing = on;
  line.rxCreditUs = line.txCreditUs = 0;
  line.lastPaceMs = monotonicMs();
  // A window opened unpaced holds more than a paced line has delivered yet.
  if (on) closeWindow(line);
  lineAttention = true;
}
void setLineUartFifo(int com, bool present) {
  if (!validCom(com)) return;
  Line& line = slot(com);
  line.fifoChip = present;
  if (line.uart.fifoPresent == present) return;
  // The chip changes under the driver only between runs; its FIFOs start off.
  closeWindow(line);
  line.uart.fifoPresent = present;
  line.uart.fifoEnabled = false;
  updateTransmitLater(line);
  lineAttention = true;
}
void setLineIrq(int com, int irq) {
  if (validCom(com) && irq >= 0 && irq < 8) slot(com).irq = irq;
}
void setLineXonXoffAt(std::uint16_t portBase, bool on) {
  for (int com = 1; com <= kComPorts; ++com) {
    if (kComBase[com - 1] != portBase) continue;
    Line& line = slot(com);
    line.softwareFlow = on;
    line.xoffSent = false;
    updateTransmitLater(line);
    lineAttention = true;
  }
}
void setLineTerminalRows(int rows) {
  rows = std::clamp(rows, 1, 255);
  if (rows == windowRows) return;
  windowRows = rows;
  for (int i = 0; i < activeCount; ++i) {
    const LineBackend& backend = active[static_cast<std::size_t>(i)]->backend;
    if (backend.ops->windowSizeChanged) backend.ops->windowSizeChanged(backend.context);
  }
}
void setLineTerminalType(std::string_view name) { terminalType = std::string(name); }

bool lineIsDirect(int com) { return validCom(com) && connectionIsDirect(effectiveConnection(slot(com))); }

void reconnectLine(int com) {
  if (!validCom(com)) return;
  Line& line = slot(com);
  detach(line);
  line.absent = false;
  attach(line);
}

void setModemListenPort(int com, std::uint16_t port) {
  if (validCom(com)) listenPorts[com - 1] = port;
}
std::uint16_t modemListenPort(int com) { return validCom(com) ? listenPorts[com - 1] : 0; }
void setModemListenAddress(int com, std::string_view address) {
  if (validCom(com)) listenAddresses[com - 1] = std::string(address);
}
std::string modemListenAddress(int com) { return validCom(com) ? listenAddresses[com - 1] : std::string(); }
void setModemPhoneBook(std::string_view path) { phoneBookPath = std::string(path); }
std::string modemPhoneBook() { return phoneBookPath; }
void setLockDirectory(std::string_view dir) { lockDir = std::string(dir); }
std::string lockDirectory() { return lockDir; }
void setLineNoticeHandler(LineNoticeHandler handler) { noticeHandler = handler; }
void setLineQuestionHandler(LineQuestionHandler handler) { questionHandler = handler; }

bool lineQuestion(int com, LineQuestion* question) {
  if (!validCom(com) || !lines[com - 1] || !lines[com - 1]->question.id) return false;
  if (question) *question = lines[com - 1]->question;
  return true;
}

bool lineAnswerQuestion(int com, std::uint32_t id, std::string_view text, bool given) {
  if (!validCom(com) || !lines[com - 1]) return false;
  Line& line = *lines[com - 1];
  if (!id || line.question.id != id || !line.attached) return false;
  line.question = {};
  if (line.backend.ops->answer) line.backend.ops->answer(line.backend.context, id, text, given);
  lineAttention = true;
  return true;
}
std::string lastLineNotice(int com) { return validCom(com) && lines[com - 1] ? lines[com - 1]->lastNotice : std::string(); }

// --- Bus side ---------------------------------------------------------------------
bool linePortRead(std::uint16_t port, std::uint8_t* value) {
  const int com = comAtPort(port);
  if (!com) return false;
  *value = lineRead(com, port & 7);
  return true;
}

bool linePortWrite(std::uint16_t port, std::uint8_t value) {
  const int com = comAtPort(port);
  if (!com) return false;
  lineWrite(com, port & 7, value);
  return true;
}

namespace {
// The port's line, connected first if it is not yet: nullptr when nothing
// answers at its address. Every register access of the interrupt handler
// comes here, so an attached line is found without further work.
inline Line* attachedLine(int com) {
  Line* p = lines[static_cast<std::size_t>(com - 1)].get();
  if (p && p->attached) [[likely]]
    return p;
  Line& line = slot(com);
  return ensureAttached(line) ? &line : nullptr;
}
}  // namespace

std::uint8_t lineRead(int com, int reg) {
  Line* line = attachedLine(com);
  return line ? uartRead(line->uart, reg) : 0xFF;
}

void lineWrite(int com, int reg, std::uint8_t value) {
  Line* p = attachedLine(com);
  if (!p) return;
  Line& line = *p;
  const unsigned effect = uartWrite(line.uart, reg, value);
  if (effect & uartTransmitLoaded) transmitWritten(line, line.pacing ? charTimeUs(line) : 0);
  if (effect & uartModemControl) {
    tellBackendModemControl(line);
    // RTS dropped, or loopback on: the far end stops at once.
    if (!receiveOpen(line)) closeWindow(line);
  }
  if (effect & uartFifoControl) closeWindow(line);
  if (reg == uart_reg::fcr) updateTransmitLater(line);
  if (effect & uartBreakChanged) {
    const bool on = uartBreak(line.uart) && !uartLoopback(line.uart);
    if (on != line.lastBreak && line.backend.ops->setBreak) line.backend.ops->setBreak(line.backend.context, on);
    line.lastBreak = on;
  }
  if (effect & uartLineSettings) tellBackendSettings(line);
  if (stepWanted(line) || uartIrqAsserted(line.uart)) lineAttention = true;
}

std::uint8_t lineIrqRequests() {
  std::uint8_t requests = 0;
  for (int i = 0; i < activeCount; ++i) {
    const Line& line = *active[static_cast<std::size_t>(i)];
    if (uartIrqAsserted(line.uart)) requests = static_cast<std::uint8_t>(requests | (1u << line.irq));
  }
  return requests;
}

std::uint8_t lineStepAll() {
  std::uint8_t requests = 0;
  bool wanted = false;
  for (int i = 0; i < activeCount; ++i) {
    Line& line = *active[static_cast<std::size_t>(i)];
    stepLine(line);
    if (uartIrqAsserted(line.uart)) requests = static_cast<std::uint8_t>(requests | (1u << line.irq));
    wanted = wanted || stepWanted(line);
  }
  lineAttention = wanted || requests;
  return requests;
}

bool lineAttentionNow() {
  for (int i = 0; i < activeCount; ++i) {
    const Line& line = *active[static_cast<std::size_t>(i)];
    if (stepWanted(line) || uartIrqAsserted(line.uart)) return true;
  }
  return false;
}

void pollLines() {
  for (int i = 0; i < activeCount; ++i) {
    Line& line = *active[static_cast<std::size_t>(i)];
    if (line.backend.ops->service) line.backend.ops->service(line.backend.context);
  }
  deliverInterrupts();
}

// --- Tests -------------------------------------------------------------------------
// --- Handed over ---------------------------------------------------------------
namespace {
Line* handedOverLine(int com) {
  if (!validCom(com) || !lines[com - 1]) return nullptr;
  Line& line = *lines[com - 1];
  return line.attached && line.handedOver ? &line : nullptr;
}
}  // namespace

bool lineHandOverBegin(int com) {
  if (!validCom(com)) return false;
  Line* line = attachedLine(com);
  if (!line) return false;
  // What the UART still holds to send was sent before the port closed.
  transmitWritten(*line, 0);
  closeWindow(*line);
  line->handedOver = true;
  markInactive(*line);
  attachedUarts[com - 1] = nullptr;
  return true;
}

int lineHandOverDescriptor(int com) {
  Line* line = handedOverLine(com);
  if (!line || !line->backend.ops->handOverDescriptor) return -1;
  return line->backend.ops->handOverDescriptor(line->backend.context);
}

std::size_t lineBridgeTake(int com, std::uint8_t* into, std::size_t max) {
  Line* line = handedOverLine(com);
  if (!line) return 0;
  const std::size_t count = std::min(max, line->queueCount);
  if (count == 0) return 0;
  std::memcpy(into, line->queue.data() + line->queueHead, count);
  line->queueHead += count;
  line->queueCount -= count;
  if (line->queueCount == 0) line->queueHead = 0;
  return count;
}

std::size_t lineBridgeGive(int com, const std::uint8_t* bytes, std::size_t count) {
  Line* line = handedOverLine(com);
  if (!line) return count;
  std::size_t taken = 0;
  while (taken < count && line->backend.ops->transmit(line->backend.context, bytes[taken])) ++taken;
  return taken;
}

std::size_t lineBridgeReturn(int com, const std::uint8_t* bytes, std::size_t count) {
  Line* line = handedOverLine(com);
  if (!line) return 0;
  count = std::min(count, kQueueSize - line->queueCount);
  if (count == 0) return 0;
  std::uint8_t* queue = line->queue.data();
  if (line->queueHead < count) {
    std::memmove(queue + count, queue + line->queueHead, line->queueCount);
    line->queueHead = count;
  }
  line->queueHead -= count;
  std::memcpy(queue + line->queueHead, bytes, count);
  line->queueCount += count;
  lineAttention = true;
  return count;
}

void lineBridgeService(int com) {
  Line* line = handedOverLine(com);
  if (line && line->backend.ops->service) line->backend.ops->service(line->backend.context);
}

int lineBridgeCollect(int com, pollfd* fds, int capacity, std::uint64_t* wakeAtMs) {
  Line* line = handedOverLine(com);
  if (!line || !line->backend.ops->collect) return 0;
  return line->backend.ops->collect(line->backend.context, fds, capacity, wakeAtMs);
}

void lineHandOverEnd(int com) {
  Line* line = handedOverLine(com);
  if (!line) return;
  line->handedOver = false;
  markActive(*line);
  line->xoffSent = false;
  // Told again even where nothing changed on this side.
  line->configuredDivisor = 0;
  line->configuredLcr = 0xFF;
  tellBackendSettings(*line);
  line->lastDtr = !uartDtr(line->uart);
  tellBackendModemControl(*line);
}

void attachLineBackend(int com, LineBackend backend, std::string_view standsFor) {

  if (!validCom(com)) return;
  Line& line = slot(com);
  detach(line);
  line.connection = std::string(standsFor);
  line.connectionSet = true;
  line.absent = false;
  line.backend = backend;
  line.attached = true;
  markActive(line);
  line.lastPaceMs = monotonicMs();
  ensureWaitSource();
  tellBackendModemControl(line);
}

Line* lineForCom(int com) { return validCom(com) ? &slot(com) : nullptr; }
const Uart8250& lineUart(int com) { return slot(com).uart; }
std::size_t lineQueued(int com) {
  if (!validCom(com) || !lines[com - 1]) return 0;
  const Line& line = *lines[com - 1];
  return line.queueCount - line.uart.rxWindowTaken;
}

void resetLines() {
  for (auto& p : lines) p.reset();
  lineAttention = false;
  activeCount = 0;
  active.fill(nullptr);
  windowRows = 25;
  terminalType = "ansi";
  for (auto& port : listenPorts) port = 0;
  for (auto& address : listenAddresses) address.clear();
  phoneBookPath = "MODEM.PHN";
  lockDir = "/var/lock";
  noticeHandler = nullptr;
  questionHandler = nullptr;
}

}  // namespace platform
