// Transfers are not built yet: the keys that start one say so, and an
// auto-start text from the host starts nothing.
#include "xfer/transfer.h"

#include "ui/frames.h"

void transferMenu(bool upload) { notAvailableYet(upload ? "Upload" : "Download"); }

void askPath(PString<255>& path) {
  notAvailableYet("File prompt");
  path = "|ESC|";
}

void autoStartTransfer(char) {}
