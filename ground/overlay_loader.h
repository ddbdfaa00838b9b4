#pragma once
// The resident side of the overlay services: loading Telvor.OVR and calling
// its numbered entries.
#include <cstdint>
#include <string>
#include <string_view>

#include "ground/overlay_abi.h"
#include "ground/overlay_entries.h"
#include "ground/pstring.h"

// The loader's status numbers, shown after "Overlay Error: ".
namespace overlayStatus {
constexpr int ok = 0;
constexpr int fileMissing = -1;    // no file at the path
constexpr int notAnOverlay = -2;   // dlopen refused it, or it has no entry table
constexpr int wrongVersion = -3;   // the table is of another version or size
}  // namespace overlayStatus


// Loads the overlay library at path (RTLD_NOW, so a symbol it needs that the
// program lacks is a load failure here rather than a crash later) and checks
// its table. Returns one of overlayStatus.
int loadOverlay(const std::string& path);
// The status of the last loadOverlay.
int overlayLoadStatus();
// The file beside the running program: <directory of /proc/self/exe>/Telvor.OVR.
std::string overlayPathBesideProgram();
// Lets tests run entries from a table linked into them.
void useOverlayTable(const OverlayTable* table);
void unloadOverlay();
bool overlayLoaded();

// The entry a call of n reaches now: null with no overlay loaded, or for a
// number outside the table.
OverlayEntry overlayEntryInUse(int n);

// Calls entry n (1..52). An entry outside the table, or with no overlay
// loaded, returns 0 and does nothing.
std::int16_t callOverlay(int n, OverlayArgs& args);
std::int16_t callOverlay(int n);
std::int16_t callOverlay(int n, std::int16_t value);
std::int16_t callOverlayText(int n, std::string_view text, std::int16_t value = 0);
