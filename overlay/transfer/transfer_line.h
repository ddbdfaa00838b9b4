#pragma once
// The serial line as a transfer uses it: received bytes taken from the
// driver's ring in blocks, waits that end at a time limit on the platform
// clock, at Esc, or when the carrier goes, and sends through sendBlock.
// A transfer runs its own loop; the main loop does nothing meanwhile.
#include <cstddef>
#include <cstdint>

// Why a wait ended without bytes, or why the transfer must stop. The last
// three are for good: every later wait ends at once with the same reason.
enum class LineStop : std::uint8_t {
  none,
  timedOut,
  userCancelled,  // Esc
  carrierLost,
  notTaking,      // the line took no more data (port closed, or the wait for it ended)
};

struct TransferLine {
  std::uint8_t in[8192];
  std::size_t at = 0, end = 0;  // received bytes not yet taken: in[at..end)
  bool watchCarrier = false;    // there was a carrier at the start, so its loss ends the transfer
  LineStop stop = LineStop::none;
  std::uint64_t nextKeyLookMs = 0;
};
extern TransferLine transferLine;

// A new transfer: nothing held, nothing stopped.
void beginTransferLine();

// Holds received bytes (transferLine.in[at..end)), waiting up to ms for
// them: none when some are held, otherwise why there are none.
LineStop awaitInput(std::uint32_t ms);
inline std::size_t heldBytes() { return transferLine.end - transferLine.at; }
inline const std::uint8_t* heldData() { return transferLine.in + transferLine.at; }
inline void takeBytes(std::size_t n) { transferLine.at += n; }
// One byte, or -1 when none came in ms or the transfer must stop.
int readLineByte(std::uint32_t ms);

// Looks at the keyboard (Esc) without waiting, at most every few
// milliseconds of the clock: for the loops that never wait while data
// streams. True when the transfer must stop (transferLine.stop).
bool transferMustStop();

// Drops the line ends (CR, LF, with or without the top bit) and XONs at the
// head of what is held: what a hex header's end leaves, which must not
// reach the terminal after the last one.
void dropLineEnds();

// Queues the bytes for the line; false (and a stop) when it took them not all.
bool sendToLine(const std::uint8_t* bytes, std::size_t count);
bool sendToLine(std::uint8_t byte);
// The cancel both protocols understand: CANs, then backspaces that take
// them off a command line the far end may be back at.
void sendCancelSequence();
// Drops what arrives until the line has been quiet for quietMs, or limitMs
// have passed: after a bad XMODEM block, so the NAK meets a sender that
// listens.
void purgeLine(std::uint32_t quietMs, std::uint32_t limitMs);
