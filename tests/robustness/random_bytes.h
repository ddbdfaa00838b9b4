#pragma once
// A small deterministic generator for the robustness tests: the same seed
// gives the same stream on every host and library, so a failure found once
// is found again.
#include <cstdint>
#include <string>

class TestRandom {
 public:
  explicit TestRandom(std::uint64_t seed) : state_(seed) {}

  // splitmix64: every 64-bit state follows from the one before it.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1 (0 for n = 0).
  std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(next() % n); }
  bool chance(std::uint32_t inHundred) { return below(100) < inHundred; }
  std::uint8_t byte() { return static_cast<std::uint8_t>(next()); }
  std::string bytes(std::size_t n) {
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(byte()));
    return out;
  }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};
