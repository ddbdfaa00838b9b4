#include "dirconv/conversion.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "dirconv/converter_state.h"
#include "dirconv/message_log.h"
#include "ground/dir_layouts.h"
#include "ui/screen.h"

namespace {

std::uint16_t fileCreate(platform::DosFile& file, std::string_view dosName) { return file.create(dosName); }
std::uint16_t fileRead(platform::DosFile& file, void* into, std::size_t want, std::size_t* got) {
  return file.read(into, want, got);
}
std::uint16_t fileWrite(platform::DosFile& file, const void* from, std::size_t count) {
  return file.write(from, count);
}

// The old directory and its converted copy share the disk until the rename.
constexpr std::int32_t kMinimumFreeBytes = 200000;

constexpr ConversionFileOps kDosFileOps{fileCreate, fileRead, fileWrite, platform::dosDelete, platform::dosRename};

// A converted entry count's line ends in spaces so that a shorter earlier
// text under it never shows through when the line is written over.
constexpr std::string_view kCountPadding = "      ";

void noteError(std::uint16_t error) {
  conversionStatus = static_cast<std::int16_t>(error);
  if (conversionError == 0) conversionError = error;
}

void logKeptTempFile() { logMessage("converted copy is in " + std::string(kTempFileName), false); }

std::string lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Whether two DOS names stand for the same file. Names of existing files are
// compared by identity (so links and other spellings are caught); names of
// files not there yet by their normalised paths, letters in any case, since
// DOS names are case-blind. Erring towards "same" only refuses a run.
bool sameDosFile(std::string_view a, std::string_view b) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path pathA = fs::absolute(platform::resolveDosName(a), ec).lexically_normal();
  const fs::path pathB = fs::absolute(platform::resolveDosName(b), ec).lexically_normal();
  if (fs::exists(pathA, ec) && fs::exists(pathB, ec)) return fs::equivalent(pathA, pathB, ec);
  return lowered(pathA.string()) == lowered(pathB.string());
}

std::string entryText(std::string_view before, std::string_view after) {
  return std::string(before) + std::string(intToText(entryCounter).view()) + std::string(after);
}

// Converts every record of the input into the temporary file, logging each
// one; errors are noted in conversionError.
void convertRecords(platform::DosFile& input, platform::DosFile& temp) {
  // Where the last failed read started. A failed read is tried once more from
  // the start of its record, so a passing fault costs nothing and the records
  // after it stay in step; a second failure there would fail for ever.
  constexpr std::uint32_t kNoFailure = UINT32_MAX;
  std::uint32_t failedAt = kNoFailure;

  for (;;) {
    std::uint32_t at = 0, size = 0;
    const std::uint16_t where = input.position(&at);
    const std::uint16_t sizeError = where ? where : input.size(&size);
    if (sizeError) {
      noteError(sizeError);
      logMessage("error found in reading input file", false);
      logMessage("input unreadable, stopped", false);
      return;
    }
    if (at >= size) return;

    if (at != failedAt) ++entryCounter;
    std::uint8_t bytes[kDirRecord75Size];
    std::size_t got = 0;
    const std::uint16_t readResult = conversionFileOps.read(input, bytes, sizeof bytes, &got);
    conversionStatus = static_cast<std::int16_t>(readResult);
    if (readResult != platform::dosError::none) {
      noteError(readResult);
      logMessage("error found in reading input file", false);
      if (at == failedAt || input.seek(at) != platform::dosError::none) {
        logMessage(entryText("entry ", " unreadable, stopped"), false);
        return;
      }
      failedAt = at;
      continue;
    }
    if (got == 0) return;  // the file became shorter while we read it
    if (got < sizeof bytes) logMessage(entryText("entry ", " was short, zeros added"), false);

    DirRecord75 old;
    recordFromBytes(bytes, got, old);
    std::uint8_t converted[kDirRecord85Size];
    recordToBytes(deriveRecord85(old), converted);
    const std::uint16_t writeResult = conversionFileOps.write(temp, converted, sizeof converted);
    conversionStatus = static_cast<std::int16_t>(writeResult);
    if (writeResult == platform::dosError::none) {
      logMessage(entryText("wrote entry ", kCountPadding), true);
      if (messageLine > 1) --messageLine;  // the next line writes over this one
    } else {
      noteError(writeResult);
      logMessage("error found in writing output file", false);
    }
  }
}

// The old directory may be deleted next, so the converted one must be on the
// disk by then, not only in the host's cache; and a file whose commit or
// close fails may not hold what was written to it.
void closeTempFile(platform::DosFile& temp) {
  if (conversionError == 0) {
    const std::uint16_t commitResult = temp.commit();
    if (commitResult != platform::dosError::none) {
      noteError(commitResult);
      logMessage("error found in writing output file", false);
    }
  }
  const std::uint16_t closeResult = temp.close();
  if (closeResult != platform::dosError::none) {
    noteError(closeResult);
    logMessage("error found in writing output file", false);
  }
}

}  // namespace

ConversionFileOps conversionFileOps = kDosFileOps;

void resetConversionFileOps() { conversionFileOps = kDosFileOps; }

bool namesClearOfTempFile() {
  if (sameDosFile(inputName, kTempFileName)) {
    logMessage("input must not be the temp file", false);
    return false;
  }
  if (sameDosFile(outputName, kTempFileName)) {
    logMessage("output must not be the temp file", false);
    return false;
  }
  return true;
}

void checkAndConvert() {
  if (platform::diskFree() <= kMinimumFreeBytes) {
    logMessage("need a minimum of 200K free diskspace", false);
    return;
  }
  logMessage("enough diskspace available", true);
  if (!fileExists(inputName)) {
    logMessage("input file could not be found", false);
    return;
  }
  logMessage("input file found", true);
  if (!namesClearOfTempFile()) return;
  runConversion();
  finishConversion();
}

void runConversion() {
  entryCounter = 0;
  conversionStatus = -1;
  conversionError = 0;

  platform::DosFile input;
  if (input.open(inputName, platform::DosOpenMode::read) != platform::dosError::none) {
    logMessage("problem opening input file", false);
    return;
  }
  conversionStatus = 0;
  logMessage("input file opened", true);

  platform::DosFile temp;
  const std::uint16_t createResult = conversionFileOps.create(temp, kTempFileName);
  if (createResult != platform::dosError::none) {
    logMessage("problem creating temp file", false);
    // A file of that name that could not be replaced (read-only, locked) is
    // not this run's output, and the finishing step must not put it in the
    // directory's place.
    if (fileExists(kTempFileName)) noteError(createResult);
    input.close();
    return;
  }
  conversionStatus = 0;
  logMessage("temp file created", true);

  convertRecords(input, temp);
  closeTempFile(temp);
  input.close();
}

void finishConversion() {
  if (conversionStatus != 0 || conversionError != 0) {
    logMessage("output file not created", false);
    return;
  }
  if (!fileExists(kTempFileName)) {
    logMessage("temp file does not exist", false);
    return;
  }
  ++messageLine;  // keep the last "wrote entry" line
  logMessage("temp file found", true);
  if (fileExists(outputName)) {
    logMessage("output already exists, deleting", true);
    if (conversionFileOps.remove(outputName) != platform::dosError::none) {
      logMessage("output file could not be deleted", false);
      logKeptTempFile();
      return;
    }
  }
  logMessage("rename temp file to output file", true);
  if (conversionFileOps.rename(kTempFileName, outputName) == platform::dosError::none) {
    logMessage("output file created", true);
  } else {
    logMessage("problem creating output file", false);
    logKeptTempFile();
  }
}
