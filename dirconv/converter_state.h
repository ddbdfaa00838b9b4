#pragma once
// The converter's state for the whole run: the two file names the user
// edits, the message log's next row, and the counters of the conversion in
// progress. Owned here; resetConverterState() puts it back as the program
// starts (tests call it too).
#include <cstdint>
#include <string_view>

#include "ground/pstring.h"

constexpr std::string_view kDefaultDirectoryName = "PHONE\\TELVOR.DIR";
constexpr std::string_view kTempFileName = "!!!!!!!!.!!!";

// Both start as PHONE\TELVOR.DIR and keep their edited values.
extern PString<40> inputName;
extern PString<40> outputName;

// Row of the message window where the next message starts.
extern std::uint8_t messageLine;

// Records read in the current conversion.
extern std::uint16_t entryCounter;

// Result of the latest file operation of the conversion: -1 until the input
// is open, then 0 or the DOS error number of the latest read or write.
extern std::int16_t conversionStatus;

// The first read, write, commit or close error of the conversion, 0 while
// there was none; also the error of a temporary file that is there but could
// not be created anew. An error in the middle of the file must keep the
// temporary file from replacing the output just as one on the last record
// does, so the finishing step looks at this as well as at the latest status.
extern std::uint16_t conversionError;

void resetConverterState();
