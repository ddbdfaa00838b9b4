// A peer's telnet stream through the session's filter and libtelnet. The
// first byte picks the side (bit 0: the server of an answered call) and the
// pieces the stream arrives in (bits 1-7: bytes a piece, 0 for one byte);
// the rest is the stream.
#include "fuzz/fuzz_support.h"
#include "tests/invariants/invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  requireHolds(checkTelnetInput(data[0] & 1, data[0] >> 1, fuzzInput(data + 1, size - 1)));
  return 0;
}
