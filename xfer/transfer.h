#pragma once
// File transfers: the transfer menu, the path prompt and the auto-start of
// the protocol table.
#include "ground/pstring.h"

void transferMenu(bool upload);
// The one-line path prompt: edits path in place; "|ESC|" when cancelled.
void askPath(PString<255>& path);
// The per-line auto-start check of the protocol table.
void autoStartTransfer(char letter);
