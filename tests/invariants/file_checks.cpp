/*
 * Tests the readers of stored files: the session block, single directory records in the 7.5 and
 * 8.5 layouts, and the conversion of a whole directory file. checkSessionBlockInput reads the
 * bytes over a known state, compares the globals with the raw bytes, then writes the block and
 * reads it back. checkDirectoryInput decodes and re-encodes records in memory before it lets
 * checkAndConvert work on a real file and compares the result and the backup with the input. An
 * empty string means that all held. The session state is global and is overwritten by these
 * checks.
 */
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "capture/scrollback.h"
#include "core/session_save.h"
#include "dirconv/conversion.h"
#include "ground/dir_layouts.h"
#include "ground/session.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/keyboard.h"
#include "tests/invariants/invariants.h"
#include "ui/screen_tools.h"

namespace {

// The raw memory of the block, so that a comparison covers each byte of it and not just the fields
// named here.
std::string blockBytes() { return std::string(reinterpret_cast<const char*>(&sessionBlock), sizeof sessionBlock); }

void writeHostFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string firstDifference(const std::uint8_t* got, const std::uint8_t* want, std::size_t size, const char* what) {
  for (std::size_t i = 0; i < size; ++i)
    if (got[i] != want[i]) return std::string(what) + ": byte " + std::to_string(i);
  return {};
}

}  // namespace

// Compares the globals after a read with the file's bytes at the offsets of SessionBlock. It
// indexes without checking, so bytes must be exactly sizeof(SessionBlock) long, which the caller
// has made sure of.
std::string sessionBlockNotHeld(std::string_view bytes) {
  const auto slotByte = static_cast<std::uint8_t>(bytes[offsetof(SessionBlock, grabSlot)]);
  // A slot number above kGrabSlots must have been replaced by 0.
  if (grabSlot != (slotByte <= kGrabSlots ? slotByte : 0)) return "slot " + std::to_string(grabSlot) + " from " + std::to_string(slotByte);
  if (!grabRing[0].empty()) return "slot 0 not empty";
  for (int i = 1; i <= kGrabSlots; ++i) {
    // A slot takes 81 bytes, a length and room for 80 characters, so slot 2 starts 162 bytes into
    // the ring.
    const std::size_t at = offsetof(SessionBlock, grabRing) + 81 * static_cast<std::size_t>(i);
    // A length byte above 80 counts as 80: with 200 in the file, 80 characters are expected.
    const std::size_t length = std::min<std::size_t>(static_cast<std::uint8_t>(bytes[at]), 80);
    if (grabRing[i].view() != bytes.substr(at + 1, length)) return "slot " + std::to_string(i) + " not as in the file";
  }
  std::uint32_t start;
  // Copied rather than read through a pointer, since the bytes of a view need not be aligned for a
  // larger integer.
  std::memcpy(&start, bytes.data() + offsetof(SessionBlock, onlineStartSeconds), sizeof start);
  if (onlineStartSeconds != start) return "online start not as in the file";
  std::int16_t writePos, capacity;
  std::memcpy(&writePos, bytes.data() + offsetof(SessionBlock, scrollWritePos), sizeof writePos);
  std::memcpy(&capacity, bytes.data() + offsetof(SessionBlock, scrollCapacity), sizeof capacity);
  if (scrollWritePos != writePos || scrollCapacity != capacity ||
      scrollWrapped != (bytes[offsetof(SessionBlock, scrollWrapped)] != 0))
    return "scroll-back ring position not as in the file";
  if (scrollEnabled) return "scroll-back store on before its file was checked";
  return {};
}

// Remembers the state, writes it, spoils the globals and reads the block back. It works on
// whatever state the caller left, here that of the input just read.
std::string sessionBlockNotKept() {
  std::vector<std::string> ring;
  // Copies are needed because the ring itself is cleared before the read.
  for (const auto& g : grabRing) ring.push_back(g.str());
  const std::uint8_t slot = grabSlot;
  const std::int16_t writePos = scrollWritePos, capacity = scrollCapacity;
  const bool wrapped = scrollWrapped;
  if (!writeSessionBlockQuietly()) return "cannot write the block";
  scrollWritePos = scrollCapacity = 0;
  // The opposite value, so a read that leaves the flag alone is caught whichever way it stood.
  scrollWrapped = !wrapped;
  for (auto& g : grabRing) g.clear();
  grabSlot = 0;
  if (!readSessionBlock()) return "cannot read the written block";
  if (grabSlot != slot) return "slot " + std::to_string(slot) + " read back as " + std::to_string(grabSlot);
  if (scrollWritePos != writePos || scrollCapacity != capacity || scrollWrapped != wrapped)
    return "scroll-back ring position read back different";
  for (int i = 0; i <= kGrabSlots; ++i)
    if (grabRing[i].str() != ring[static_cast<std::size_t>(i)]) return "slot " + std::to_string(i) + " read back different";
  return {};
}

std::string checkSessionBlockInput(std::string_view bytes) {
  // A recognisable state to start from, so that a refused file can be shown to have changed
  // nothing.
  std::memset(static_cast<void*>(&sessionBlock), 0x11, sizeof sessionBlock);
  grabSlot = 2;
  for (auto& g : grabRing) g.clear();
  grabRing[2] = "kept";
  const std::string before = blockBytes();
  writeHostFile(platform::resolveDosName(kSessionBlockFile), bytes);
  const bool read = readSessionBlock();
  // Any size but the exact one must be refused, longer files as well as shorter ones.
  if (bytes.size() != sizeof(SessionBlock)) {
    if (read) return "a file of " + std::to_string(bytes.size()) + " bytes was read";
    if (blockBytes() != before || grabSlot != 2 || grabRing[2].view() != "kept") return "a file of the wrong size changed the block";
    return {};
  }
  if (!read) return "a file of the right size was not read";
  if (const std::string bad = sessionBlockNotHeld(bytes); !bad.empty()) return bad;
  return sessionBlockNotKept();
}

// Decodes the start of bytes in both layouts and encodes it again; the result must be the same
// bytes, filled up with zeros when there are too few. bytes may be empty or run on past the
// record, and the count taken must be right in either case.
std::string brokenDirectoryRecord(std::string_view bytes) {
  const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());
  DirRecord75 old;
  // With this fill, a byte that recordFromBytes fails to set shows up as 0xAA where the input or a
  // zero is expected.
  std::memset(static_cast<void*>(&old), 0xAA, sizeof old);
  if (recordFromBytes(raw, bytes.size(), old) != std::min(bytes.size(), kDirRecord75Size)) return "7.5: wrong count taken";
  std::uint8_t want75[kDirRecord75Size] = {};
  std::memcpy(want75, raw, std::min(bytes.size(), kDirRecord75Size));
  std::uint8_t out75[kDirRecord75Size];
  recordToBytes(old, out75);
  if (std::string bad = firstDifference(out75, want75, kDirRecord75Size, "7.5 record"); !bad.empty()) return bad;

  const std::string_view toll = tollTextOf(old);
  if (toll.size() > 9) return "toll text of " + std::to_string(toll.size());
  // The text's characters start at byte 682 of the 7.5 record. A toll text of 3 characters must
  // equal bytes 682 to 684.
  if (toll != std::string_view(reinterpret_cast<const char*>(out75) + 682, toll.size())) return "toll text not the record's";

  const DirRecord85 derived = deriveRecord85(old);
  std::uint8_t out85[kDirRecord85Size];
  recordToBytes(derived, out85);
  if (std::memcmp(out85, out75, sizeof(DirCommonFields)) != 0) return "derived: common fields changed";
  if (derived.tollClass != tollClassFromText(toll)) return "derived: wrong toll code";
  // The old record supplies nothing from this field on, so the derived record must hold zeros to
  // its end.
  for (std::size_t i = offsetof(DirRecord85, connectFunction); i < kDirRecord85Size; ++i)
    if (out85[i] != 0) return "derived: byte " + std::to_string(i) + " after the toll code";

  DirRecord85 current;
  if (recordFromBytes(raw, bytes.size(), current) != std::min(bytes.size(), kDirRecord85Size)) return "8.5: wrong count taken";
  std::uint8_t want85[kDirRecord85Size] = {};
  std::memcpy(want85, raw, std::min(bytes.size(), kDirRecord85Size));
  recordToBytes(current, out85);
  return firstDifference(out85, want85, kDirRecord85Size, "8.5 record");
}

// Compares the two files record by record. The count is rounded up, so an original one byte longer
// than a record must convert to two.
std::string badConversion(std::string_view original, std::string_view converted) {
  const std::size_t entries = (original.size() + kDirRecord75Size - 1) / kDirRecord75Size;
  if (converted.size() != entries * kDirRecord85Size)
    return std::to_string(converted.size()) + " bytes converted from " + std::to_string(original.size());
  for (std::size_t e = 0; e < entries; ++e) {
    // substr stops at the end of the original, so the last piece may be short; the resize then
    // completes it with zeros as the conversion should.
    std::string in(original.substr(e * kDirRecord75Size, kDirRecord75Size));
    in.resize(kDirRecord75Size, '\0');
    const std::string_view out = converted.substr(e * kDirRecord85Size, kDirRecord85Size);
    const std::string entry = "entry " + std::to_string(e + 1) + ": ";
    // Bytes 0 to 680 are the same in both layouts; byte 681 becomes the toll code, and the rest
    // must be zero.
    if (out.substr(0, 681) != std::string_view(in).substr(0, 681)) return entry + "bytes 0..680 changed";
    DirRecord75 record;
    recordFromBytes(reinterpret_cast<const std::uint8_t*>(in.data()), in.size(), record);
    if (static_cast<std::uint8_t>(out[681]) != tollClassFromText(tollTextOf(record))) return entry + "wrong toll code";
    if (out.substr(682).find_first_not_of('\0') != std::string_view::npos) return entry + "bytes after the toll code";
  }
  return {};
}

std::string checkDirectoryInput(std::string_view bytes) {
  // Each call gets everything from at onwards, not just one record, so the readers are also tried
  // with more bytes than they may take.
  for (std::size_t at = 0; at < bytes.size(); at += kDirRecord75Size)
    if (const std::string bad = brokenDirectoryRecord(bytes.substr(at)); !bad.empty())
      return "record at " + std::to_string(at) + ": " + bad;
  // The loop does not hand over an empty view, so the case of no bytes is tried here.
  if (const std::string bad = brokenDirectoryRecord(bytes.substr(0, 0)); !bad.empty()) return "no bytes: " + bad;
  // A fixed amount of free space keeps the outcome independent of the disk the check runs on.
  platform::setDiskFreeOverride(10'000'000);
  platform::dosMakeDir("PHONE");
  const std::string path = platform::resolveDosName("PHONE\\TELVOR.DIR");
  writeHostFile(path, bytes);
  // A size that looks converted already is asked about; the answer is yes,
  // so that every input's records go through the conversion.
  const bool asked = layoutBySize(bytes.size()) != SizeVerdict::oldLayout;
  // The key has to be waiting before checkAndConvert runs, as nobody is there to press it. If it
  // is still pending afterwards, the question was not put.
  if (asked) platform::keyboardPush(platform::biosKey(0x15, 'Y'));
  const std::string backup = platform::resolveDosName(backupNameFor("PHONE\\TELVOR.DIR"));
  checkAndConvert();
  if (platform::keyboardPending() != 0) return "the question was not asked";
  const std::string converted = readHostFile(path);
  if (const std::string bad = badConversion(bytes, converted); !bad.empty()) return "converted: " + bad;
  const std::string kept = readHostFile(backup);
  // Removed before the comparison, so that a mismatch leaves no backup for the next input.
  platform::dosDelete(backup);
  if (kept != bytes) return "the backup holds " + std::to_string(kept.size()) + " bytes, not the input's";
  return {};
}
