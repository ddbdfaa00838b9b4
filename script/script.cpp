// Scripts are not built yet: loading one says so, and since scriptRunning
// never becomes true, the main loop never steps one.
#include "script/script.h"

#include "ground/session.h"
#include "ui/frames.h"

std::uint8_t scriptCount;

std::uint8_t loadScript(std::string_view name) {
  if (!name.empty()) notAvailableYet("Scripts");
  scriptRunning = false;
  return 0;
}

void scriptStep() {}
void loadScriptDialog() { notAvailableYet("Scripts"); }
