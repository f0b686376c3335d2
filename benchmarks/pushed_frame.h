// The frames readers push to the server, written the readers' way for the
// benchmarks' load programs: "{" address code payload checksum "}".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

inline std::string PushedFrame(uint8_t address, uint8_t code, const std::vector<uint8_t>& payload) {
  static const char* digits = "0123456789ABCDEF";
  uint32_t sum = address + code;
  std::string out = "{";
  auto hex = [&](uint8_t b) {
    out += digits[b >> 4];
    out += digits[b & 15];
  };
  hex(address);
  hex(code);
  for (uint8_t b : payload) hex(b), sum += b;
  hex(static_cast<uint8_t>(sum));
  return out + "}";
}

}  // namespace bench
