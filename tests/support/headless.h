#pragma once
// The common test fixture: the platform with no host terminal, a blank page,
// an empty keyboard, the virtual clock at a known moment, fresh session
// records, and a new empty directory as the current (home) directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a file of the given bytes under the test's directory.
  void writeFile(const std::string& name, const std::string& bytes);
  std::string readFile(const std::string& name);

  std::string home;  // the test's directory, the current directory meanwhile

 private:
  std::string previousDir_;
};

// The 80 characters of a screen row (1-based).
std::string rowText(int row);
// Character and attribute of a cell (1-based).
std::uint8_t charAt(int row, int column);
std::uint8_t attrAt(int row, int column);
