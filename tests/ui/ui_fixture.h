#pragma once
// HeadlessTest with the toolkit's own settings and state at their defaults.
#include <cstdint>
#include <string>

#include "tests/support/headless.h"

class UiTest : public HeadlessTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Presses key afterMs from now and keeps a picture of the page as it is
  // when the key arrives: what an interactive function shows while it waits.
  void pressLaterAndPicture(std::uint64_t afterMs, std::uint16_t key);
  bool pictureTaken() const { return pictureTaken_; }
  std::string pictureRow(int row, int from, int to) const;
  std::uint8_t pictureAttr(int row, int column) const;
  std::uint16_t pictureCursorShape() const { return pictureShape_; }

  // Puts the text on the page at (row, column) in the attribute.
  static void paint(int row, int column, const std::string& text, std::uint8_t attr = 0x07);
  // Binds an extended key to a macro text.
  static void bind(std::uint8_t key, const char* text);

 private:
  static void dispatchPicture(void* self, const struct pollfd*, int);
  int pictureSource_ = -1;
  bool pictureTaken_ = false;
  std::uint64_t pictureDueMs_ = 0;
  std::uint8_t picture_[4000] = {};
  std::uint16_t pictureShape_ = 0;
};

// The characters of a row from column `from` to `to`.
std::string cellsText(int row, int from, int to);
