#include "core/remote_triggers.h"

#include "core/key_dispatch.h"
#include "ground/line_match.h"
#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "serial/driver.h"
#include "xfer/transfer.h"

// Bytes no ordinary text holds: SOH, "TLVMK", DEL, then the trigger byte.
const char kMarkerSequence[9] = "\x01TLVMK\x7F\xAD";

void tryRemoteTriggers() {
  if (lineContains(kMarkerSequence)) {
    receivedByte = 0;
    resetLineMatch();
    if (markerWatchEnabled) callOverlay(ovl::markerReaction);
  } else if (lineContains("#SYSTEM\xAD")) {
    receivedByte = 0;
    resetLineMatch();
    // Only what the request itself leaves in the slot may run, never a
    // function text left there earlier.
    commandSlot().clear();
    callOverlay(ovl::remoteSystemRequest);
    if (!commandSlot().empty()) dispatchKey(kCommandSlot);
  } else if (lineContains("#TELVOR\xAD")) {
    receivedByte = 0;
    sendByte(kTelvorAnswer);
  }
}

void lineEndChecks() {
  if (lineWatchEnabled && lineContains(lineWatchText.view()))
    callOverlayText(ovl::runCommand, setupRecord.commandLine.view());
  for (char letter = 'A'; letter <= 'J'; ++letter) {
    const ProtocolEntry& entry = setupRecord.protocol(letter);
    if (entry.autoStartEnabled && lineContains(entry.autoStartText.view())) autoStartTransfer(letter);
  }
  resetLineMatch();
}
