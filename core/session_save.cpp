#include "core/session_save.h"

#include "ground/session.h"
#include "ui/frames.h"
#include "ui/screen_tools.h"

void gatherSessionBlock() {
  sessionBlock.grabSlot = grabSlot;
  for (int i = 0; i < 11; ++i) sessionBlock.grabRing[i] = grabRing[i];
  sessionBlock.grabRing[0].clear();
  sessionBlock.onlineStartSeconds = onlineStartSeconds;
}

void scatterSessionBlock() {
  // A slot number from a damaged file must not index past the ring.
  grabSlot = sessionBlock.grabSlot <= 10 ? sessionBlock.grabSlot : 0;
  for (int i = 0; i < 11; ++i) grabRing[i] = sessionBlock.grabRing[i];
  grabRing[0].clear();
  onlineStartSeconds = sessionBlock.onlineStartSeconds;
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
