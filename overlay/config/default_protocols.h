#pragma once
// The protocol table a new configuration starts with: the built-in ZMODEM
// and XMODEM, and YMODEM and Kermit through the Debian packages lrzsz and
// gkermit (tools/install-deps run). The letters after G are free.
#include <cstddef>

#include "ground/protocol_entry.h"

struct DefaultProtocol {
  char letter;
  const char* name;
  const char* command;
  const char* uploadParams;
  const char* downloadParams;
  const char* autoStartText;
  bool askNameOnDownload;
  bool useDownloadDir;
  bool autoStartEnabled;
};

extern const DefaultProtocol defaultProtocols[];
extern const std::size_t defaultProtocolCount;

// The header every ZMODEM sender sends first (ZRQINIT as a hex header):
// "**", ZDLE (CAN), "B00".
constexpr const char* kZmodemStartHeader = "**\x18" "B00";

// Every letter emptied, then the defaults filled in.
void applyDefaultProtocols();
