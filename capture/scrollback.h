#pragma once
// The scroll-back store: finished screen lines kept in TELVOR.SCL, a ring of
// 160-byte records (one text-page row each, character and attribute), with
// no header. The viewer over it is in scrollback_viewer.h.
#include <cstdint>

constexpr const char* kScrollbackFile = "TELVOR.SCL";
constexpr std::uint32_t kScrollRecordBytes = 160;
// The block the viewer uses as its memory, the main loop's line buffer.
constexpr int kScrollSlots = 75;

// The ring. scrollCapacity is the number of records in the file and
// scrollWritePos (1..scrollCapacity) the record the next line goes to; once
// the ring has wrapped, the oldest line is the one at scrollWritePos. These
// three and scrollEnabled survive from one run to the next in the session
// block; scrollEnabled is true only once prepareScrollbackFile has found or
// made a file that matches them.
extern bool scrollEnabled;
extern bool scrollWrapped;
extern std::int16_t scrollWritePos;
extern std::int16_t scrollCapacity;
// The wanted size in lines, from the configuration; rewritten with the size
// actually made, which the configuration then saves.
extern std::uint16_t scrollbackLines;

// No file checked yet, nothing configured.
void resetScrollbackState();

// TELVOR.SCL opened with 160-byte records, created when missing; returns
// the DOS error number (0 for success).
std::uint16_t openScrollbackFile();
std::uint16_t closeScrollbackFile();

// Checks TELVOR.SCL against scrollbackLines and re-makes it, filled with
// blank records, when they differ, when its size is not a whole number of
// records, or when it is empty. A file that matches keeps its lines and the
// ring position of the last run. The size made is cut to the free disk
// space less 19 records. An I/O error on the file ends the program with the
// run-time I/O error report, as do those of the operations below.
void prepareScrollbackFile();

// Writes slots 1 to count of scrollLineBuffer to the ring; the caller sets
// scrollLineCount to 0 afterwards.
void flushScrollLines(std::uint16_t count);

// Reads lastSlot - firstSlot + 1 consecutive records into those slots of
// scrollLineBuffer, from the given record on, going on at record 1 after the
// last record of the ring (the viewer's ring while it runs). Nothing is read
// when lastSlot < firstSlot.
void readScrollRecords(std::int32_t record, std::int32_t firstSlot, std::int32_t lastSlot);
// The same into any buffer of count records.
void readScrollRecordsInto(std::int32_t record, std::int32_t count, std::uint8_t* into);

// x brought into 1..ring size (the viewer's ring while it runs), counting
// round the ring; 0 for an empty ring.
std::int16_t wrapRecordNumber(std::int32_t x);

// While the viewer runs, the two above count round the part of the ring
// that holds lines (its ringSize) instead of scrollCapacity; 0 ends that.
void setViewerRing(std::int32_t size);

// The "@SCROLLBACK" function: the held lines written, then the viewer.
void showScrollback();
