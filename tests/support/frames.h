// Frames for tests: reply frames with their checksum, hexadecimal text of
// byte blocks, and the payload bytes of a request frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvik::test {

using Bytes = std::vector<uint8_t>;

inline std::string Hex(const Bytes& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// "{" address code payload checksum "}", the checksum off by `wrong`.
inline std::string ReplyFrame(uint8_t address, uint8_t code, const Bytes& payload = {}, int wrong = 0) {
  uint32_t sum = address + code;
  for (uint8_t b : payload) sum += b;
  return "{" + Hex({address, code}) + Hex(payload) + Hex({static_cast<uint8_t>(sum + wrong)}) + "}";
}

// The payload bytes of a request frame "[AACC...SS]".
inline Bytes PayloadOf(const std::string& frame) {
  Bytes out;
  auto value = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  for (size_t i = 5; i + 3 < frame.size(); i += 2)
    out.push_back(static_cast<uint8_t>(value(frame[i]) * 16 + value(frame[i + 1])));
  return out;
}

inline Bytes Repeat(uint8_t value, size_t n) { return Bytes(n, value); }

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace tarvik::test
