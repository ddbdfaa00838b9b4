#pragma once
// The contract between telvor and Telvor.OVR: one versioned table of the 52
// numbered entries. The resident program finds the table by its symbol name
// after loading the library and refuses a table of another version, so a
// stale Telvor.OVR left beside a newer telvor cannot be called with the
// wrong arguments.
#include <cstdint>

#include "ground/overlay_entries.h"
#include "ground/pstring.h"

// Bump whenever OverlayArgs, the table or the meaning of an entry changes.
constexpr std::uint32_t kOverlayAbiVersion = 1;

// What an entry is given and what it may hand back. Entries that take a
// flag or a number read `value`; entries that take a text read `text`;
// entries that return a text (the upload picker, the toll lookup) leave it
// in `result`.
struct OverlayArgs {
  std::int16_t value = 0;
  PString<255> text;
  PString<255> result;
};

using OverlayEntry = std::int16_t (*)(OverlayArgs& args);

struct OverlayTable {
  std::uint32_t version;
  std::uint32_t entryCount;
  // entries[n - 1] is overlay entry n.
  OverlayEntry entries[kOverlayEntryCount];
};

// The symbol the loader looks up.
#define TELVOR_OVERLAY_TABLE_SYMBOL "telvorOverlayTable"
extern "C" const OverlayTable telvorOverlayTable;
