// Writes telvor's default files (those a new home directory receives) into
// the folder named on the command line, for installing them as shared data.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/first_run.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  int count = 0;
  const platform::DefaultFile* files = telvorDefaultFiles(&count);
  for (int i = 0; i < count; ++i) {
    // A DOS name's folders ("SCRIPT\\LOGON.SCR") are folders here too.
    std::string name = files[i].dosName;
    for (char& c : name)
      if (c == '\\') c = '/';
    const std::string path = std::string(argv[1]) + "/" + name;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(files[i].bytes, 1, files[i].size, out) != files[i].size || std::fclose(out) != 0) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
      return 1;
    }
  }
  return 0;
}
