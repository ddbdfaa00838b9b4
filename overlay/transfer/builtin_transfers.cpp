/*
 * Brackets a built-in transfer: beginBuiltinTransfer claims the single running flag and the line,
 * and endBuiltinTransfer settles the bytes still held, reports the outcome and lets the flag go.
 * Each begin that returned true needs its end, or later transfers are refused.
 */
#include "overlay/transfer/builtin_transfers.h"

#include <vector>

#include "core/main_loop.h"
#include "overlay/transfer/progress_window.h"
#include "overlay/transfer/received_names.h"
#include "overlay/transfer/transfer_line.h"
#include "ui/frames.h"

namespace {
bool transferRunning = false;
// After a transfer that failed: the far end may stream on for a while
// from what its buffers hold.
constexpr std::uint32_t kQuietMs = 500, kPurgeLimitMs = 5'000;
}  // namespace

ReceivePlace receivePlace(std::string_view given) {
  if (given.empty() || folderExists(given)) return {receiveFolder(given), {}};
  const std::size_t slash = given.find_last_of("\\/");
  if (slash == std::string_view::npos) return {receiveFolder({}), std::string(given)};
  const std::string_view folder = given.substr(0, slash + 1);
  // "UP/A.ZIP" gives the folder "UP/" and the name "A.ZIP".
  return {receiveFolder(folder.size() > 1 ? folder : given.substr(0, 1)), std::string(given.substr(slash + 1))};
}

bool beginBuiltinTransfer() {
  if (transferRunning) {
    messageBox("A transfer is running already", "");
    return false;
  }
  transferRunning = true;
  beginTransferLine();
  return true;
}

builtinProtocol::Result endBuiltinTransfer(std::string_view protocol, const TransferOutcome& outcome, int files,
                                           std::uint64_t bytes) {
  const LineStop stop = transferLine.stop;
  std::vector<std::uint8_t> leftOver;
  if (outcome.result == builtinProtocol::completed) {
    // Copied out because the line's buffer is emptied below, before these bytes are handed on.
    leftOver.assign(heldData(), heldData() + heldBytes());
  } else if (stop != LineStop::carrierLost && stop != LineStop::notTaking) {
    transferLine.stop = LineStop::none;  // Esc ended the transfer, not the purge
    purgeLine(kQuietMs, kPurgeLimitMs);
  }
  transferLine.at = transferLine.end = 0;
  const builtinProtocol::Result result = finishTransfer(protocol, outcome, files, bytes);
  // Cleared before the loop, since a byte handed to the terminal may start the next transfer,
  // which would otherwise be refused.
  transferRunning = false;
  for (const std::uint8_t b : leftOver) handleReceivedByte(b);
  return result;
}
