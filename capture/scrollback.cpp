// The scroll-back store: TELVOR.SCL as a ring of fixed records, made at the
// configured size (no larger than the disk allows) and written 50 lines at
// a time. Its I/O errors end the program with the run-time error report:
// the ring position would be wrong from then on, and every later line with it.
#include "capture/scrollback.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "ground/overlay_loader.h"
#include "ground/session.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/exit_chain.h"
#include "platform/terminal/host_terminal.h"
#include "ui/frames.h"
#include "ui/screen.h"

bool scrollEnabled;
bool scrollWrapped;
std::int16_t scrollWritePos = 1;
std::int16_t scrollCapacity;
std::uint16_t scrollbackLines;

namespace {

platform::DosFile scrollbackFile;
// The ring the readers count round while the viewer runs; 0 otherwise.
std::int32_t viewerRing = 0;

std::int32_t ringRecords() { return viewerRing > 0 ? viewerRing : scrollCapacity; }

void check(std::uint16_t error, const char* place) {
  if (error != platform::dosError::none) platform::runtimeError(error, place);
}

std::uint32_t recordOffset(std::int32_t record) {
  return static_cast<std::uint32_t>(record - 1) * kScrollRecordBytes;
}

// The free space kept beside a file cut to the disk, in records.
constexpr std::int32_t kDiskMarginRecords = 19;

// The frame the file's filling is shown in, 27 characters from column 26.
void drawProgressBox() {
  const std::uint8_t frame = makeAttr(3, 0);
  std::string top;
  top.append(1, '\xDA').append(4, '\xC4').append(1, '\xC2').append(3, '\xC4').append(1, '\xB4');
  top.append(12, ' ').append(1, '\xC3').append(3, '\xC4').append(1, '\xBF');
  std::string middle;
  middle.append(1, '\xC3').append(4, '\xC4').append(1, '\xC5').append(20, '\xC4').append(1, '\xB4');
  std::string gauge;
  gauge.append(1, '\xB3').append(3, ' ').append(1, '%').append(1, '\xB3').append(20, ' ').append(1, '\xB3');
  std::string bottom;
  bottom.append(1, '\xC0').append(4, '\xC4').append(1, '\xC1').append(20, '\xC4').append(1, '\xD9');
  writeAt(top, 9, 26, frame);
  writeAt(middle, 10, 26, frame);
  writeAt(gauge, 11, 26, frame);
  writeAt(bottom, 12, 26, frame);
  writeAt(" TELVOR.SCL ", 9, 36, makeAttr(15, 1));
}

// A new file of `records` blank records, appended one at a time with the
// gauge following, so that later writes never have to extend it.
void fillNewFile(std::int32_t records) {
  static const std::uint8_t blank[kScrollRecordBytes] = {};
  for (std::int32_t i = 1; i <= records; ++i) {
    check(scrollbackFile.write(blank, sizeof blank), "prepareScrollbackFile");
    const double done = static_cast<double>(i) / static_cast<double>(records);
    writeAt(intToText(static_cast<std::int32_t>(done * 100)).view(), 11, 27, makeAttr(7, 0));
    writeAt(repeatChar('\xDB', static_cast<std::int16_t>(done * 20)).view(), 11, 32, makeAttr(11, 0));
    platform::renderIfDue();
  }
}

}  // namespace

void resetScrollbackState() {
  closeScrollbackFile();
  scrollEnabled = false;
  scrollWrapped = false;
  scrollWritePos = 1;
  scrollCapacity = 0;
  scrollbackLines = 0;
  viewerRing = 0;
}

std::uint16_t openScrollbackFile() {
  if (scrollbackFile.isOpen()) return platform::dosError::none;
  if (platform::dosFileExists(kScrollbackFile))
    return scrollbackFile.open(kScrollbackFile, platform::DosOpenMode::readWrite);
  return scrollbackFile.create(kScrollbackFile);
}

std::uint16_t closeScrollbackFile() {
  if (!scrollbackFile.isOpen()) return platform::dosError::none;
  return scrollbackFile.close();
}

void prepareScrollbackFile() {
  constexpr const char* place = "prepareScrollbackFile";
  check(openScrollbackFile(), place);
  std::uint32_t bytes = 0;
  check(scrollbackFile.size(&bytes), place);
  const std::uint32_t records = bytes / kScrollRecordBytes;
  // A size between two records is a damaged file: its records no longer
  // sit where the ring position says.
  if (bytes % kScrollRecordBytes == 0 && records != 0 && records == scrollbackLines && records <= INT16_MAX) {
    scrollEnabled = true;
    // A position that cannot be this file's (no session block, or one saved
    // before the file was last made) is not used: the ring is then shown
    // whole, in file order, rather than emptied.
    if (static_cast<std::uint32_t>(scrollCapacity) != records || scrollWritePos < 1 ||
        scrollWritePos > scrollCapacity) {
      scrollCapacity = static_cast<std::int16_t>(records);
      scrollWritePos = 1;
      scrollWrapped = true;
    }
    return;
  }

  check(scrollbackFile.close(), place);
  check(scrollbackFile.create(kScrollbackFile), place);
  scrollWritePos = 1;
  scrollWrapped = false;
  // Measured with the old file gone, so its space counts as free.
  const std::int32_t room = platform::diskFree() / static_cast<std::int32_t>(kScrollRecordBytes);
  std::int32_t size = scrollbackLines < room ? scrollbackLines : room - kDiskMarginRecords;
  size = std::clamp<std::int32_t>(size, 0, INT16_MAX);
  scrollCapacity = static_cast<std::int16_t>(size);
  scrollbackLines = static_cast<std::uint16_t>(size);
  scrollEnabled = size > 0;

  messageBox("Creating file for scrollback", std::string("TELVOR.SCL will hold ").append(std::to_string(size)).append(" lines"));
  static ScreenImage saved;
  saveOrRestoreScreen(saved, true);
  showCursor(false);
  drawProgressBox();
  fillNewFile(size);
  saveOrRestoreScreen(saved, false);
  callOverlay(ovl::saveConfiguration, 0);
  messageBox("New scrollback created", "Saving system configuration");
  showCursor(true);
}

void flushScrollLines(std::uint16_t count) {
  constexpr const char* place = "flushScrollLines";
  if (!scrollEnabled || !scrollLineBuffer || scrollCapacity < 1) return;
  std::int32_t left = std::min<std::int32_t>(count, kScrollSlots);
  if (scrollWritePos < 1 || scrollWritePos > scrollCapacity) scrollWritePos = 1;
  check(scrollbackFile.seek(recordOffset(scrollWritePos)), place);
  const std::uint8_t* from = scrollLineBuffer;
  while (left > 0) {
    // As many as fit before the ring's end, in one write.
    const std::int32_t run = std::min<std::int32_t>(left, scrollCapacity - scrollWritePos + 1);
    check(scrollbackFile.write(from, static_cast<std::size_t>(run) * kScrollRecordBytes), place);
    from += static_cast<std::size_t>(run) * kScrollRecordBytes;
    left -= run;
    if (scrollWritePos + run > scrollCapacity) {
      scrollWritePos = 1;
      scrollWrapped = true;
      check(scrollbackFile.seek(0), place);
    } else {
      scrollWritePos = static_cast<std::int16_t>(scrollWritePos + run);
    }
  }
}

std::int16_t wrapRecordNumber(std::int32_t x) {
  const std::int32_t ring = ringRecords();
  if (ring < 1) return 0;
  return static_cast<std::int16_t>(((x - 1) % ring + ring) % ring + 1);
}

void readScrollRecordsInto(std::int32_t record, std::int32_t count, std::uint8_t* into) {
  constexpr const char* place = "readScrollRecords";
  if (count <= 0) return;
  const std::int32_t ring = ringRecords();
  // A store that is off has no file to read: its records show blank.
  if (!scrollEnabled || ring < 1 || ring > scrollCapacity) {
    std::memset(into, 0, static_cast<std::size_t>(count) * kScrollRecordBytes);
    return;
  }
  record = wrapRecordNumber(record);
  while (count > 0) {
    const std::int32_t run = std::min(count, ring - record + 1);
    const std::size_t want = static_cast<std::size_t>(run) * kScrollRecordBytes;
    std::size_t got = 0;
    check(scrollbackFile.seek(recordOffset(record)), place);
    check(scrollbackFile.read(into, want, &got), place);
    // The file ends early only when something else cut it meanwhile; what
    // the ring position says is there is not, as DOS says of a read past
    // the end of a file of records.
    if (got != want) check(platform::dosError::diskReadError, place);
    into += want;
    count -= run;
    record = 1;
  }
}

void readScrollRecords(std::int32_t record, std::int32_t firstSlot, std::int32_t lastSlot) {
  if (!scrollLineBuffer) return;
  firstSlot = std::max(firstSlot, 1);
  lastSlot = std::min(lastSlot, kScrollSlots);
  if (lastSlot < firstSlot) return;
  readScrollRecordsInto(record, lastSlot - firstSlot + 1,
                        scrollLineBuffer + static_cast<std::size_t>(firstSlot - 1) * kScrollRecordBytes);
}

void setViewerRing(std::int32_t size) { viewerRing = size; }
