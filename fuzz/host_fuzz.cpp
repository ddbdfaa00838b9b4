// What a caller types in host mode: the first byte says where (odd: after
// logging in, at the main menu; even: at the name prompt), the rest is typed.
#include "fuzz/fuzz_support.h"
#include "tests/core/support/spine_fixture.h"
#include "tests/invariants/invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  FixtureRun<SpineTest> run;
  requireHolds(checkHostCallerInput((data[0] & 1) != 0, fuzzInput(data + 1, size - 1)));
  return 0;
}
