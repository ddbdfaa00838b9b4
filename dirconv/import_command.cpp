/*
 * Loads the directory, adds the list's boards to its entries in memory and saves it only when
 * something was added.
 */
#include "dirconv/import_command.h"

#include "ground/dir_file.h"
#include "ground/dir_import.h"

int importIntoDirectory(const std::string& listPath, std::FILE* out, std::FILE* err) {
  DirectoryFile dir;
  std::uint16_t error = 0;
  const DirLoad load = loadDirectoryFile(kDirectoryFile, dir, &error);
  // A missing directory is accepted and the import goes on; other load failures end it before the
  // list is read.
  if (load != DirLoad::loaded && load != DirLoad::missing) {
    std::fprintf(err, "dirconv: %s\n", dirLoadText(load, kDirectoryFile, error).c_str());
    return 1;
  }
  for (const std::string& notice : dir.notices) std::fprintf(err, "dirconv: %s\n", notice.c_str());
  ImportReport report;
  const bool read = importDialingListFile(listPath, dir.entries, report);
  for (const std::string& problem : report.problems) std::fprintf(err, "dirconv: %s\n", problem.c_str());
  if (!read) return 1;
  // When no board is new, the file is not written and the result is still 0.
  if (report.added) {
    std::string copy;
    error = saveDirectoryFile(kDirectoryFile, dir, &copy);
    // Reported before the error is checked, so the copy's name is known even when the save failed.
    if (!copy.empty()) std::fprintf(out, "The damaged directory as it was is kept as %s\n", copy.c_str());
    if (error) {
      std::fprintf(err, "dirconv: %s cannot be written (error %u); it is as it was\n", kDirectoryFile,
                   static_cast<unsigned>(error));
      return 1;
    }
  }
  std::fprintf(out, "%s into %s%s\n", importSummary(report).c_str(), kDirectoryFile,
               report.iniList ? " from an INI dialing list" : "");
  return 0;
}
