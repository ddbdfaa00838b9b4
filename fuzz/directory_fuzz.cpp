// The bytes of a dialing directory in the 7.5 layout: its records, and the
// whole file through the converter.
#include "fuzz/fuzz_support.h"
#include "tests/dirconv/dirconv_fixture.h"
#include "tests/invariants/invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FixtureRun<DirconvTest> run;
  requireHolds(checkDirectoryInput(fuzzInput(data, size)));
  return 0;
}
