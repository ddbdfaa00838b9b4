/*
 * Moves file data between a transfer and the disk. Received bytes gather in a buffer that goes out
 * when full and once more at the close, so openReceived, writeReceived and closeReceived must run
 * in that order on one ReceivedFile. Its error field stops further writes once set. Sent files
 * have no such buffer: readSent seeks and reads anew for each request.
 */
#include "overlay/transfer/transfer_file.h"

#include <algorithm>
#include <cstring>

namespace {
// Large enough that a fast line's 100 MiB are a few thousand writes.
constexpr std::size_t kWriteBlock = 256 * 1024;
}  // namespace

std::uint16_t openReceived(ReceivedFile& f, std::string_view dosName, OpenFor how, std::uint64_t* length) {
  f.held = 0;
  f.onDisk = 0;
  f.error = 0;
  *length = 0;
  std::uint16_t error = platform::dosError::none;
  switch (how) {
    case OpenFor::newFile: error = f.file.createNew(dosName); break;
    case OpenFor::overwrite: error = f.file.create(dosName); break;
    case OpenFor::resume: {
      error = f.file.open(dosName, platform::DosOpenMode::readWrite);
      std::uint32_t size = 0;
      if (!error) error = f.file.size(&size);
      // Writing goes on at the old end, and onDisk starts at the old size so that receivedLength
      // counts the bytes already there.
      if (!error) error = f.file.seek(size);
      f.onDisk = size;
      *length = size;
      break;
    }
  }
  if (error) {
    f.file.close();
    return error;
  }
  // writeReceived takes its free space from buffer.size(), and with an empty buffer its loop would
  // never advance. A buffer of the right size is used again.
  if (f.buffer.size() != kWriteBlock) f.buffer.assign(kWriteBlock, 0);
  return platform::dosError::none;
}

namespace {
bool flush(ReceivedFile& f) {
  if (!f.held) return true;
  const std::uint16_t error = f.file.write(f.buffer.data(), f.held);
  // On failure held stays as it was, which lets closeReceived try the same bytes again.
  if (error) {
    f.error = error;
    return false;
  }
  f.onDisk += f.held;
  f.held = 0;
  return true;
}
}  // namespace

bool writeReceived(ReceivedFile& f, const std::uint8_t* bytes, std::size_t count) {
  if (f.error) return false;
  // Tested before anything is copied, so a piece that would pass the limit is refused whole; one
  // ending exactly on it is taken.
  if (receivedLength(f) + count > kLargestFile) {
    f.error = platform::dosError::diskWriteError;
    return false;
  }
  while (count) {
    // With 262,100 bytes held, a 1,024-byte piece goes in as 44, a flush, then 980.
    const std::size_t n = std::min(count, f.buffer.size() - f.held);
    std::memcpy(f.buffer.data() + f.held, bytes, n);
    f.held += n;
    bytes += n;
    count -= n;
    if (f.held == f.buffer.size() && !flush(f)) return false;
  }
  return true;
}

bool closeReceived(ReceivedFile& f) {
  if (!f.file.isOpen()) return f.error == 0;
  // After a failed write the buffer holds bytes the disk had no room for:
  // try once more, so that space freed meanwhile saves them for a resume.
  const std::uint16_t before = f.error;
  // Cleared so that an error found afterwards comes from this flush. A new flush error wins, then
  // the earlier one, then that of the close.
  f.error = 0;
  const bool flushed = flush(f);
  const std::uint16_t closeError = f.file.close();
  if (!f.error) f.error = before ? before : closeError;
  // Bytes that could not be saved are dropped from the count, so receivedLength now gives what was
  // written.
  f.held = 0;
  // False after an earlier error even if the retry worked, because writeReceived had already
  // refused data.
  return flushed && !before && !closeError;
}

std::uint16_t openSent(SentFile& f, std::string_view dosName) {
  f.error = 0;
  f.size = 0;
  std::uint16_t error = f.file.open(dosName, platform::DosOpenMode::read);
  std::uint32_t size = 0;
  if (!error) error = f.file.size(&size);
  if (error) f.file.close();
  f.size = size;
  return error;
}

std::size_t readSent(SentFile& f, std::uint64_t position, std::uint8_t* into, std::size_t count) {
  if (position >= f.size) return 0;
  // The minimum is taken in 64 bits before narrowing. The size is the one found at opening, so
  // bytes appended later are not read.
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, f.size - position));
  std::uint16_t error = f.file.seek(static_cast<std::uint32_t>(position));
  std::size_t got = 0;
  if (!error) error = f.file.read(into, count, &got);
  if (error) {
    f.error = error;
    return 0;
  }
  return got;
}

std::string fileErrorText(std::uint16_t error) {
  switch (error) {
    // writeReceived also sets this error at the file size limit.
    case platform::dosError::diskWriteError: return "Disk full";
    case platform::dosError::pathNotFound: return "Folder not found";
    case platform::dosError::accessDenied: return "Access denied";
    case platform::dosError::fileNotFound: return "File not found";
    case platform::dosError::tooManyOpenFiles: return "Too many open files";
    case platform::dosError::fileExists: return "File exists";
    case platform::dosError::diskReadError: return "Disk read error";
    default: return "Disk error " + std::to_string(error);
  }
}
