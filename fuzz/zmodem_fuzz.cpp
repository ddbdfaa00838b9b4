// A far end's ZMODEM stream through the frame reader. The first byte sets
// the pieces the stream arrives in (bits 0-6: bytes a piece, 0 for one
// byte) and whether the far end escapes every control character (bit 7);
// the rest is the stream.
#include "fuzz/fuzz_support.h"
#include "tests/invariants/invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  requireHolds(checkZmodemFrameInput(data[0] & 0x7F, data[0] & 0x80, fuzzInput(data + 1, size - 1)));
  return 0;
}
