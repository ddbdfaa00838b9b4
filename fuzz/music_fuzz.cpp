// ANSI music texts, one a line, straight into the music language and the
// player.
#include "fuzz/fuzz_support.h"
#include "tests/emul/emul_fixture.h"
#include "tests/invariants/invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FixtureRun<EmulTest> run;
  requireHolds(checkMusicInput(fuzzInput(data, size)));
  return 0;
}
