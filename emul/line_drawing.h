#pragma once
// The DEC special graphics set (VT100 line drawing) in code page 437: what
// bytes 5Fh..7Fh show as while the set is in use.
#include <cstdint>

constexpr std::uint8_t kLineDrawingFirst = 0x5F;
constexpr std::uint8_t kLineDrawingLast = 0x7F;

constexpr std::uint8_t lineDrawingTable[kLineDrawingLast - kLineDrawingFirst + 1] = {
    0x20,  // 5F  blank
    0x04,  // 60  diamond
    0xB0,  // 61  checker board
    0x09,  // 62  HT symbol
    0x0C,  // 63  FF symbol
    0x0D,  // 64  CR symbol
    0x0A,  // 65  LF symbol
    0xF8,  // 66  degree
    0xF1,  // 67  plus/minus
    0x12,  // 68  NL symbol
    0x0B,  // 69  VT symbol
    0xD9,  // 6A  lower right corner
    0xBF,  // 6B  upper right corner
    0xDA,  // 6C  upper left corner
    0xC0,  // 6D  lower left corner
    0xC5,  // 6E  crossing lines
    0xC4,  // 6F  scan line 1
    0xC4,  // 70  scan line 3
    0xC4,  // 71  scan line 5 (horizontal line)
    0xC4,  // 72  scan line 7
    0xC4,  // 73  scan line 9
    0xC3,  // 74  left tee
    0xB4,  // 75  right tee
    0xC1,  // 76  bottom tee
    0xC2,  // 77  top tee
    0xB3,  // 78  vertical bar
    0xF3,  // 79  less than or equal
    0xF2,  // 7A  greater than or equal
    0xE3,  // 7B  pi
    0xD8,  // 7C  not equal
    0x9C,  // 7D  pound sign
    0x07,  // 7E  centred dot
    0x03,  // 7F  (DEL position)
};
