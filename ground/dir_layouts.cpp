/*
 * Moves directory records between file bytes and structs, and derives an 8.5 record from a 7.5 one
 * by copying the shared fields and turning the toll text into a code.
 */
#include "ground/dir_layouts.h"

#include <algorithm>
#include <cstring>

const char* const tollClassTexts[3] = {"Unknown", "Non-toll ", "Toll call"};

TollClass tollClassFromText(std::string_view tollText) {
  if (tollText.find("Non") != std::string_view::npos) return tollNonToll;
  if (tollText.find("Unkn") != std::string_view::npos) return tollUnknown;
  return tollToll;
}

std::string_view tollTextOf(const DirRecord75& record) {
  const std::size_t length = std::min<std::size_t>(record.tollText.length, record.tollText.capacity());
  return {record.tollText.chars, length};
}

DirRecord85 deriveRecord85(const DirRecord75& record) {
  DirRecord85 out{};  // every byte zero, the function text's unused 40 included
  out.common = record.common;
  out.tollClass = tollClassFromText(tollTextOf(record));
  return out;
}

namespace {
template <typename Record>
std::size_t fromBytes(const std::uint8_t* bytes, std::size_t count, Record& record) {
  const std::size_t taken = std::min(count, sizeof(Record));
  auto* raw = reinterpret_cast<std::uint8_t*>(static_cast<void*>(&record));
  // With no bytes to take, the copy is skipped, since memcpy needs valid pointers even for a
  // length of 0; the memset then clears the whole record.
  if (taken) std::memcpy(raw, bytes, taken);
  std::memset(raw + taken, 0, sizeof(Record) - taken);
  return taken;
}
}  // namespace

std::size_t recordFromBytes(const std::uint8_t* bytes, std::size_t count, DirRecord75& record) {
  return fromBytes(bytes, count, record);
}
std::size_t recordFromBytes(const std::uint8_t* bytes, std::size_t count, DirRecord85& record) {
  return fromBytes(bytes, count, record);
}

// The struct is its own disk image: with byte alignment and the asserted sizes there is no
// padding. The caller provides room for the full record at out.
void recordToBytes(const DirRecord75& record, std::uint8_t* out) { std::memcpy(out, &record, sizeof record); }
void recordToBytes(const DirRecord85& record, std::uint8_t* out) { std::memcpy(out, &record, sizeof record); }
