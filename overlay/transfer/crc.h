#pragma once
// The two check values of the built-in protocols. CRC-16 is the CCITT
// polynomial 1021h, MSB first, starting at 0 (XMODEM-CRC and ZMODEM's
// 16-bit frames); CRC-32 is the Ethernet polynomial, reflected, starting at
// FFFFFFFFh and sent inverted (ZMODEM's 32-bit frames).
#include <cstddef>
#include <cstdint>

std::uint16_t crc16Update(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count);
inline std::uint16_t crc16Byte(std::uint16_t crc, std::uint8_t byte) { return crc16Update(crc, &byte, 1); }

// The running register, not yet inverted: start with kCrc32Start and send
// ~crc. Run over a frame and its four check bytes, a good frame leaves
// kCrc32Residue.
constexpr std::uint32_t kCrc32Start = 0xFFFFFFFFu;
constexpr std::uint32_t kCrc32Residue = 0xDEBB20E3u;
std::uint32_t crc32Update(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count);
inline std::uint32_t crc32Byte(std::uint32_t crc, std::uint8_t byte) { return crc32Update(crc, &byte, 1); }
