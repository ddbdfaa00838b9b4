#pragma once
// What a built-in transfer tells the user: notes in its window that also
// go to the session notices (entry 36), and the message box at its end.
#include <string>
#include <string_view>

#include "overlay/transfer/transfer_line.h"
#include "xfer/builtin_protocols.h"

// A line in the window and among the session notices.
void transferNotice(std::string_view text);

// How a transfer ended, for its message box and its return.
struct TransferOutcome {
  builtinProtocol::Result result = builtinProtocol::completed;
  std::string reason;  // why it did not complete: "Disk full", "Cancelled (Esc)", ...
};

// The reason a line stop gives.
std::string lineStopText(LineStop stop);
// Closes the window and shows the outcome: the protocol, then "complete"
// with the files and bytes, or the reason. Returns the result.
builtinProtocol::Result finishTransfer(std::string_view protocol, const TransferOutcome& outcome, int files,
                                       std::uint64_t bytes);
