// Host output through one emulation (TELVOR_FUZZ_KIND: 0 ANSI, 1 VT100,
// 2 AVATAR). The first byte picks the display settings: bit 0 the quiet
// monochrome ones, else bit 4 the backspace that only moves; bits 1-3 the
// rows of the terminal window. The rest is what the host sends.
#include "fuzz/fuzz_support.h"
#include "tests/emul/emul_fixture.h"
#include "tests/invariants/invariants.h"

namespace {
constexpr int kRows[8] = {24, 24, 24, 23, 20, 12, 3, 2};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = fuzzInput(data, size);
  EmulationSettings settings;
  if (!input.empty()) {
    const auto first = static_cast<std::uint8_t>(input[0]);
    settings.quietMonochrome = first & 1;
    settings.movingBackspace = first & 0x10;
    settings.rows = kRows[(first >> 1) & 7];
    input.remove_prefix(1);
  }
  FixtureRun<EmulTest> run;
  requireHolds(checkEmulationInput(TELVOR_FUZZ_KIND, settings, input, EmulTest::answers));
  return 0;
}
