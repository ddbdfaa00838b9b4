#pragma once
// What every fuzz target shares: a broken invariant ends the run with a
// crash that libFuzzer records with its input, and a robustness test
// fixture gives each input the clean state a test starts from.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

inline std::string_view fuzzInput(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline void requireHolds(const std::string& broken) {
  if (broken.empty()) return;
  std::fprintf(stderr, "invariant broken: %s\n", broken.c_str());
  std::abort();
}

// A fixture run outside GoogleTest: SetUp before the input, TearDown after
// it, as around a test. A fixture whose SetUp fails (no directory for the
// test) ends the run.
template <class Fixture>
class FixtureRun : public Fixture {
 public:
  FixtureRun() {
    this->SetUp();
    if (::testing::Test::HasFailure()) std::abort();
  }
  ~FixtureRun() override { this->TearDown(); }
  void TestBody() override {}
};
