#pragma once
// SetupRecord: the configuration record the resident parts read by byte
// offset. The listed fields keep their offsets; the bytes between them are
// the configuration's own (see overlay/), and the protocol table ends it.
#include <cstddef>
#include <cstdint>

#include "ground/protocol_entry.h"
#include "ground/pstring.h"

struct SetupRecord {
  PString<30> commandLine;          // 0: run by the line watch
  std::uint8_t keepAliveByte;       // 31: sent while AntiOff is on
  std::uint8_t keepAliveInterval;   // 32: clock refreshes between keep-alives
  std::uint8_t tabInterval;         // 33: tab stops at n+1, 2n+1, ...
  std::uint8_t reserved34[2];
  std::uint8_t printerPort;         // 36: 0-based
  std::uint8_t reserved37[28];
  std::uint8_t statusFrameFore;     // 65
  std::uint8_t statusBack;          // 66
  std::uint8_t statusTextFore;      // 67: board name, manual and idle texts, clock, timer
  std::uint8_t statusSettingsFore;  // 68: line settings and indicator letters
  std::uint8_t statusModeFore;      // 69
  std::uint8_t statusModeBack;      // 70
  std::uint8_t pathPromptColours[4];     // 71: frame fore, back, field fore, label fore
  std::uint8_t reserved75[2];
  std::uint8_t protocolMenuColours[6];   // 77: frame, back, item, parameter, bar fore, bar back
  std::uint8_t reserved83[6];
  std::uint8_t captureMenuColours[6];    // 89: frame, back, value, labels, bar fore, bar back
  std::uint8_t reserved95[1231 - 95];
  ProtocolEntry protocols[kProtocolCount];  // 1231: letters "A" to "J"

  // The entry of a protocol letter 'A'..'J'.
  ProtocolEntry& protocol(char letter) { return protocols[letter - 'A']; }
  // Byte n of the record, for code that works by offset.
  std::uint8_t byteAt(std::size_t n) const { return reinterpret_cast<const std::uint8_t*>(this)[n]; }
};

static_assert(sizeof(SetupRecord) == 3971);
static_assert(offsetof(SetupRecord, printerPort) == 36);
static_assert(offsetof(SetupRecord, statusFrameFore) == 65);
static_assert(offsetof(SetupRecord, statusModeBack) == 70);
static_assert(offsetof(SetupRecord, pathPromptColours) == 71);
static_assert(offsetof(SetupRecord, protocolMenuColours) == 77);
static_assert(offsetof(SetupRecord, captureMenuColours) == 89);
static_assert(offsetof(SetupRecord, protocols) == 1231);
