// The frame codec: every byte between a frame's delimiters travels as two
// upper-case hexadecimal digits, high nibble first.
#pragma once

#include <cstdint>

namespace tarvik::hex {

// 0-9 to "0"-"9", 10-15 to "A"-"F"; only the low 4 bits count.
constexpr uint8_t EncodeNibble(uint32_t value) {
  const uint32_t v = value & 0x0F;
  return static_cast<uint8_t>(v < 10 ? '0' + v : 'A' + (v - 10));
}

// "0"-"9" and "A"-"F"; every other character, lower case included, is 0.
constexpr uint8_t DecodeDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return 0;
}

constexpr uint8_t DecodePair(uint8_t high, uint8_t low) {
  return static_cast<uint8_t>((DecodeDigit(high) << 4) | (DecodeDigit(low) & 0x0F));
}

}  // namespace tarvik::hex
