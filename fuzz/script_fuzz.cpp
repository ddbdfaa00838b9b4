// The bytes of a script file in SCRIPT\, loaded and run.
#include "fuzz/fuzz_support.h"
#include "tests/core/support/spine_fixture.h"
#include "tests/invariants/invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FixtureRun<SpineTest> run;
  requireHolds(checkScriptInput(fuzzInput(data, size)));
  return 0;
}
