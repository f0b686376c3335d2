// Reply frames as a reader writes them: "{" address code payload checksum
// "}", every byte as two upper-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/hex_codec.h"

namespace emulator {

class Reply {
 public:
  Reply(uint8_t address, uint8_t code) : address_(address), code_(code) {}

  Reply& Byte(uint32_t v) {
    const auto b = static_cast<uint8_t>(v);
    body_ += static_cast<char>(tarvik::hex::EncodeNibble(b >> 4));
    body_ += static_cast<char>(tarvik::hex::EncodeNibble(b));
    sum_ += b;
    return *this;
  }
  Reply& Word(uint32_t v) { return Byte(v >> 8).Byte(v); }
  Reply& Long(uint32_t v) { return Word(v >> 16).Word(v); }
  Reply& Block(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) Byte(p[i]);
    return *this;
  }
  Reply& Block(const std::vector<uint8_t>& b) { return Block(b.data(), b.size()); }
  // Characters that travel as they stand (text fields); the reader sums
  // them in pairs, as the host decodes them.
  Reply& Text(const std::string& t) {
    body_ += t;
    for (size_t i = 0; i + 1 < t.size(); i += 2)
      sum_ += tarvik::hex::DecodePair(static_cast<uint8_t>(t[i]), static_cast<uint8_t>(t[i + 1]));
    return *this;
  }

  std::string Frame(int checksumOffset = 0) const {
    Reply head(0, 0);
    head.Byte(address_).Byte(code_);
    head.Byte(static_cast<uint8_t>(address_ + code_ + sum_ + checksumOffset));
    return "{" + head.body_.substr(0, 4) + body_ + head.body_.substr(4) + "}";
  }

 private:
  uint8_t address_, code_;
  std::string body_;
  uint32_t sum_ = 0;
};

}  // namespace emulator
