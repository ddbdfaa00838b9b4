#pragma once
// The conversion of a 7.5 directory into the 8.5 layout through the
// temporary file "!!!!!!!!.!!!", and the finishing step that puts the
// temporary file in the output's place. Both report through the message log
// and work on the names and counters of converter_state.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_files.h"

// The file operations whose failure the conversion must survive. They are
// the DOS services themselves; tests put stand-ins in front of them to make
// one create, read, write, delete or rename fail as a bad sector, a full disk
// or a locked file would.
struct ConversionFileOps {
  std::uint16_t (*create)(platform::DosFile& file, std::string_view dosName);
  std::uint16_t (*read)(platform::DosFile& file, void* into, std::size_t want, std::size_t* got);
  std::uint16_t (*write)(platform::DosFile& file, const void* from, std::size_t count);
  std::uint16_t (*remove)(std::string_view dosName);
  std::uint16_t (*rename)(std::string_view from, std::string_view to);
};
extern ConversionFileOps conversionFileOps;
void resetConversionFileOps();

// What the input's size says about its layout. A multiple of 723 bytes that
// is no multiple of 691 is most likely a directory converted already, which
// a second conversion would garble; a size that is a multiple of both
// (691 x 723 bytes and its multiples) cannot tell. An empty file is either
// and loses nothing by being converted.
enum class SizeVerdict : std::uint8_t { oldLayout, probablyConverted, eitherLayout };
SizeVerdict layoutBySize(std::uint64_t bytes);

// The name the input's copy is kept under when the converted file takes
// its place: the input's name with the extension .D75, or, when a file of
// that name is there already (an earlier run's copy, say), the first of
// .001 to .999 that is free. Empty when none is.
std::string backupNameFor(std::string_view dosName);

// What follows the edited names: the free-space check (more than 200000
// bytes), the input's presence, room for the converted file and the copy of
// the old one, the question when the input looks converted already, then
// the conversion and the finishing step.
void checkAndConvert();

// False, with a log line, when the input or the output name stands for the
// temporary file itself: creating the temporary file would empty such an
// input, and deleting such an output would throw the converted entries away.
bool namesClearOfTempFile();

// Reads inputName as 691-byte records and writes each one's 8.5 form to the
// temporary file, logging every step. A read or write error is logged and
// the conversion goes on, but it is remembered in conversionError; a read
// error that comes back when the same record is read again ends the
// conversion. A short last record is completed with zero bytes. When an
// old temporary file is there and cannot be replaced, that is an error too:
// it holds nothing of this run.
void runConversion();

// After runConversion: unless anything failed, replaces outputName with the
// temporary file (deleting an existing output first). When the output is the
// input, the input is first copied byte for byte to backupNameFor(input) and
// that copy committed, so the old directory is on the disk somewhere at
// every moment. On any failure before the deletion the output and the input
// stay as they were and the temporary file is left for inspection; the log
// says where each one is.
void finishConversion();
