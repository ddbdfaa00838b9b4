// The bytes of a dialing directory in the 8.5 layout, as the dialer opens,
// keeps and saves it.
#include "fuzz/fuzz_support.h"
#include "tests/dirconv/dirconv_fixture.h"
#include "tests/invariants/invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FixtureRun<DirconvTest> run;
  requireHolds(checkDialDirectoryInput(fuzzInput(data, size)));
  return 0;
}
