#pragma once
// The window a built-in transfer shows while it runs: the protocol, the
// file, its size, the bytes done, the rate, the time left, the errors and
// the latest note (a name changed, a file skipped, an error). It is drawn
// at most a few times a second, so what a subpacket costs to report is a
// look at the clock. Esc cancels (transfer_line.h watches for it).
#include <cstdint>
#include <string>
#include <string_view>

struct TransferProgress {
  std::string protocol;         // "ZMODEM receive"
  std::string fileName;         // as saved or as sent
  std::uint64_t fileSize = 0;   // 0 with sizeKnown false: the sender did not say
  bool sizeKnown = false;
  std::uint64_t position = 0;   // bytes of the file done
  std::uint64_t fileStart = 0;  // where this file's transfer began (a resume begins past 0)
  std::uint64_t moved = 0;      // bytes moved in this transfer before this file
  std::uint32_t errors = 0;
  int files = 0;                // files begun
  std::string note;
  std::uint64_t startMs = 0;
  std::uint64_t nextDrawMs = 0;
  bool open = false;
};
extern TransferProgress transferProgress;

// Saves the screen and the cursor and draws the empty window.
void openProgressWindow(std::string_view protocol);
// Puts the screen and the cursor back as they were.
void closeProgressWindow();

void progressFile(std::string_view name, std::uint64_t size, bool sizeKnown, std::uint64_t startAt);
// The position in the current file; drawn when a redraw is due.
void progressAt(std::uint64_t position);
void progressError();
// A line for the user, drawn at once.
void progressNote(std::string_view text);
// Redraws if a redraw is due (waits call it, so the clock moves on a
// silent line too).
void progressTick();
// Bytes moved so far in this transfer, every file.
std::uint64_t progressMovedBytes();
