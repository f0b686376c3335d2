// Reads a reply's fields at their character positions, two hexadecimal
// digits a byte, adding each byte it decodes to the running checksum. It
// reads only through FrameBuffer::At, so no position, however far past the
// "}" a short frame sends it, lies outside the receive buffer: characters
// beyond the buffer read as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/hex_codec.h"
#include "transport/frame_buffer.h"

namespace tarvik {

class ReplyCursor {
 public:
  // Payload starts at character 5: "{", two address and two command digits.
  static constexpr size_t kPayloadStart = 5;

  ReplyCursor(const FrameBuffer& rx, uint8_t& sum, size_t pos = 1) : rx_(rx), sum_(sum), pos_(pos) {}

  size_t Position() const { return pos_; }
  void Seek(size_t pos) { pos_ = pos; }
  uint8_t CharAt(size_t pos) const { return rx_.At(pos); }

  // One byte, summed.
  uint8_t Byte() {
    const uint8_t b = hex::DecodePair(rx_.At(pos_), rx_.At(pos_ + 1));
    pos_ += 2;
    sum_ = static_cast<uint8_t>(sum_ + b);
    return b;
  }
  uint32_t Word() {
    const uint32_t high = Byte();
    return (high << 8) | Byte();
  }
  uint32_t Long() {
    const uint32_t high = Word();
    return (high << 16) | Word();
  }
  void Bytes(uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = Byte();
  }
  void SkipBytes(size_t n) {
    for (size_t i = 0; i < n; ++i) Byte();
  }

  // The checksum byte at the cursor: read, not summed.
  uint8_t Checksum() {
    const uint8_t b = hex::DecodePair(rx_.At(pos_), rx_.At(pos_ + 1));
    pos_ += 2;
    return b;
  }

  // Digit bytes whose second digits write a decimal number (pattern user
  // codes): each digit's value in decimal, joined, read as a number. The
  // bytes are summed and stored in out.
  uint32_t DecimalOfSecondDigits(uint8_t* out, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
      text += std::to_string(hex::DecodeDigit(rx_.At(pos_ + 1)));
      out[i] = Byte();
    }
    return ParseDecimal(text);
  }

  // Digit bytes whose second characters, as they stand, write a decimal
  // number (image numbers). Read up to the first character that is not a
  // digit: "12A456789" gives 12, a first non-digit gives 0.
  uint32_t DecimalOfSecondCharacters(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
      text += static_cast<char>(rx_.At(pos_ + 1));
      Byte();
    }
    return ParseDecimal(text);
  }

 private:
  static uint32_t ParseDecimal(const std::string& text) {
    uint64_t value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') break;
      value = (value * 10 + static_cast<uint64_t>(c - '0')) & 0xFFFFFFFFFFull;
    }
    return static_cast<uint32_t>(value);
  }

  const FrameBuffer& rx_;
  uint8_t& sum_;
  size_t pos_;
};

}  // namespace tarvik
