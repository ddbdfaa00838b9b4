#pragma once
// One of the ten transfer protocols "A" to "J", as it lies in the setup
// record (274 bytes).
#include <cstddef>
#include <cstdint>

#include "ground/pstring.h"

struct ProtocolEntry {
  PString<25> name;             // 0: shown in menus and notices
  PString<121> command;         // 26: "//XMODEM", "//LXMODEM", "//ZMODEM", "//LZMODEM" or a program
  PString<40> uploadParams;     // 148: %-codes, "%F" for the file name
  PString<40> downloadParams;   // 189: for downloads and auto-starts
  PString<40> autoStartText;    // 230: received text that starts this protocol
  std::uint8_t askNameOnDownload;  // 271
  std::uint8_t useDownloadDir;     // 272
  std::uint8_t autoStartEnabled;   // 273
};

static_assert(sizeof(ProtocolEntry) == 274);
static_assert(offsetof(ProtocolEntry, uploadParams) == 148);
static_assert(offsetof(ProtocolEntry, autoStartText) == 230);
static_assert(offsetof(ProtocolEntry, autoStartEnabled) == 273);

constexpr int kProtocolCount = 10;
