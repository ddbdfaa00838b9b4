#pragma once
// What the program showed while it waited: a picture of the page each time
// a wait finds it changed, and among them the message boxes with their two
// lines. For functions that draw, wait for a key or a box, and put the
// screen back before the test can look.
#include <cstdint>
#include <string>
#include <vector>

struct ShownBox {
  std::string line1, line2;  // without the spaces that centre them
  bool operator==(const ShownBox&) const = default;
};

class ScreenWatch {
 public:
  ScreenWatch();
  ~ScreenWatch();
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  // A picture: the 4000 bytes of the page.
  const std::vector<std::string>& pictures() const { return pictures_; }
  const std::vector<ShownBox>& boxes() const { return boxes_; }
  void clear();

 private:
  static void look(void* self, const struct pollfd*, int);
  int source_ = -1;
  std::vector<std::string> pictures_;
  std::vector<ShownBox> boxes_;
  bool boxShown_ = false;
};

// The characters of a picture's row from column `from` to `to`; a cell's
// attribute.
std::string pictureText(const std::string& picture, int row, int from, int to);
std::uint8_t pictureAttr(const std::string& picture, int row, int column);
std::uint8_t pictureChar(const std::string& picture, int row, int column);
