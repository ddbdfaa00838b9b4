// A list of boards to import: an INI dialing list or a plain list.
#include "fuzz/fuzz_support.h"
#include "tests/dirconv/dirconv_fixture.h"
#include "tests/invariants/invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FixtureRun<DirconvTest> run;
  requireHolds(checkDialingListInput(fuzzInput(data, size)));
  return 0;
}
