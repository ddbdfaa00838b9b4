// What the host terminal sends for keys, through the key decoder. The first
// byte says before which bytes (bit i % 8 for byte i) the Esc time-out
// passes; the rest is the input.
#include "fuzz/fuzz_support.h"
#include "tests/invariants/invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  requireHolds(checkKeyInput(data[0], fuzzInput(data + 1, size - 1)));
  return 0;
}
