/*
 * Moves session state between the live globals and sessionBlock, the record that the file
 * functions save and load. Writing gathers before it saves; reading scatters only after a
 * successful load, so a failed one leaves the live values alone.
 */
#include "core/session_save.h"

#include "capture/scrollback.h"
#include "ground/session.h"
#include "ui/frames.h"
#include "ui/screen_tools.h"

void gatherSessionBlock() {
  sessionBlock.grabSlot = grabSlot;
  for (int i = 0; i < 11; ++i) sessionBlock.grabRing[i] = grabRing[i];
  // Slot 0 is emptied here and again on the way back, so its text is not carried into another
  // session.
  sessionBlock.grabRing[0].clear();
  sessionBlock.onlineStartSeconds = onlineStartSeconds;
  sessionBlock.scrollEnabled = scrollEnabled ? 1 : 0;
  sessionBlock.scrollWrapped = scrollWrapped ? 1 : 0;
  sessionBlock.scrollWritePos = static_cast<std::uint16_t>(scrollWritePos);
  sessionBlock.scrollCapacity = static_cast<std::uint16_t>(scrollCapacity);
}

void scatterSessionBlock() {
  // A slot number from a damaged file must not index past the ring.
  grabSlot = sessionBlock.grabSlot <= 10 ? sessionBlock.grabSlot : 0;
  for (int i = 0; i < 11; ++i) grabRing[i] = sessionBlock.grabRing[i];
  grabRing[0].clear();
  onlineStartSeconds = sessionBlock.onlineStartSeconds;
  scrollEnabled = false;
  scrollWrapped = sessionBlock.scrollWrapped != 0;
  // The signed cast undoes the unsigned one made when gathering: -1 is stored as 65535 and comes
  // back as -1.
  scrollWritePos = static_cast<std::int16_t>(sessionBlock.scrollWritePos);
  scrollCapacity = static_cast<std::int16_t>(sessionBlock.scrollCapacity);
}

bool writeSessionBlockQuietly() {
  gatherSessionBlock();
  return saveSessionBlockFile();
}

bool writeSessionBlock() {
  if (writeSessionBlockQuietly()) return true;
  messageBox("Problem writing file", kSessionBlockFile);
  return false;
}

bool readSessionBlock() {
  if (!loadSessionBlockFile()) return false;
  scatterSessionBlock();
  return true;
}
