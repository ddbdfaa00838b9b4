/*
 * Turns the events and the end of a transfer into text for the user. Notes go to the open window
 * and the session notices; finishTransfer closes that window, then reports the outcome in a notice
 * and a box.
 */
#include "overlay/transfer/transfer_report.h"

#include "overlay/entries.h"
#include "overlay/transfer/progress_window.h"
#include "ui/frames.h"

void transferNotice(std::string_view text) {
  progressNote(text);
  addSessionNotice(text);
}

std::string lineStopText(LineStop stop) {
  switch (stop) {
    case LineStop::timedOut: return "No answer from the other side";
    case LineStop::userCancelled: return "Cancelled (Esc)";
    case LineStop::carrierLost: return "Carrier lost";
    case LineStop::notTaking: return "The line takes no data";
    case LineStop::none: break;
  }
  return "Stopped";
}

builtinProtocol::Result finishTransfer(std::string_view protocol, const TransferOutcome& outcome, int files,
                                       std::uint64_t bytes) {
  // Closing restores the saved screen, so it must precede the message box.
  closeProgressWindow();
  std::string first(protocol);
  std::string second;
  if (outcome.result == builtinProtocol::completed) {
    first += " complete";
    // Gives "1 file, 2048 bytes" or "2 files, 4096 bytes".
    second = std::to_string(files) + (files == 1 ? " file, " : " files, ") + std::to_string(bytes) + " bytes";
  } else {
    first += " stopped";
    second = outcome.reason;
  }
  addSessionNotice(first + ": " + second);
  messageBox(first, second);
  return outcome.result;
}
