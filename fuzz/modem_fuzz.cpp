// What the terminal sends the virtual modem in command mode, through the
// serial driver, the UART and the line: AT command lines.
#include "fuzz/fuzz_support.h"
#include "tests/invariants/invariants.h"
#include "tests/serial/serial_fixture.h"

namespace {
struct ModemRun : FixtureRun<LineTest> {
  std::string check(std::string_view typed) {
    open("modem");
    return checkModemInput(typed);
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ModemRun run;
  requireHolds(run.check(fuzzInput(data, size)));
  return 0;
}
