#include "core/first_run.h"

#include "core/help_screen.h"

const platform::DefaultFile* telvorDefaultFiles(int* count) {
  static std::uint8_t helpScreen[kHelpScreenBytes];
  static const platform::DefaultFile files[] = {
      {"TELVOR.HLP", helpScreen, sizeof helpScreen},
  };
  static const bool built = (buildHelpScreen(helpScreen), true);
  (void)built;
  *count = static_cast<int>(sizeof files / sizeof files[0]);
  return files;
}
