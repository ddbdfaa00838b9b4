#include "dirconv/conversion.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "dirconv/converter_screen.h"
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

void logInputUnchanged() { logMessage(std::string(inputName.view()) + " unchanged", false); }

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

// Any entry of that name counts, a dangling link or one we may not look at
// included: the copy of the old directory must never write over anything.
bool nameTaken(std::string_view dosName) {
  std::error_code ec;
  return std::filesystem::symlink_status(platform::resolveDosName(dosName), ec).type() !=
         std::filesystem::file_type::not_found;
}

// The name without its extension: "PHONE\TELVOR.DIR" gives "PHONE\TELVOR".
std::string_view withoutExtension(std::string_view dosName) {
  const std::size_t separator = dosName.find_last_of("\\/:");
  const std::size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
  const std::size_t dot = dosName.rfind('.');
  if (dot == std::string_view::npos || dot <= nameStart) return dosName;
  return dosName.substr(0, dot);
}

constexpr std::string_view kBackupExtension = ".D75";

// The temporary file takes kDirRecord85Size bytes for every record or part
// of one that the input holds.
std::uint64_t convertedSize(std::uint64_t inputBytes) {
  return (inputBytes + kDirRecord75Size - 1) / kDirRecord75Size * kDirRecord85Size;
}

bool inputSize(std::uint32_t* bytes) {
  platform::DosFile input;
  return input.open(inputName, platform::DosOpenMode::read) == platform::dosError::none &&
         input.size(bytes) == platform::dosError::none;
}

bool convertingInPlace() { return sameDosFile(inputName, outputName); }

// The old directory, the temporary file and, when the conversion is in
// place, the copy of the old directory are all on the disk at once before
// the old one is deleted.
bool roomForCopies(std::uint32_t inputBytes) {
  const bool inPlace = convertingInPlace();
  const std::uint64_t needed = convertedSize(inputBytes) + (inPlace ? inputBytes : 0);
  const std::int32_t freeBytes = platform::diskFree();
  if (freeBytes >= 0 && static_cast<std::uint64_t>(freeBytes) >= needed) return true;
  logMessage("need " + std::to_string(needed) + " bytes free diskspace", false);
  logMessage(inPlace ? "for the converted file and backup" : "for the converted file", false);
  return false;
}

// A directory converted already would be read as 7.5 records and garbled;
// only the user can say it is not one.
bool convertDespiteSize(std::uint32_t inputBytes) {
  const SizeVerdict verdict = layoutBySize(inputBytes);
  if (verdict == SizeVerdict::oldLayout) return true;
  if (verdict == SizeVerdict::probablyConverted) {
    logMessage("input probably converted already", false);
    logMessage("(size fits v8.5 records, not v7.5)", false);
  } else {
    logMessage("input may be converted already", false);
    logMessage("(size fits v8.5 and v7.5 records)", false);
  }
  logMessage("convert it anyway?", true);
  showConverterKeys(ConverterKeys::question);
  const bool yes = askInLog(" N  no, leave it as it is", " Y  yes, convert it");
  logMessage(yes ? "converting it anyway" : "not converted, nothing changed", true);
  return yes;
}

// The input byte for byte, committed: the copy must be on the disk, not
// only in the host's cache, before the input may be deleted. A copy that
// came out shorter or longer than the input was when it started is a failure
// too (the file changed meanwhile).
std::uint16_t copyFile(std::string_view from, std::string_view to) {
  platform::DosFile source;
  std::uint16_t error = source.open(from, platform::DosOpenMode::read);
  std::uint32_t expected = 0;
  if (error == platform::dosError::none) error = source.size(&expected);
  if (error != platform::dosError::none) return error;

  platform::DosFile copy;
  error = conversionFileOps.create(copy, to);
  if (error != platform::dosError::none) return error;
  std::uint32_t copied = 0;
  for (;;) {
    std::uint8_t buffer[4096];
    std::size_t got = 0;
    error = conversionFileOps.read(source, buffer, sizeof buffer, &got);
    if (error != platform::dosError::none || got == 0) break;
    error = conversionFileOps.write(copy, buffer, got);
    if (error != platform::dosError::none) break;
    copied += static_cast<std::uint32_t>(got);
  }
  if (error == platform::dosError::none && copied != expected) error = platform::dosError::diskReadError;
  if (error == platform::dosError::none) error = copy.commit();
  const std::uint16_t closeResult = copy.close();
  return error != platform::dosError::none ? error : closeResult;
}

// Copies the input to its backup name before the converted file takes its
// place. False, with the log saying where everything is, when no copy could
// be made; the input and the temporary file are then as they were.
bool keepOldFile(std::string& backupName) {
  backupName = backupNameFor(inputName);
  const std::string usualName = std::string(withoutExtension(inputName)) + std::string(kBackupExtension);
  if (backupName != usualName && nameTaken(usualName)) logMessage(usualName + " is there, kept", true);
  if (backupName.empty()) {
    logMessage("no free name for the backup", false);
    logInputUnchanged();
    logKeptTempFile();
    return false;
  }
  if (copyFile(inputName, backupName) == platform::dosError::none) {
    logMessage("old file kept as " + backupName, true);
    return true;
  }
  logMessage("old file could not be copied to", false);
  logMessage(backupName, false);
  // The name was free, so whatever is there now is this run's broken copy;
  // left behind, it could pass for a good one.
  if (conversionFileOps.remove(backupName) != platform::dosError::none && nameTaken(backupName))
    logMessage(backupName + " is incomplete", false);
  logInputUnchanged();
  logKeptTempFile();
  return false;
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

SizeVerdict layoutBySize(std::uint64_t bytes) {
  if (bytes == 0 || bytes % kDirRecord85Size != 0) return SizeVerdict::oldLayout;
  return bytes % kDirRecord75Size == 0 ? SizeVerdict::eitherLayout : SizeVerdict::probablyConverted;
}

std::string backupNameFor(std::string_view dosName) {
  const std::string stem(withoutExtension(dosName));
  std::string name = stem + std::string(kBackupExtension);
  for (int number = 1; nameTaken(name) || sameDosFile(name, dosName); ++number) {
    if (number > 999) return {};
    const std::string digits = std::to_string(number);
    name = stem + '.' + std::string(3 - digits.size(), '0') + digits;
  }
  return name;
}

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
  // A size that cannot be read leaves the input to the conversion's own
  // opening, which reports it.
  std::uint32_t size = 0;
  if (inputSize(&size) && (!roomForCopies(size) || !convertDespiteSize(size))) return;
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
  std::string backupName;
  if (fileExists(outputName) && convertingInPlace() && !keepOldFile(backupName)) return;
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
    if (!backupName.empty() && !fileExists(inputName)) logMessage("old file is in " + backupName, false);
  }
}
