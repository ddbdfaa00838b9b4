#pragma once
// What the four built-in transfer entries share: one transfer at a time,
// the line taken at the start and given back at the end, and the place
// received files go.
#include <cstdint>
#include <string>
#include <string_view>

#include "overlay/transfer/transfer_report.h"
#include "xfer/builtin_protocols.h"

// Where a receive puts its files: a folder (a DOS name, "" for the current
// directory), and the user's own name for the first file when the entry
// was given one.
struct ReceivePlace {
  std::string folder;
  std::string name;
};
// The name or folder an entry was given (empty: the download folder).
ReceivePlace receivePlace(std::string_view given);

// False, with a message, while another transfer runs: the host's bytes
// handed back to the terminal after one may start another.
bool beginBuiltinTransfer();
// Closes the window and tells the outcome. After a transfer that completed,
// the bytes received after its end go to the terminal; after one that did
// not, whatever the far end still sends is dropped until it pauses, so that
// no binary data lands on the screen.
builtinProtocol::Result endBuiltinTransfer(std::string_view protocol, const TransferOutcome& outcome, int files,
                                           std::uint64_t bytes);
