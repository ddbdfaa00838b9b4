#pragma once
// The files of a transfer. A received file is written through a buffer,
// so that the disk sees large blocks however small the line's pieces are,
// and what was received is on the disk whenever the transfer ends, however
// it ends: a later resume continues from there. A sent file is read the
// same way, from any position the receiver asks for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_files.h"

// DOS files end at 4 GiB - 1; so does what a transfer can put in one.
constexpr std::uint64_t kLargestFile = 0xFFFFFFFFu;

enum class OpenFor : std::uint8_t { newFile, overwrite, resume };

struct ReceivedFile {
  platform::DosFile file;
  std::vector<std::uint8_t> buffer;
  std::size_t held = 0;          // bytes in the buffer, not yet written
  std::uint64_t onDisk = 0;      // bytes written
  std::uint16_t error = 0;       // the DOS error that stopped it
};

// Opens the file; for a resume, *length is the length it already has, the
// place to continue from (else 0). A DOS error number, 0 for success.
std::uint16_t openReceived(ReceivedFile& f, std::string_view dosName, OpenFor how, std::uint64_t* length);
bool writeReceived(ReceivedFile& f, const std::uint8_t* bytes, std::size_t count);
inline std::uint64_t receivedLength(const ReceivedFile& f) { return f.onDisk + f.held; }
// Puts the rest on the disk and closes; false (f.error) when that failed.
bool closeReceived(ReceivedFile& f);

struct SentFile {
  platform::DosFile file;
  std::uint64_t size = 0;
  std::uint16_t error = 0;
};
std::uint16_t openSent(SentFile& f, std::string_view dosName);
// Reads up to count bytes from position on; the count read (0 at the end
// or on an error, f.error telling which).
std::size_t readSent(SentFile& f, std::uint64_t position, std::uint8_t* into, std::size_t count);

// The words for a DOS error of a transfer's file: "Disk full", ...
std::string fileErrorText(std::uint16_t error);
