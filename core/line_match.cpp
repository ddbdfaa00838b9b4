/*
 * Keeps received bytes in a ring of kLineMatchSize slots and searches it for texts that make the
 * program act. lineContains does the searching for tryRemoteTriggers and lineEndChecks, so a byte
 * has to be stored before either of them runs. resetLineMatch only moves the position back: the
 * old bytes stay in the ring but are out of reach.
 */
#include "core/line_match.h"

#include "core/key_dispatch.h"
#include "core/later_parts.h"
#include "core/overlay_loader.h"
#include "core/session.h"
#include "serial/driver.h"

// Bytes no ordinary text holds: SOH, "TLVMK", DEL, then the trigger byte.
const char kMarkerSequence[9] = "\x01TLVMK\x7F\xAD";

void storeLineMatchByte(std::uint8_t byte) {
  ++lineMatchPos;
  if (lineMatchPos > kLineMatchSize) {
    lineMatchPos = 1;
    lineMatchWrapped = true;
  }
  lineMatchBuffer[lineMatchPos - 1] = byte;
}

void resetLineMatch() {
  lineMatchPos = 0;
  lineMatchWrapped = false;
}

bool lineContains(std::string_view text) {
  const int length = static_cast<int>(text.size());
  const int p = lineMatchPos;
  if (length == 0 || length > static_cast<int>(kLineMatchSize)) return false;
  // Before the first wrap, slots past p can hold leftovers of earlier lines, so a text longer than
  // p cannot match.
  if (length > p && !lineMatchWrapped) return false;
  // Start positions on a virtual line where v > 60 stands for v - 60.
  const int highest = lineMatchWrapped ? p + 61 - length : p - length + 1;
  const int lowest = lineMatchWrapped ? p + 1 : 1;
  // With p = 5 after a wrap and a text of 8 bytes, s runs from 58 down to 6; s = 58 reads slots 58
  // to 60, then 1 to 5, ending on the newest byte.
  for (int s = highest; s >= lowest; --s) {
    int i = 0;
    for (; i < length; ++i) {
      int v = s + i;
      if (v > static_cast<int>(kLineMatchSize)) v -= kLineMatchSize;
      if (lineMatchBuffer[v - 1] != static_cast<std::uint8_t>(text[i])) break;
    }
    if (i == length) return true;
  }
  return false;
}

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
  // The loop goes on after a hit, so several entries can fire on one line; the reset has to wait
  // until the last one has been tried.
  for (char letter = 'A'; letter <= 'J'; ++letter) {
    const ProtocolEntry& entry = setupRecord.protocol(letter);
    if (entry.autoStartEnabled && lineContains(entry.autoStartText.view())) autoStartTransfer(letter);
  }
  resetLineMatch();
}
