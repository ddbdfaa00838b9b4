#pragma once
// PString: the length-prefixed text of every record and text field. One
// count byte followed by Capacity bytes of code page 437; assigning a longer
// text keeps only the first Capacity characters. The layout is byte-exact,
// so a PString can sit inside records that go to disk.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <std::size_t Capacity>
struct PString {
  static_assert(Capacity >= 1 && Capacity <= 255, "a PString holds at most 255 characters");

  std::uint8_t length = 0;
  char chars[Capacity] = {};

  constexpr PString() = default;
  PString(std::string_view text) { assign(text); }  // NOLINT: texts convert freely
  PString(const char* text) { assign(text); }       // NOLINT
  template <std::size_t N>
  PString(const PString<N>& other) {  // NOLINT: cut to this capacity
    assign(other.view());
  }

  static constexpr std::size_t capacity() { return Capacity; }
  // A length byte read from disk may be larger than the field: the text
  // never reaches past its own capacity.
  std::size_t size() const { return std::min<std::size_t>(length, Capacity); }
  bool empty() const { return length == 0; }
  std::string_view view() const { return {chars, size()}; }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }

  // 0-based access; the byte form avoids char's sign.
  char& operator[](std::size_t i) { return chars[i]; }
  char operator[](std::size_t i) const { return chars[i]; }
  std::uint8_t byte(std::size_t i) const { return static_cast<std::uint8_t>(chars[i]); }

  // Copies front to back, so a text taken from this PString's own tail
  // comes out right. A loop rather than memmove: GCC 12 at -O3 follows a
  // std::string temporary's impossible short-string path into memmove and
  // warns of reading past the string object.
  void assign(std::string_view text) {
    const std::size_t n = std::min(text.size(), Capacity);
    for (std::size_t i = 0; i < n; ++i) chars[i] = text[i];
    length = static_cast<std::uint8_t>(n);
  }
  PString& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  PString& operator=(const char* text) { return *this = std::string_view(text); }
  void append(std::string_view text) {
    const std::size_t have = size();
    const std::size_t n = std::min(text.size(), Capacity - have);
    if (n) std::memmove(chars + have, text.data(), n);
    length = static_cast<std::uint8_t>(have + n);
  }
  void append(char c) { append(std::string_view(&c, 1)); }
  void clear() { length = 0; }

  bool operator==(std::string_view text) const { return view() == text; }
};

static_assert(sizeof(PString<30>) == 31, "PString must stay byte-exact");

// A text held in a whole-byte area of a record that was not declared as a
// PString (length byte first): reads and writes it with a capacity.
inline std::string_view pstringIn(const std::uint8_t* area, std::size_t capacity) {
  return {reinterpret_cast<const char*>(area + 1), std::min<std::size_t>(area[0], capacity)};
}
