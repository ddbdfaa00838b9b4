// The bytes of a TELVOR.LST. Most files of the wrong size are only checked
// for being left alone, so the first byte decides: bit 0 set, the rest is
// the file as it is; clear, the rest cut or padded with zeros to the
// block's 1069 bytes.
#include "fuzz/fuzz_support.h"
#include "ground/session_block.h"
#include "tests/core/support/spine_fixture.h"
#include "tests/invariants/invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string file(fuzzInput(data + 1, size - 1));
  if (!(data[0] & 1)) file.resize(sizeof(SessionBlock), '\0');
  FixtureRun<SpineTest> run;
  requireHolds(checkSessionBlockInput(file));
  return 0;
}
