#pragma once
// SessionBlock: what survives from one run to the next, saved whole as
// TELVOR.LST (1069 bytes). The resident parts write it at each dialled
// connection and at shut-down; the overlay's start-up reads it back.
// Which live variables it carries is the spine's business (core/session_save.h).
#include <cstddef>
#include <cstdint>

#include "ground/pstring.h"
#include "ground/session.h"

#pragma pack(push, 1)
struct SessionBlock {
  std::uint8_t connectedEntryNumber;    // 0
  std::uint8_t grabSlot;                // 1: 0..10
  std::uint8_t unused2;                 // 2
  std::uint32_t onlineStartSeconds;     // 3
  TerminalOptions terminalOptions;      // 7: the options at the last connection
  std::uint8_t unused19[151];           // 19
  PString<80> grabRing[11];             // 170: slot 0 stays empty
  std::uint8_t scrollEnabled;           // 1061
  std::uint8_t scrollWrapped;           // 1062
  std::uint16_t scrollWritePos;         // 1063
  std::uint16_t scrollCapacity;         // 1065
  std::uint8_t unused1067[2];           // 1067
};
#pragma pack(pop)
static_assert(sizeof(SessionBlock) == 1069);
static_assert(offsetof(SessionBlock, onlineStartSeconds) == 3);
static_assert(offsetof(SessionBlock, terminalOptions) == 7);
static_assert(offsetof(SessionBlock, grabRing) == 170);
static_assert(offsetof(SessionBlock, scrollEnabled) == 1061);
static_assert(offsetof(SessionBlock, scrollWritePos) == 1063);
static_assert(offsetof(SessionBlock, scrollCapacity) == 1065);

extern SessionBlock sessionBlock;

constexpr const char* kSessionBlockFile = "TELVOR.LST";

// TELVOR.LST replaced by the block, written beside the old file and renamed
// over it once on disk; false when any step failed (the old file stays).
bool saveSessionBlockFile();
// Reads TELVOR.LST into the block when it is exactly 1069 bytes; any other
// file (or none) leaves the block unchanged and gives false.
bool loadSessionBlockFile();
