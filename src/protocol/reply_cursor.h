// Reads a frame's fields at their character positions, two hexadecimal
// digits a byte, adding each byte it decodes to the running checksum. Every
// read is checked against the buffer the frame lies in, so no position,
// however far past the "}" a short frame sends it, lies outside that buffer:
// characters beyond it read as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/hex_codec.h"
#include "protocol/frame_buffer.h"

namespace tarvik {

class ReplyCursor {
 public:
  // Payload starts at character 5: "{", two address and two command digits.
  static constexpr size_t kPayloadStart = 5;
  // What follows a payload's first byte (a reply's status byte) starts here.
  static constexpr size_t kAfterFirstByte = kPayloadStart + 2;
  // A frame with one payload byte: "{", address, command, the byte, the
  // checksum, "}" (at kOneByteClose).
  static constexpr size_t kOneByteLength = 10;
  static constexpr size_t kOneByteClose = kOneByteLength - 1;
  // The checksum's two digits and the "}" end every frame.
  static constexpr size_t kChecksumFromEnd = 3;
  // Where "}" stands behind n payload bytes and the checksum.
  static constexpr size_t CloseAfter(size_t payloadBytes) { return kPayloadStart + 2 * payloadBytes + 2; }

  // A frame of the receive buffer, or any frame buffer of `size` bytes.
  ReplyCursor(const ByteArea& rx, uint8_t& sum) : ReplyCursor(rx.Data(), rx.Size(), sum) {}
  ReplyCursor(const uint8_t* data, size_t size, uint8_t& sum) : data_(data), size_(size), sum_(sum) {}

  size_t Position() const { return pos_; }
  void Seek(size_t pos) { pos_ = pos; }
  uint8_t CharAt(size_t pos) const { return pos < size_ ? data_[pos] : 0; }
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

  // One byte, summed.
  uint8_t Byte() {
    const uint8_t b = hex::DecodePair(CharAt(pos_), CharAt(pos_ + 1));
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
  // A run of bytes, summed.
  void Bytes(uint8_t* out, size_t n) {
    Run(n, [out](size_t i, uint8_t b) { out[i] = b; });
  }
  void SkipBytes(size_t n) {
    Run(n, [](size_t, uint8_t) {});
  }

  // The checksum byte at the cursor: read, not summed.
  uint8_t Checksum() {
    const uint8_t b = hex::DecodePair(CharAt(pos_), CharAt(pos_ + 1));
    pos_ += 2;
    return b;
  }

  // Digit bytes whose second digits write a decimal number (pattern user
  // codes): each digit's value in decimal, joined, read as a number. The
  // bytes are summed and stored in out.
  uint32_t DecimalOfSecondDigits(uint8_t* out, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
      text += std::to_string(hex::DecodeDigit(CharAt(pos_ + 1)));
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
      text += static_cast<char>(CharAt(pos_ + 1));
      Byte();
    }
    return ParseDecimal(text);
  }

 private:
  // hex::DecodeDigit without branches, so that a long run vectorises.
  static uint8_t Digit(uint8_t c) {
    const auto decimal = static_cast<uint8_t>(c - '0'), letter = static_cast<uint8_t>(c - 'A');
    return static_cast<uint8_t>((decimal < 10 ? decimal : 0) | (letter < 6 ? letter + 10 : 0));
  }
  // The value of a digit "0"-"9" or "A"-"F", in fewer steps than Digit;
  // what it gives for any other character, DigitCheck tells apart.
  static uint8_t DigitValue(uint8_t c) { return static_cast<uint8_t>(c - '0' - (c >= 'A' ? 7 : 0)); }
  // Below 16 exactly when c is a digit: DigitValue is 16 or more for every
  // other character but ":" to "?", which lie below "A" and give 10 to 15;
  // below "A", 6 more carries those past 15 and keeps "0"-"9" below 16 (a
  // character below "0" wraps, but its DigitValue alone is past 15).
  static uint8_t DigitCheck(uint8_t c) {
    const uint8_t value = DigitValue(c);
    return static_cast<uint8_t>(value | (c >= 'A' ? 0 : static_cast<uint8_t>(value + 6)));
  }

  // n bytes, each handed to take(index, byte). When all of them lie inside
  // the buffer (one check) they are decoded in one tight pass, position and
  // sum kept in registers. A frame's text is digits: the pass takes them
  // by DigitValue and checks them on the way; a run that held any other
  // character is decoded again by Digit, which reads it as 0.
  template <typename Take>
  void Run(size_t n, Take take) {
    if (pos_ > size_ || n > (size_ - pos_) / 2) {
      for (size_t i = 0; i < n; ++i) take(i, Byte());
      return;
    }
    const uint8_t* p = data_ + pos_;
    uint8_t sum = sum_, checks = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t high = p[2 * i], low = p[2 * i + 1];
      checks = static_cast<uint8_t>(checks | DigitCheck(high) | DigitCheck(low));
      const auto b = static_cast<uint8_t>(DigitValue(high) << 4 | DigitValue(low));
      take(i, b);
      sum = static_cast<uint8_t>(sum + b);
    }
    if (checks >= 16) {
      sum = sum_;
      for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<uint8_t>(Digit(p[2 * i]) << 4 | Digit(p[2 * i + 1]));
        take(i, b);
        sum = static_cast<uint8_t>(sum + b);
      }
    }
    sum_ = sum;
    pos_ += 2 * n;
  }

  static uint32_t ParseDecimal(const std::string& text) {
    uint64_t value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') break;
      value = (value * 10 + static_cast<uint64_t>(c - '0')) & 0xFFFFFFFFFFull;
    }
    return static_cast<uint32_t>(value);
  }

  const uint8_t* data_;
  size_t size_;
  uint8_t& sum_;
  size_t pos_ = 1;
};

}  // namespace tarvik
